#include "content/zqListCtrlProportion.h"

namespace {
const wxWindowID kResizeTimerId = wxWindow::NewControlId();
constexpr int kResizeDelayMs = 50;
}  // namespace

zqListCtrlProportion::zqListCtrlProportion(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                                           const wxSize& size, long style,
                                           const wxValidator& validator, const wxString& name)
    : wxListCtrl(parent, id, pos, size, style, validator, name),
      m_resizeTimer(this, kResizeTimerId) {
    Bind(wxEVT_TIMER, &zqListCtrlProportion::OnResizeTimer, this, kResizeTimerId);
    Bind(wxEVT_SIZE, &zqListCtrlProportion::OnSize, this);
}

long zqListCtrlProportion::InsertColumn(long column, const wxString& heading, int format,
                                        int width, int proportion) {
    const long count = static_cast<long>(m_columns.size());
    if (column < 0 || column > count)
        return -1;
    m_columns.insert(m_columns.begin() + column, {width, proportion});
    wxListCtrl::InsertColumn(column, heading, format, width);
    if (proportion > 0)
        m_totalProportion += proportion;
    else if (width > 0)
        m_fixedWidth += width;
    UpdateColumnWidths();
    return column;
}

long zqListCtrlProportion::AppendColumn(const wxString& heading, int format, int width,
                                        int proportion) {
    return InsertColumn(GetColumnCount(), heading, format, width, proportion);
}

wxString zqListCtrlProportion::GetCellText(long row, long column) const {
    if (row < 0 || row >= GetItemCount() || column < 0 || column >= GetColumnCount())
        return wxString();
    wxListItem item;
    item.SetId(row);
    item.SetColumn(column);
    item.SetMask(wxLIST_MASK_TEXT);
    if (!GetItem(item))
        return wxString();
    return item.GetText();
}

void zqListCtrlProportion::ClearAll() {
    wxListCtrl::ClearAll();
    m_columns.clear();
    m_totalProportion = 0;
    m_fixedWidth = 0;
}

long zqListCtrlProportion::GetFirstSelected() const {
    return GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
}

wxWindow* zqListCtrlProportion::GetRowsWindow() {
#if defined(__WXMSW__) && !defined(__WXUNIVERSAL__)
    // The native Windows control receives its rows' mouse events itself.
    return this;
#else
    // The generic control keeps its rows in a child window of a private class; it is found
    // among the children by address.
    for (wxWindow* child : GetChildren()) {
        if (static_cast<const void*>(child) == static_cast<const void*>(m_mainWin))
            return child;
    }
    return this;
#endif
}

void zqListCtrlProportion::MakeVirtual(CellText cellText) {
    m_cellText = std::move(cellText);
    SetWindowStyleFlag(GetWindowStyleFlag() | wxLC_VIRTUAL);
}

void zqListCtrlProportion::ShowRows(long rowCount) {
    SetItemCount(rowCount);
    Refresh();
}

wxString zqListCtrlProportion::OnGetItemText(long item, long column) const {
    return m_cellText ? m_cellText(item, column) : wxString();
}

void zqListCtrlProportion::UpdateColumnWidths() {
    const std::vector<int> widths =
        columns::Widths(GetClientSize().GetWidth(), m_columns, m_totalProportion, m_fixedWidth);
    if (widths.empty())
        return;
    Freeze();
    for (std::size_t i = 0; i < widths.size(); ++i)
        SetColumnWidth(static_cast<int>(i), widths[i]);
    Thaw();
}

void zqListCtrlProportion::OnSize(wxSizeEvent& event) {
    event.Skip();
    m_resizeTimer.StartOnce(kResizeDelayMs);
}

void zqListCtrlProportion::OnResizeTimer(wxTimerEvent&) {
    UpdateColumnWidths();
}
