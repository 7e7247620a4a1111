#include "AdminTestSupport.h"

#include "content/DialogAddEditBook.h"
#include "content/DialogListBooks.h"

#include <wx/combobox.h>
#include <wx/filedlg.h>
#include <wx/log.h>

#include <fstream>

namespace {

using namespace testenv;

class BookEditorTest : public DatabaseTest {
protected:
    std::string NextBookKey() {
        return std::to_string(std::stoll(Value("SELECT seq FROM sqlite_sequence WHERE name = 'book';")) + 1);
    }
    static fs::path MakeFile(const fs::path& path, std::uintmax_t size, const std::string& text = "") {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
        if (size > text.size())
            fs::resize_file(path, size);  // sparse: no need to write 15 MiB
        return path;
    }
};

// Fills the book editor, chooses the file (answered by the file chooser's expectation that
// follows) and presses OK.
AnswerDialog<DialogAddEditBook> AddBook(const wxString& section, const wxString& name,
                                        bool chooseFile = true) {
    return AnswerDialog<DialogAddEditBook>([=](DialogAddEditBook* dialog) {
        EXPECT_EQ(dialog->GetTitle(), L"Новай книга");
        Child<wxComboBox>(dialog, "ID_COMBOBOX1")->SetValue(section);
        Child<wxTextCtrl>(dialog, "ID_TEXTCTRL1")->SetValue(name);
        if (chooseFile)
            ClickNamed(dialog, "ID_BUTTON1");
        const int code = ClickNamed(dialog, "wxID_OK_");
        return code == wxID_OK ? wxID_OK : wxID_CANCEL;
    });
}

TEST_F(BookEditorTest, AddingChecksTheFileAndItsSize) {
    const fs::path limit = MakeFile(TempFolder() / "limit.pdf", 15728640, "%PDF");
    const fs::path over = MakeFile(TempFolder() / "over.pdf", 15728641, "%PDF");
    DialogListBooks list(nullptr);
    const std::string count = Value("SELECT count(*) FROM book;");

    wxTEST_DIALOG(list.DoAdd(), AddBook("", L"Имя", false), ExpectMessage(L"Введите название раздела"));
    wxTEST_DIALOG(list.DoAdd(), AddBook(L"Раздел", "", false), ExpectMessage(L"Введите название книги"));
    wxTEST_DIALOG(list.DoAdd(), AddBook(L"Раздел", L"Имя", false),
                  ExpectMessage(L"Пожалуйста выберите файл"));
    wxTEST_DIALOG(list.DoAdd(), AddBook(L"Раздел", L"Имя"),
                  wxExpectModal<wxFileDialog>(wxString((TempFolder() / "missing.pdf").string())),
                  ExpectMessage(L"Пожалуйста выберите файл"));
    wxTEST_DIALOG(list.DoAdd(), AddBook(L"Раздел", L"Имя"),
                  wxExpectModal<wxFileDialog>(wxString(over.string())),
                  ExpectMessage(L"Размер файла не должен превышать 15 мегабайт"));
    EXPECT_EQ(Value("SELECT count(*) FROM book;"), count);

    const std::string key = NextBookKey();
    wxTEST_DIALOG(list.DoAdd(), AddBook(L"Приказы О'Нила", L"Приказ О'Нила"),
                  wxExpectModal<wxFileDialog>(wxString(limit.string())));
    const fs::path stored = DbFiles() / ("zq_book_" + key + ".pdf");
    EXPECT_EQ(Value("SELECT file FROM book WHERE key = '" + key + "';"), stored.filename().string());
    EXPECT_EQ(Value("SELECT title || '|' || name FROM book WHERE key = '" + key + "';"),
              "Приказы О'Нила|Приказ О'Нила");
    ASSERT_TRUE(fs::exists(stored));
    EXPECT_EQ(fs::file_size(stored), 15728640u);
    EXPECT_EQ(ListColumn(list, 1).back(), L"Приказ О'Нила");
}

TEST_F(BookEditorTest, StoredNameTakesTheExtensionOfTheFileNameAndReplacesAnOldFile) {
    struct Case {
        fs::path chosen;
        std::string extension;
    };
    const Case cases[] = {
        {TempFolder() / "report.final.docx", ".docx"},
        // A dot in a folder's name is not an extension.
        {TempFolder() / "v1.2" / "readme", "."},
    };
    DialogListBooks list(nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen.string());
        MakeFile(c.chosen, 0, "new content");
        const std::string key = NextBookKey();
        const fs::path stored = DbFiles() / ("zq_book_" + key + c.extension);
        MakeFile(stored, 0, "old");
        wxTEST_DIALOG(list.DoAdd(), AddBook(L"Раздел", L"Книга"),
                      wxExpectModal<wxFileDialog>(wxString(c.chosen.string())));
        EXPECT_EQ(Value("SELECT file FROM book WHERE key = '" + key + "';"),
                  stored.filename().string());
        std::ifstream in(stored);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "new content");
    }
}

TEST_F(BookEditorTest, FailedCopyRollsTheRowBack) {
    const fs::path chosen = MakeFile(TempFolder() / "law.pdf", 0, "law");
    fs::remove_all(DbFiles());
    const std::string count = Value("SELECT count(*) FROM book;");
    DialogListBooks list(nullptr);
    wxLogNull quiet;  // the toolkit reports the failed copy in its log
    int code = 0;
    wxTEST_DIALOG(code = [&] {
                      DialogAddEditBook editor(&list);
                      editor.m_title = L"Новай книга";
                      return editor.ShowModal();
                  }(),
                  AddBook(L"Раздел", L"Книга"), wxExpectModal<wxFileDialog>(wxString(chosen.string())));
    EXPECT_EQ(code, wxID_CANCEL);  // the editor stayed open
    EXPECT_EQ(Value("SELECT count(*) FROM book;"), count);
    EXPECT_EQ(Value(L"SELECT count(*) FROM book WHERE title = 'Раздел';"), "0");
}

TEST_F(BookEditorTest, EditingChangesSectionAndNameOnly) {
    DialogListBooks list(nullptr);
    ASSERT_EQ(ListColumn(list, 0), (std::vector<wxString>{L"Законы", L"Учебник О'Нила"}));
    const std::string file = Value("SELECT file FROM book WHERE key = '1';");
    SelectRow(list, 0);
    wxTEST_DIALOG(list.DoEdit(), AnswerDialog<DialogAddEditBook>([](DialogAddEditBook* dialog) {
                      EXPECT_EQ(dialog->GetTitle(), L"Редактирование книги");
                      wxComboBox* section = Child<wxComboBox>(dialog, "ID_COMBOBOX1");
                      EXPECT_EQ(section->GetValue(), L"Законы");
                      EXPECT_EQ(section->GetCount(), 2u);
                      EXPECT_FALSE(Child<wxWindow>(dialog, "ID_TEXTCTRL2")->IsEnabled());
                      EXPECT_FALSE(Child<wxWindow>(dialog, "ID_BUTTON1")->IsEnabled());
                      section->SetValue(L"Новый раздел");
                      Child<wxTextCtrl>(dialog, "ID_TEXTCTRL1")->SetValue(L"Закон д'Арка");
                      return ClickNamed(dialog, "wxID_OK_");
                  }));
    EXPECT_EQ(Value("SELECT title || '|' || name || '|' || file FROM book WHERE key = '1';"),
              "Новый раздел|Закон д'Арка|" + file);
    EXPECT_EQ(ListColumn(list, 0).front(), L"Новый раздел");
}

TEST_F(BookEditorTest, DeletingABookRemovesItsFileButNothingOutsideDbFiles) {
    CEngine::Get().Execute("UPDATE book SET file = '../datax.dat' WHERE key = '2';");
    const fs::path file = DbFiles() / Value("SELECT file FROM book WHERE key = '1';");
    ASSERT_TRUE(fs::exists(file));
    DialogListBooks list(nullptr);
    SelectRow(list, 0);
    wxTEST_DIALOG(list.DoDelete(), ExpectMessage(L"Вы уверены, что хотите удалить книгу?", wxID_NO));
    EXPECT_TRUE(fs::exists(file));
    EXPECT_EQ(Value("SELECT count(*) FROM book;"), "2");
    wxTEST_DIALOG(list.DoDelete(), ExpectMessage(L"Вы уверены, что хотите удалить книгу?", wxID_YES));
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(Column("SELECT key FROM book WHERE flag_deleted = 0;"), std::vector<std::string>{"2"});

    // A stored name that leads out of "db_files" is never deleted; the row still goes.
    SelectRow(list, 0);
    wxTEST_DIALOG(list.DoDelete(), ExpectMessage(L"Вы уверены, что хотите удалить книгу?", wxID_YES));
    EXPECT_TRUE(fs::exists(DataFile()));
    EXPECT_EQ(Value("SELECT count(*) FROM book WHERE flag_deleted = 0;"), "0");

    // A book whose file is already missing is deleted without a message.
    CEngine::Get().Execute("INSERT INTO book(title, name, file) VALUES('a', 'b', 'zq_book_gone.pdf');");
    list.DoReload();
    SelectRow(list, 0);
    wxTEST_DIALOG(list.DoDelete(), ExpectMessage(L"Вы уверены, что хотите удалить книгу?", wxID_YES));
    EXPECT_EQ(Value("SELECT count(*) FROM book WHERE flag_deleted = 0;"), "0");
}

}  // namespace
