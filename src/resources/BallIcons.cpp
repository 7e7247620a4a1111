#include "resources/BallIcons.h"

#include <wx/mstream.h>
#include <wx/image.h>

#include "BallPictures.h"

#ifdef __WXMSW__
#include <wx/msw/private.h>
#endif

namespace resources {

namespace {
wxBitmap FromPng(const void* data, std::size_t size) {
    if (data == nullptr || size == 0)
        return wxBitmap();
    if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr)
        wxImage::AddHandler(new wxPNGHandler);
    wxMemoryInputStream stream(data, size);
    wxImage image(stream, wxBITMAP_TYPE_PNG);
    return image.IsOk() ? wxBitmap(image) : wxBitmap();
}

#ifdef __WXMSW__
// The program's own icon resources (tarvil.rc); the copies built in serve programs
// without them, such as the tests.
wxIcon LoadResourceIcon(const wxString& resourceName) {
    wxIcon icon;
    if (::FindResourceW(wxGetInstance(), resourceName.wc_str(), RT_GROUP_ICON) != nullptr)
        icon.LoadFile(resourceName, wxBITMAP_TYPE_ICO_RESOURCE, 16, 16);
    return icon;
}
#endif
}  // namespace

wxBitmap LoadBallBitmap(const wxString& resourceName) {
#ifdef __WXMSW__
    const wxIcon icon = LoadResourceIcon(resourceName);
    if (icon.IsOk())
        return wxBitmap(icon);
#endif
    struct Entry {
        const char* name;
        const unsigned char* data;
        std::size_t size;
    };
    static const Entry entries[] = {
        {"ZQ_ICO_BALL_GRAY", kBall_gray, sizeof(kBall_gray)},
        {"ZQ_ICO_BALL_GREEN", kBall_green, sizeof(kBall_green)},
        {"ZQ_ICO_BALL_RED", kBall_red, sizeof(kBall_red)},
        {"ZQ_ICO_BALL_YELLOW", kBall_yellow, sizeof(kBall_yellow)},
    };
    for (const Entry& entry : entries)
        if (resourceName == entry.name)
            return FromPng(entry.data, entry.size);
    return wxBitmap();
}

wxIcon LoadBallIcon(const wxString& resourceName) {
#ifdef __WXMSW__
    const wxIcon resource = LoadResourceIcon(resourceName);
    if (resource.IsOk())
        return resource;
#endif
    wxIcon icon;
    const wxBitmap bitmap = LoadBallBitmap(resourceName);
    if (bitmap.IsOk())
        icon.CopyFromBitmap(bitmap);
    return icon;
}

}  // namespace resources
