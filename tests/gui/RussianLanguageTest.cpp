// The toolkit's own texts and the date picker speak Russian whatever the language of the
// system (the test program starts the toolkit as the program does).
#include "DialogControls.h"
#include "TestEnvironment.h"

#include "reports/DialogViewSessions.h"

#include <wx/combo.h>
#include <wx/datectrl.h>
#include <wx/stockitem.h>

namespace {

TEST(RussianLanguageTest, ToolkitButtonsSpeakRussian) {
    EXPECT_EQ(wxGetStockLabel(wxID_CANCEL, wxSTOCK_NOFLAGS), L"Отмена");
    EXPECT_EQ(wxGetStockLabel(wxID_OPEN, wxSTOCK_NOFLAGS | wxSTOCK_WITHOUT_ELLIPSIS), L"Открыть");
    EXPECT_EQ(wxGetStockLabel(wxID_SAVE, wxSTOCK_NOFLAGS), L"Сохранить");
    EXPECT_EQ(wxGetStockLabel(wxID_YES, wxSTOCK_NOFLAGS), L"Да");
    EXPECT_EQ(wxGetStockLabel(wxID_NO, wxSTOCK_NOFLAGS), L"Нет");
}

// The text the date picker shows.
wxString PickerText(wxDatePickerCtrl* picker) {
    for (wxWindow* child : picker->GetChildren())
        if (auto* combo = dynamic_cast<wxComboCtrl*>(child))
            return combo->GetValue();
    return wxString();
}

class JournalDateTest : public testenv::ProgramFolderTest {};

TEST_F(JournalDateTest, DatePickerShowsDayMonthYear) {
    OpenSuppliedDatabase();
    DialogViewSessions journal(nullptr);
    auto* picker = testenv::Child<wxDatePickerCtrl>(&journal, "ID_DATEPICKERCTRL1");
    picker->SetValue(wxDateTime(14, wxDateTime::Dec, 2026));
#ifndef __WXMSW__  // Windows' own picker follows the user's regional settings.
    EXPECT_EQ(PickerText(picker), L"14.12.2026");
#endif
    // Numbers keep the decimal point in which statements and stored texts carry them.
    EXPECT_EQ(wxString::Format("%.1f", 2.5), "2.5");
}

}  // namespace
