// Shows a picture, centred when smaller than the window and scrolled when larger, or the
// words "Нет изображения" when there is none.
#pragma once

#include <wx/image.h>
#include <wx/scrolwin.h>

class zqScrolledPicture : public wxScrolledWindow {
public:
    zqScrolledPicture(wxWindow* parent, wxWindowID id = wxID_ANY,
                      const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize);

    void SetImage(const wxImage& image);
    const wxImage& GetImage() const { return m_image; }

private:
    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);

    wxImage m_image;
};
