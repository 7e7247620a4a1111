#include "content/zqScrolledPicture.h"

#include <wx/dcclient.h>
#include <wx/intl.h>

zqScrolledPicture::zqScrolledPicture(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                                     const wxSize& size)
    : wxScrolledWindow(parent, id, pos, size, wxSUNKEN_BORDER | wxHSCROLL | wxVSCROLL,
                       "zq canvas") {
    SetScrollRate(10, 10);
    SetVirtualSize(1, 1);
    SetBackgroundColour(*wxWHITE);
    Bind(wxEVT_PAINT, &zqScrolledPicture::OnPaint, this);
    Bind(wxEVT_SIZE, &zqScrolledPicture::OnSize, this);
}

void zqScrolledPicture::SetImage(const wxImage& image) {
    m_image = image;
    if (m_image.IsOk())
        SetVirtualSize(m_image.GetWidth(), m_image.GetHeight());
    else
        SetVirtualSize(1, 1);
    Refresh();
}

void zqScrolledPicture::OnSize(wxSizeEvent& event) {
    Refresh();
    event.Skip();
}

void zqScrolledPicture::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    DoPrepareDC(dc);
    const wxSize client = GetClientSize();
    if (!m_image.IsOk()) {
        dc.DrawLabel(_(L"Нет изображения"), wxRect(0, 0, client.x, client.y), wxALIGN_CENTER);
        return;
    }
    const int x = m_image.GetWidth() < client.x ? (client.x - m_image.GetWidth()) / 2 : 0;
    const int y = m_image.GetHeight() < client.y ? (client.y - m_image.GetHeight()) / 2 : 0;
    dc.DrawBitmap(wxBitmap(m_image), x, y, true);
}
