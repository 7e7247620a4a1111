#include "TextUtil.h"

#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

namespace text {

void Split(const std::string& text, const std::string& separator, std::vector<std::string>& out,
           bool keepEmpty) {
    if (text.empty() || separator.empty())
        return;
    out.clear();
    std::size_t start = 0;
    for (std::size_t found; (found = text.find(separator, start)) != std::string::npos;
         start = found + separator.size()) {
        if (found > start || keepEmpty)
            out.push_back(text.substr(start, found - start));
    }
    if (start < text.size() || keepEmpty)
        out.push_back(text.substr(start));
}

std::string HexEncode(const unsigned char* data, std::size_t count) {
    static const char digits[] = "0123456789ABCDEF";
    if (data == nullptr || count == 0)
        return {};
    std::string hex(count * 2, '0');
    for (std::size_t i = 0; i < count; ++i) {
        hex[2 * i] = digits[data[i] >> 4];
        hex[2 * i + 1] = digits[data[i] & 0x0F];
    }
    return hex;
}

namespace {

// Value of every byte as a hexadecimal digit: 0-9, A-F and a-f; anything else counts as 0.
struct HexDigitTable {
    unsigned char value[256] = {};
    constexpr HexDigitTable() {
        for (int c = '0'; c <= '9'; ++c) value[c] = static_cast<unsigned char>(c - '0');
        for (int c = 'A'; c <= 'F'; ++c) value[c] = static_cast<unsigned char>(c - 'A' + 10);
        for (int c = 'a'; c <= 'f'; ++c) value[c] = static_cast<unsigned char>(c - 'a' + 10);
    }
};
constexpr HexDigitTable kHexDigits;

}  // namespace

bool HexDecode(const std::string& hex, unsigned char* out) {
    return HexDecode(hex.data(), hex.size(), out);
}

bool HexDecode(const char* hex, std::size_t length, unsigned char* out) {
    if (out == nullptr)
        return false;
    const auto* digits = reinterpret_cast<const unsigned char*>(hex);
    const std::size_t n = length / 2;
    for (std::size_t i = 0; i < n; ++i)
        out[i] = static_cast<unsigned char>(kHexDigits.value[digits[2 * i]] << 4 | kHexDigits.value[digits[2 * i + 1]]);
    return true;
}

std::string FormatBoundedV(std::size_t size, const char* format, va_list args) {
    if (size == 0)
        return {};
    std::vector<char> buffer(size);
    const int written = std::vsnprintf(buffer.data(), size, format, args);
    if (written < 0)
        return {};
    return std::string(buffer.data());
}

std::string FormatBounded(std::size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string result = FormatBoundedV(size, format, args);
    va_end(args);
    return result;
}

bool FormatFittingV(std::string& out, std::size_t size, const char* format, va_list args) {
    va_list copy;
    va_copy(copy, args);
    const int needed = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    out = FormatBoundedV(size, format, args);
    return needed >= 0 && std::size_t(needed) < size;
}

bool FormatFitting(std::string& out, std::size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const bool fits = FormatFittingV(out, size, format, args);
    va_end(args);
    return fits;
}

int DecimalInt(const std::string& text) {
    const long long value = std::strtoll(text.c_str(), nullptr, 10);  // saturates itself
    if (value > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (value < std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

std::string SqlEscape(const std::string& value) {
    std::string escaped;
    escaped.reserve(value.size());
    for (char c : value) {
        escaped += c;
        if (c == '\'')
            escaped += '\'';
    }
    return escaped;
}

std::string SqlLiteral(const std::string& value) {
    return "'" + SqlEscape(value) + "'";
}

namespace {
// Length of the well-formed UTF-8 sequence at `at` (Unicode table 3-7), or 0 when the
// bytes there are not one; `maximalPart` is then the number of bytes of the ill-formed
// sequence that stand for one replacement character (at least 1).
std::size_t Utf8SequenceLength(const std::string& bytes, std::size_t at, std::size_t& maximalPart) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[at + i]); };
    const unsigned char lead = byte(0);
    maximalPart = 1;
    if (lead < 0x80)
        return 1;
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if (at + i >= bytes.size())
            return 0;
        const unsigned char c = byte(i);
        const bool fits = i == 1 ? c >= low && c <= high : c >= 0x80 && c <= 0xBF;
        if (!fits)
            return 0;
        maximalPart = i + 1;
    }
    return length;
}
}  // namespace

std::string ValidUtf8(const std::string& bytes) {
    std::string out;
    std::size_t copied = 0;  // bytes before this offset are already in `out`
    std::size_t at = 0;
    while (at < bytes.size()) {
        std::size_t maximalPart = 1;
        const std::size_t length = Utf8SequenceLength(bytes, at, maximalPart);
        if (length > 0) {
            at += length;
            continue;
        }
        if (out.empty())
            out.reserve(bytes.size() + 8);
        out.append(bytes, copied, at - copied);
        out += "\xEF\xBF\xBD";  // U+FFFD
        at += maximalPart;
        copied = at;
    }
    if (copied == 0)
        return bytes;
    out.append(bytes, copied, std::string::npos);
    return out;
}

std::size_t WholeCharactersLength(const std::string& bytes) {
    // Step back over at most three continuation bytes to the last lead byte; drop it and
    // what follows only when the sequence it starts is cut short.
    std::size_t lead = bytes.size();
    for (std::size_t back = 0; back < 4 && lead > 0; ++back) {
        --lead;
        const unsigned char c = static_cast<unsigned char>(bytes[lead]);
        if ((c & 0xC0) != 0x80) {
            const std::size_t need = c < 0xC0 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
            return bytes.size() - lead < need ? lead : bytes.size();
        }
    }
    return bytes.size();
}

bool IsPlainFileName(const std::string& name) {
    if (name.empty() || name == "." || name == "..")
        return false;
    return name.find_first_of("/\\:") == std::string::npos && name.find('\0') == std::string::npos;
}

}  // namespace text
