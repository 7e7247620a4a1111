// Export of the question base: the page, its answers and categories, and the pictures
// written as PNG files beside it.
#include "TestEnvironment.h"

#include "engine/CEngine.h"
#include "engine/TextUtil.h"
#include "reports/HtmlText.h"
#include "reports/QuestionExport.h"
#include "reports/QuestionExportPage.h"
#include "testing/AnswerFormat.h"

#include <wx/image.h>
#include <wx/mstream.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>

namespace {

using namespace testenv;

const std::string kHead =
    "<html><body link=#cc0000 alink=#cc0000 vlink=#cc0000 bgcolor=#eeeeee>"
    "<meta charset=utf-8><center><center><table border='1'>";
const std::string kTail = "</table></center></body></html>";
const std::string kPngSignature = "\x89PNG\r\n\x1a\n";

std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A 6 x 4 picture with a different colour in every pixel, stored in the given format.
wxImage TestImage() {
    wxImage image(6, 4);
    for (int x = 0; x < 6; ++x)
        for (int y = 0; y < 4; ++y)
            image.SetRGB(x, y, 40 * x, 60 * y, 200);
    return image;
}

std::string StoredPicture(wxBitmapType type) {
    wxMemoryOutputStream out;
    EXPECT_TRUE(TestImage().SaveFile(out, type));
    std::string bytes(out.GetSize(), '\0');
    out.CopyTo(bytes.data(), bytes.size());
    return CEngine::HexEncode(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

class QuestionExportTest : public ProgramFolderTest {
protected:
    void SetUp() override {
        ProgramFolderTest::SetUp();
        OpenSuppliedDatabase();
        Execute("DELETE FROM question;");
        m_out = ProgramFolder() / "export";
        fs::create_directories(m_out);
    }

    static void Execute(const std::string& sql) {
        EXPECT_EQ(CEngine::Get().Execute(wxString::FromUTF8(sql)), 0) << sql;
    }

    static void AddQuestion(const std::string& body, const std::vector<answers::Piece>& answers,
                            const std::string& categories, const std::string& picture = "",
                            int subject = 1, int deleted = 0) {
        Execute("INSERT INTO question (body, body_ans, arr_key_category, key_subj, picture, "
                "flag_deleted) VALUES ('" + CEngine::SqlEscape(body) + "', '" +
                CEngine::SqlEscape(answers::Encode(answers)) + "', '" +
                CEngine::SqlEscape(categories) + "', " + std::to_string(subject) + ", '" +
                picture + "', " + std::to_string(deleted) + ");");
    }

    std::string Export() {
        questionexport::WriteExport(wxString::FromUTF8((m_out / "index.html").string()));
        return ReadBytes(m_out / "index.html");
    }

    fs::path m_out;
};

TEST_F(QuestionExportTest, EmptyBaseGivesTheHeaderAndAnEmptyTable) {
    AddQuestion(u8"Удалённый", {{true, u8"Да"}}, "1;", "", 1, 1);
    EXPECT_EQ(Export(), kHead + kTail);
    EXPECT_EQ(std::distance(fs::directory_iterator(m_out), fs::directory_iterator()), 1);
}

TEST_F(QuestionExportTest, QuestionShowsItsAnswersSubjectAndCategories) {
    AddQuestion(u8"Можно ли <i>это</i>?", {{true, u8"Да"}, {false, u8"Нет"}}, "1;2;");
    const std::string page = Export();
    const std::string expected =
        u8"<tr><td><H2>Вопрос № 1</H2>Можно ли <i>это</i>?<br><br><h3>Варианты ответа:</h3>"
        u8"&nbsp&nbsp&nbsp&nbsp 1) [верный] <b>Да</b>. <br>"
        u8"&nbsp&nbsp&nbsp&nbsp 2) Нет .<br>"
        u8"<h3>Предмет подготовки:</h3>Первая помощь<br><h3>Категории тестов:</h3>";
    ASSERT_EQ(page.substr(0, kHead.size() + expected.size()), kHead + expected);
    const std::string rest = page.substr(kHead.size() + expected.size());
    EXPECT_TRUE(rest == u8"Аттестация, <br>Обучение<br><br></td></tr>" + kTail ||
                rest == u8"Обучение, <br>Аттестация<br><br></td></tr>" + kTail)
        << rest;
    EXPECT_EQ(text::ValidUtf8(page), page) << "the page is valid UTF-8";
}

TEST_F(QuestionExportTest, ThirdQuestionsPictureIsWrittenAsARealPng) {
    const std::string notAnImage = "00112233445566778899";
    AddQuestion(u8"Первый", {{true, u8"А"}}, "1;", StoredPicture(wxBITMAP_TYPE_JPEG));
    AddQuestion(u8"Без предмета", {{true, u8"А"}}, "1;", StoredPicture(wxBITMAP_TYPE_BMP), 99);
    AddQuestion(u8"Второй", {{true, u8"А"}}, "1;");
    AddQuestion(u8"Третий", {{true, u8"А"}}, "1;", StoredPicture(wxBITMAP_TYPE_BMP));
    AddQuestion(u8"Четвёртый", {{true, u8"А"}}, "1;", notAnImage);
    const std::string storedPng = StoredPicture(wxBITMAP_TYPE_PNG);
    AddQuestion(u8"Пятый", {{true, u8"А"}}, "1;", storedPng);
    const std::string page = Export();

    // Numbers follow the result: the question without a subject is not exported.
    EXPECT_NE(page.find(u8"<H2>Вопрос № 3</H2>Третий<br><img src='0003.png'><br><br>"),
              std::string::npos);
    EXPECT_NE(page.find(u8"<H2>Вопрос № 2</H2>Второй<br><br>"), std::string::npos);
    EXPECT_FALSE(fs::exists(m_out / "0002.png"));
    EXPECT_EQ(page.find(u8"Без предмета"), std::string::npos);

    for (const char* name : {"0001.png", "0003.png"}) {
        const std::string bytes = ReadBytes(m_out / name);
        EXPECT_EQ(bytes.substr(0, 8), kPngSignature) << name;
        wxImage png;
        ASSERT_TRUE(png.LoadFile(wxString::FromUTF8((m_out / name).string()), wxBITMAP_TYPE_PNG))
            << name;
        ASSERT_EQ(png.GetSize(), wxSize(6, 4));
        const int tolerance = std::string(name) == "0001.png" ? 40 : 0;  // JPEG is lossy
        for (int x = 0; x < 6; ++x)
            for (int y = 0; y < 4; ++y) {
                EXPECT_NEAR(png.GetRed(x, y), 40 * x, tolerance) << name << " " << x << "," << y;
                EXPECT_NEAR(png.GetGreen(x, y), 60 * y, tolerance) << name;
            }
    }
    // Bytes that are no image are written as stored, under the same kind of name.
    EXPECT_EQ(ReadBytes(m_out / "0004.png"), std::string("\x00\x11\x22\x33\x44\x55\x66\x77\x88\x99", 10));
    EXPECT_NE(page.find("<img src='0004.png'>"), std::string::npos);
    // A stored PNG is written as it is.
    const std::string png = ReadBytes(m_out / "0005.png");
    EXPECT_EQ(CEngine::HexEncode(reinterpret_cast<const unsigned char*>(png.data()), png.size()),
              storedPng);
}

TEST_F(QuestionExportTest, PictureThatCannotBeWrittenGivesNoImageTag) {
    AddQuestion(u8"Первый", {{true, u8"А"}}, "1;", StoredPicture(wxBITMAP_TYPE_BMP));
    fs::create_directories(m_out / "0001.png");  // a folder stands where the file would go
    const std::string page = Export();
    EXPECT_NE(page.find(u8"<H2>Вопрос № 1</H2>Первый<br><br>"), std::string::npos);
    EXPECT_EQ(page.find("<img"), std::string::npos);
}

TEST_F(QuestionExportTest, QuestionWithoutCategoriesShowsNothingAndRunsNoStatement) {
    const Rows rows = {{{"body", u8"Вопрос"}, {"body_ans", answers::Encode({{true, u8"Да"}})},
                        {"arr_key_category", ";;"}, {"subject", u8"Тема"}}};
    int statements = 0;
    questionexport::Output output;
    output.categoryNames = [&](const std::string&, std::string&) { return ++statements, true; };
    output.writePicture = [](const std::string&, const std::string&) {
        std::promise<bool> written;
        written.set_value(true);
        return written.get_future();
    };
    const std::string page = questionexport::BuildPage(rows, output);
    EXPECT_EQ(statements, 0);
    EXPECT_NE(page.find(u8"<h3>Категории тестов:</h3><br><br></td></tr>"), std::string::npos);
}

// A picture of the given size with gradients and a pattern, stored in the given format.
std::string PatternPicture(int width, int height, wxBitmapType type) {
    wxImage image(width, height);
    for (int x = 0; x < width; ++x)
        for (int y = 0; y < height; ++y)
            image.SetRGB(x, y, (x * 7 + y) % 256, (y * 5) % 256, ((x ^ y) * 3) % 256);
    wxMemoryOutputStream out;
    EXPECT_TRUE(image.SaveFile(out, type));
    std::string bytes(out.GetSize(), '\0');
    out.CopyTo(bytes.data(), bytes.size());
    return CEngine::HexEncode(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The export of a small base with every kind of question, picture and category list,
// file by file against the export the program made of it before (tests/data/export).
TEST_F(QuestionExportTest, ExportOfTheFixtureBaseMatchesTheReference) {
    // Keys of their own, so that the supplied subjects and categories do not matter.
    Execute(u8"INSERT INTO subject (key, name) VALUES (101, 'Первая помощь'), (102, 'Пожарная <b>безопасность</b>');");
    Execute(u8"INSERT INTO category (key, name, flag_deleted) VALUES (101, 'Аттестация', 0), (102, 'Обучение', 0), "
            u8"(103, 'Снятая', 1), (104, 'Кто''то', 0);");
    const std::string jpeg = PatternPicture(120, 90, wxBITMAP_TYPE_JPEG);
    AddQuestion(u8"Первый: <i>курсив</i> & символы", {{true, u8"Да"}, {false, u8"Нет"}}, "101;102;", jpeg, 101);
    AddQuestion(u8"Без картинки", {{false, u8"Один"}, {true, u8"Два"}, {true, u8"Три"}}, "103;", "", 101);
    AddQuestion(u8"Удалённый", {{true, u8"А"}}, "101;", jpeg, 101, 1);
    AddQuestion(u8"BMP", {{true, u8"А"}}, "104;101;", PatternPicture(33, 17, wxBITMAP_TYPE_BMP), 102);
    AddQuestion(u8"Без предмета", {{true, u8"А"}}, "101;", jpeg, 777);
    AddQuestion(u8"PNG как есть", {{true, u8"А"}}, ";;", PatternPicture(20, 20, wxBITMAP_TYPE_PNG), 101);
    AddQuestion(u8"Маленький JPEG", {}, "999;", PatternPicture(16, 9, wxBITMAP_TYPE_JPEG), 102);
    AddQuestion(u8"Не картинка", {{false, ""}, {true, u8"Б"}}, "102;", "00FF10ABCDEF", 101);
    AddQuestion(u8"Строчные цифры и нечётная длина", {{true, u8"В"}}, "101;",
                Lower(PatternPicture(10, 6, wxBITMAP_TYPE_BMP)) + "A", 101);
    AddQuestion(u8"Большая", {{true, u8"Г"}}, "102;101;", PatternPicture(400, 300, wxBITMAP_TYPE_BMP), 102);
    Export();

    const fs::path reference = fs::path(TARVIL_TEST_DATA_DIR) / "export";
    std::vector<std::string> written, expected;
    for (const auto& entry : fs::directory_iterator(m_out)) written.push_back(entry.path().filename().string());
    for (const auto& entry : fs::directory_iterator(reference)) expected.push_back(entry.path().filename().string());
    std::sort(written.begin(), written.end());
    std::sort(expected.begin(), expected.end());
    ASSERT_EQ(written, expected);
    for (const std::string& name : expected)
        EXPECT_TRUE(ReadBytes(m_out / name) == ReadBytes(reference / name)) << name;
}

TEST(CategoryStatementTest, KeysAreQuotedSqlLiterals) {
    EXPECT_EQ(questionexport::CategoryStatement("1;5;"),
              "SELECT GROUP_CONCAT(name, ', <br>') AS categotyes FROM category WHERE key "
              "IN('1','5');");
    EXPECT_EQ(questionexport::CategoryStatement("1') OR 1=1 --;"),
              "SELECT GROUP_CONCAT(name, ', <br>') AS categotyes FROM category WHERE key "
              "IN('1'') OR 1=1 --');");
    EXPECT_EQ(questionexport::CategoryStatement(""), "");
    EXPECT_EQ(questionexport::PictureName(3), "0003.png");
    EXPECT_EQ(questionexport::PictureName(12345), "12345.png");
}

}  // namespace
