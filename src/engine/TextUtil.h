// Small text operations shared by the engine, the codec and the data tool.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>
#include <vector>

namespace text {

// Splits text at every separator. Empty text or separator leaves `out` untouched;
// otherwise `out` is emptied first. Empty pieces are kept only when keepEmpty is set.
void Split(const std::string& text, const std::string& separator, std::vector<std::string>& out,
           bool keepEmpty);

// Upper-case hexadecimal, high half first.
std::string HexEncode(const unsigned char* data, std::size_t count);
// Writes length / 2 bytes to out (an odd last digit is ignored); false when out is null.
// Lower-case a-f count like A-F; any other character counts as 0.
bool HexDecode(const std::string& hex, unsigned char* out);
bool HexDecode(const char* hex, std::size_t length, unsigned char* out);

// printf-style formatting into a buffer of `size` bytes: the result is cut to size - 1 bytes.
std::string FormatBounded(std::size_t size, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;
std::string FormatBoundedV(std::size_t size, const char* format, va_list args);

// Same formatting, but reports (returns false) when the output did not fit.
bool FormatFitting(std::string& out, std::size_t size, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 3, 4)))
#endif
    ;
bool FormatFittingV(std::string& out, std::size_t size, const char* format, va_list args);

// The text read as a decimal integer as strtol reads it (leading blanks, a sign, digits;
// 0 when there is no number), but a number beyond the range of int gives INT_MIN or
// INT_MAX, never its low 32 bits: "4294967301" must not pass a range check as 5.
int DecimalInt(const std::string& text);

// Text made safe to stand between single quotes in SQL: every apostrophe doubled.
std::string SqlEscape(const std::string& value);

// The same value as a complete SQL string literal, quotes included.
std::string SqlLiteral(const std::string& value);

// The text as valid UTF-8: every ill-formed sequence (each maximal part of one, as the
// Unicode standard recommends) becomes U+FFFD, so that one bad byte loses nothing else.
// Valid text comes back unchanged.
std::string ValidUtf8(const std::string& bytes);

// The length of the longest beginning of the text that does not end inside a character:
// a text cut at a byte count loses its last, incomplete character.
std::size_t WholeCharactersLength(const std::string& bytes);

// True for a plain file name: not empty, no folder separator, no drive, not "." or "..".
bool IsPlainFileName(const std::string& name);

}  // namespace text
