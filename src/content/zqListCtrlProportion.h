// A report list whose columns share the control's width in fixed proportions and
// follow its size (updated 50 ms after the last resize).
#pragma once

#include "content/ColumnWidths.h"

#include <wx/listctrl.h>
#include <wx/timer.h>

#include <functional>
#include <vector>

class zqListCtrlProportion : public wxListCtrl {
public:
    zqListCtrlProportion(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                         const wxSize& size = wxDefaultSize, long style = wxLC_REPORT,
                         const wxValidator& validator = wxDefaultValidator,
                         const wxString& name = wxListCtrlNameStr);

    // Returns the index of the new column, or -1 when `column` is out of range.
    long InsertColumn(long column, const wxString& heading, int format, int width,
                      int proportion);
    long AppendColumn(const wxString& heading, int format, int width, int proportion);
    // The text of one cell; empty when the cell does not exist.
    wxString GetCellText(long row, long column) const;
    // Removes every row and column, and the columns' proportions with them.
    void ClearAll();
    void UpdateColumnWidths();

    // The first selected row, or -1.
    long GetFirstSelected() const;
    // The inner window that shows the rows and receives their mouse events.
    wxWindow* GetRowsWindow();

    // Long lists: the control keeps no rows of its own and asks for the texts of the rows
    // on screen. Call before adding columns; then ShowRows for every reload.
    using CellText = std::function<wxString(long row, long column)>;
    void MakeVirtual(CellText cellText);
    void ShowRows(long rowCount);

protected:
    wxString OnGetItemText(long item, long column) const override;

private:
    void OnSize(wxSizeEvent& event);
    void OnResizeTimer(wxTimerEvent& event);

    std::vector<columns::Column> m_columns;
    int m_totalProportion = 0;
    int m_fixedWidth = 0;
    wxTimer m_resizeTimer;
    CellText m_cellText;
};
