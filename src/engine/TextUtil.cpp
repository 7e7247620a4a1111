#include "TextUtil.h"

#include <cstdio>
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
inline unsigned HexValue(char c) {
    if (c >= '0' && c <= '9')
        return unsigned(c - '0');
    if (c >= 'A' && c <= 'F')
        return unsigned(c - 'A' + 10);
    if (c >= 'a' && c <= 'f')
        return unsigned(c - 'a' + 10);
    return 0;
}
}  // namespace

bool HexDecode(const std::string& hex, unsigned char* out) {
    if (out == nullptr)
        return false;
    const std::size_t n = hex.size() / 2;
    for (std::size_t i = 0; i < n; ++i)
        out[i] = static_cast<unsigned char>(HexValue(hex[2 * i]) * 16 + HexValue(hex[2 * i + 1]));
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

bool IsPlainFileName(const std::string& name) {
    if (name.empty() || name == "." || name == "..")
        return false;
    return name.find_first_of("/\\:") == std::string::npos && name.find('\0') == std::string::npos;
}

}  // namespace text
