#include "engine/TextUtil.h"

#include <gtest/gtest.h>

namespace {

using Pieces = std::vector<std::string>;

TEST(TextUtil, Split) {
    struct Case { std::string text, separator; bool keepEmpty; Pieces expected; };
    const Case cases[] = {
        {"1;2;;3;", ";", false, {"1", "2", "3"}},
        {"1;2;;3;", ";", true, {"1", "2", "", "3", ""}},
        {"3;7;", ";", false, {"3", "7"}},
        {";", ";", false, {}},
        {"abc", ";", false, {"abc"}},
        {"0abc$zqBeginAnswer$1x", "$zqBeginAnswer$", false, {"0abc", "1x"}},
        {"$m$1a$m$$m$0b", "$m$", true, {"", "1a", "", "0b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Pieces out = {"old"};
        text::Split(c.text, c.separator, out, c.keepEmpty);
        EXPECT_EQ(out, c.expected);
    }
}

TEST(TextUtil, SplitOfEmptyTextOrSeparatorLeavesOutputAlone) {
    Pieces out = {"kept", "entries"};
    text::Split("", ";", out, false);
    EXPECT_EQ(out, (Pieces{"kept", "entries"}));
    text::Split("a;b", "", out, false);
    EXPECT_EQ(out, (Pieces{"kept", "entries"}));
}

TEST(TextUtil, HexEncodeAndDecode) {
    const unsigned char abc[] = {'a', 'b', 'c'};
    EXPECT_EQ(text::HexEncode(abc, 3), "616263");
    const unsigned char all[] = {0x00, 0x0F, 0xA5, 0xFF};
    EXPECT_EQ(text::HexEncode(all, 4), "000FA5FF");
    EXPECT_EQ(text::HexEncode(nullptr, 3), "");
    EXPECT_EQ(text::HexEncode(abc, 0), "");

    unsigned char out[4] = {0, 0, 0, 0x77};
    ASSERT_TRUE(text::HexDecode("616263", out));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 3), "abc");
    out[2] = 0x77;
    ASSERT_TRUE(text::HexDecode("6162F", out));  // an odd last digit is ignored
    EXPECT_EQ(out[0], 'a');
    EXPECT_EQ(out[1], 'b');
    EXPECT_EQ(out[2], 0x77);
    EXPECT_FALSE(text::HexDecode("6162", nullptr));
}

TEST(TextUtil, FormatBoundedCutsAtBufferSize) {
    const std::string forty(40, 'x');
    EXPECT_EQ(text::FormatBounded(32, "%s", forty.c_str()), std::string(31, 'x'));
    EXPECT_EQ(text::FormatBounded(512, "key = '%s' %d", "7", 12), "key = '7' 12");

    std::string out;
    EXPECT_TRUE(text::FormatFitting(out, 41, "%s", forty.c_str()));
    EXPECT_EQ(out, forty);
    EXPECT_FALSE(text::FormatFitting(out, 40, "%s", forty.c_str()));
    EXPECT_EQ(out, std::string(39, 'x'));
}

TEST(TextUtil, SqlEscapeDoublesEveryApostrophe) {
    EXPECT_EQ(text::SqlEscape("О'Нил"), "О''Нил");
    EXPECT_EQ(text::SqlEscape("''"), "''''");
    EXPECT_EQ(text::SqlEscape("plain"), "plain");
    EXPECT_EQ(text::SqlLiteral("it's"), "'it''s'");
}

TEST(TextUtil, PlainFileNames) {
    for (const char* name : {"zq_book_5.pdf", "О'Нил.docx", "a..b"})
        EXPECT_TRUE(text::IsPlainFileName(name)) << name;
    for (const char* name : {"", ".", "..", "../x", "a/b", "a\\b", "C:x", "/etc/passwd"})
        EXPECT_FALSE(text::IsPlainFileName(name)) << name;
}

}  // namespace
