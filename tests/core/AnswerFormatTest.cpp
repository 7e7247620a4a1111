// Reading and writing the answers text of a question.
#include "testing/AnswerFormat.h"

#include <gtest/gtest.h>

namespace {

struct DecodeCase {
    const char* name;
    std::string text;
    std::vector<std::pair<bool, std::wstring>> expected;
};

TEST(AnswerFormatTest, DecodesTheAnswersText) {
    const std::string m = answers::kMarker;
    const DecodeCase cases[] = {
        {"two answers", m + "1" + "Да" + m + "0" + "Нет", {{true, L"Да"}, {false, L"Нет"}}},
        {"marker and flag alone", m + "1", {{true, L""}}},
        {"empty text", "", {}},
        {"piece before the first marker", "0abc" + m + "1x", {{false, L"abc"}, {true, L"x"}}},
        {"flags other than 1 are wrong", m + "2a" + m + "xb" + m + "0c",
         {{false, L"a"}, {false, L"b"}, {false, L"c"}}},
        {"two right answers", m + "1a" + m + "1b", {{true, L"a"}, {true, L"b"}}},
        {"adjacent markers leave no empty answer", m + m + "1a", {{true, L"a"}}},
        {"multibyte first character dropped whole", m + "Жтекст", {{false, L"текст"}}},
        {"apostrophe kept single", m + "1О'Нил", {{true, L"О'Нил"}}},
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<AnswerRecord> decoded = answers::Decode(c.text);
        ASSERT_EQ(decoded.size(), c.expected.size());
        for (std::size_t i = 0; i < decoded.size(); ++i) {
            EXPECT_EQ(decoded[i].isRight, c.expected[i].first) << i;
            EXPECT_EQ(decoded[i].text, wxString(c.expected[i].second)) << i;
        }
    }
}

TEST(AnswerFormatTest, EncodeThenDecodeGivesTheAnswersBack) {
    const std::vector<answers::Piece> pieces = {{false, "30"}, {true, "60 минут"}, {false, ""}};
    const std::string text = answers::Encode(pieces);
    EXPECT_EQ(text, "$zqBeginAnswer$030$zqBeginAnswer$160 минут$zqBeginAnswer$0");
    const auto back = answers::DecodePieces(text);
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back[1].text, "60 минут");
    EXPECT_TRUE(back[1].isRight);
    EXPECT_EQ(back[2].text, "");
}

}  // namespace
