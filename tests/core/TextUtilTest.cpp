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

// Every byte value in either place of a pair: hexadecimal digits of both cases count,
// anything else (bytes above 127 too) counts as 0.
TEST(TextUtil, HexDecodeReadsEveryByteValueInBothPlaces) {
    auto digit = [](int c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return 0;
    };
    for (int c = 0; c < 256; ++c) {
        const std::string high = {static_cast<char>(c), '7'};
        const std::string low = {'B', static_cast<char>(c)};
        unsigned char out[2] = {};
        ASSERT_TRUE(text::HexDecode(high + low, out));
        EXPECT_EQ(out[0], digit(c) * 16 + 7) << c;
        EXPECT_EQ(out[1], 0xB0 + digit(c)) << c;
    }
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

// Expected texts are what Python's bytes.decode("utf-8", "replace") gives (U+FFFD for each
// maximal ill-formed part), encoded back to UTF-8.
TEST(TextUtil, ValidUtf8ReplacesOnlyTheBadSequences) {
    const std::string r = "\xEF\xBF\xBD";  // U+FFFD
    struct Case { std::string bytes, expected; };
    const Case cases[] = {
        {"", ""},
        {"plain", "plain"},
        {"Текст", "Текст"},
        {"a" "\xFF" "b", "a" + r + "b"},
        {"\xFF", r},
        {"\xC3", r},
        {"a" "\xC3", "a" + r},
        {"\xD0\xA2\xD0", "\xD0\xA2" + r},        // cut inside the second Cyrillic letter
        {"\xE2\x82", r},
        {"\xE2\x82" "x", r + "x"},
        {"\xF0\x9F\x98", r},
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"\xC0\xAF", r + r},                         // overlong
        {"\xE0\x80\xAF", r + r + r},
        {"\xED\xA0\x80", r + r + r},                 // a surrogate
        {"\xF4\x90\x80\x80", r + r + r + r},         // above U+10FFFF
        {"\xF8\x88\x80\x80\x80", r + r + r + r + r},
        {"\x80\x80", r + r},
        {r, r},
        {std::string("x\0y", 3), std::string("x\0y", 3)},
        {"Пароль" "\xFF" "и ещё", "Пароль" + r + "и ещё"},
        {u8"Ведомость №1 ✓ 𝄞", u8"Ведомость №1 ✓ 𝄞"},
        {"abc" "\x80", "abc" + r},                    // stray continuation byte
        {"\xE2\x82\xAC", "\xE2\x82\xAC"},             // euro sign
    };
    for (const Case& c : cases)
        EXPECT_EQ(text::ValidUtf8(c.bytes), c.expected) << c.bytes;
}

TEST(TextUtil, WholeCharactersLengthDropsOnlyACutLastCharacter) {
    struct Case { std::string bytes; std::size_t expected; };
    const Case cases[] = {
        {"", 0},
        {"abc", 3},
        {"Я", 2},
        {"a" "\xD0", 1},                  // first byte of "Я" only
        {"\xD0\xAF\xE2\x82", 2},           // two of the three bytes of "€"
        {"\xE2\x82\xAC", 3},
        {"x" "\xF0\x9F\x98", 1},
        {"x" "\xF0\x9F\x98\x80", 5},
        {"'" "\xD0\xAF" "'", 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(text::WholeCharactersLength(c.bytes), c.expected) << c.bytes;
}

TEST(TextUtil, DecimalIntReadsTheWholeNumber) {
    struct Case { std::string text; int expected; };
    const Case cases[] = {
        {"05", 5}, {" 120", 120}, {"-7", -7}, {"12abc", 12}, {"abc", 0}, {"", 0},
        {"2147483647", 2147483647}, {"-2147483648", -2147483647 - 1},
        {"2147483648", 2147483647}, {"4294967301", 2147483647},
        {"-4294967295", -2147483647 - 1}, {"99999999999999999999999", 2147483647},
    };
    for (const Case& c : cases)
        EXPECT_EQ(text::DecimalInt(c.text), c.expected) << c.text;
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
