// The toolkit's own texts and the date picker speak Russian whatever the language of the
// system (the test program starts the toolkit as the program does).
#include "DialogControls.h"
#include "TestEnvironment.h"

#include "content/zqTextEntryDialog.h"
#include "engine/DialogButtons.h"
#include "reports/DialogViewSessions.h"
#include "testing/DialogEnterPersonal.h"
#include "testing/DialogShowTheory.h"

#include <wx/button.h>
#include <wx/combo.h>
#include <wx/datectrl.h>
#include <wx/sizer.h>
#include <wx/stockitem.h>

#include <functional>
#include <memory>
#include <vector>

#ifdef __WXGTK__
#include <dlfcn.h>
#endif

namespace {

TEST(RussianLanguageTest, ToolkitButtonsSpeakRussian) {
    EXPECT_EQ(wxGetStockLabel(wxID_CANCEL, wxSTOCK_NOFLAGS), L"Отмена");
    EXPECT_EQ(wxGetStockLabel(wxID_OPEN, wxSTOCK_NOFLAGS | wxSTOCK_WITHOUT_ELLIPSIS), L"Открыть");
    EXPECT_EQ(wxGetStockLabel(wxID_SAVE, wxSTOCK_NOFLAGS), L"Сохранить");
    EXPECT_EQ(wxGetStockLabel(wxID_YES, wxSTOCK_NOFLAGS), L"Да");
    EXPECT_EQ(wxGetStockLabel(wxID_NO, wxSTOCK_NOFLAGS), L"Нет");
}

#ifdef __WXGTK__
// What GTK itself shows on a button: its own stock button (whose text GTK translates in
// its own words) or the text we gave. The two functions are looked up in the toolkit
// library the program already runs on.
struct GtkButtonFace {
    bool stock = false;
    wxString label;
};

GtkButtonFace FaceOf(wxButton* button) {
    using GetLabel = const char* (*)(void*);
    using GetUseStock = int (*)(void*);
    auto getLabel = reinterpret_cast<GetLabel>(dlsym(RTLD_DEFAULT, "gtk_button_get_label"));
    auto getUseStock =
        reinterpret_cast<GetUseStock>(dlsym(RTLD_DEFAULT, "gtk_button_get_use_stock"));
    GtkButtonFace face;
    if (getLabel == nullptr || getUseStock == nullptr) {
        ADD_FAILURE() << "the GTK button functions are not found";
        return face;
    }
    face.stock = getUseStock(button->GetHandle()) != 0;
    const char* label = getLabel(button->GetHandle());
    face.label = wxString::FromUTF8(label == nullptr ? "" : label);
    return face;
}

class DialogButtonTextTest : public testenv::ProgramFolderTest {};

// Every button with a standard identifier shows the dialog's own text, not GTK's stock
// "Отменить" for "Отмена", and Escape and Enter still find it by its identifier.
TEST_F(DialogButtonTextTest, StandardButtonsShowOurOwnTexts) {
    OpenSuppliedDatabase();
    const std::vector<std::function<wxDialog*()>> dialogs = {
        [] {
            auto* dialog = new wxDialog(nullptr, wxID_ANY, "row");
            dialog->SetSizer(dialogs::CreateOkCancelRow(dialog));
            return dialog;
        },
        [] { return new zqTextEntryDialog(nullptr, L"Имя", L"Новая тема", wxString()); },
        [] { return new DialogEnterPersonal(nullptr); },
        [] { return new DialogShowTheory(nullptr); },
        [] { return new DialogViewSessions(nullptr); },
    };
    int checked = 0;
    for (const auto& make : dialogs) {
        std::unique_ptr<wxDialog, void (*)(wxDialog*)> dialog(make(),
                                                             [](wxDialog* d) { d->Destroy(); });
        for (wxWindowID id : {wxID_OK, wxID_CANCEL}) {
            auto* button = dynamic_cast<wxButton*>(dialog->FindWindow(id));
            if (button == nullptr)
                continue;
            const GtkButtonFace face = FaceOf(button);
            EXPECT_FALSE(face.stock) << dialog->GetName() << " " << button->GetLabel();
            EXPECT_EQ(face.label, button->GetLabel()) << dialog->GetName();
            ++checked;
        }
    }
    EXPECT_GE(checked, 7);
}
#endif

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
