#include "reports/PlainBitmap.h"

#include <wx/image.h>

#include <cstdint>
#include <cstring>

namespace questionexport {

namespace {

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::size_t kInfoHeaderSize = 40;
constexpr int kLargestSide = 32767;  // what the toolkit's reader accepts

std::uint32_t Unsigned32(const unsigned char* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

std::int32_t Signed32(const unsigned char* p) {
    const std::uint32_t value = Unsigned32(p);
    std::int32_t result;
    std::memcpy(&result, &value, sizeof result);
    return result;
}

unsigned Unsigned16(const unsigned char* p) {
    return unsigned(p[0]) | unsigned(p[1]) << 8;
}

}  // namespace

bool LoadPlainBitmap(const unsigned char* data, std::size_t size, wxImage& image) {
    if (size < kFileHeaderSize + kInfoHeaderSize || data[0] != 'B' || data[1] != 'M')
        return false;
    const unsigned char* info = data + kFileHeaderSize;
    const std::uint32_t pixelsAt = Unsigned32(data + 10);
    const std::int32_t width = Signed32(info + 4);
    const std::int32_t storedHeight = Signed32(info + 8);
    // Palette entries or a gap of unusual form, other depths, compression: the toolkit.
    if (Unsigned32(info) != kInfoHeaderSize || Unsigned16(info + 14) != 24 ||
        Unsigned32(info + 16) != 0 || Unsigned32(info + 32) != 0 ||
        pixelsAt < kFileHeaderSize + kInfoHeaderSize)
        return false;
    if (width < 1 || width > kLargestSide || storedHeight == 0 || storedHeight > kLargestSide ||
        storedHeight < -kLargestSide)
        return false;
    const bool bottomUp = storedHeight > 0;
    const int height = bottomUp ? storedHeight : -storedHeight;
    const std::size_t rowBytes = (std::size_t(width) * 24 + 31) / 32 * 4;
    if (pixelsAt > size || (size - pixelsAt) / rowBytes < std::size_t(height))
        return false;

    wxImage loaded(width, height, false);
    unsigned char* pixels = loaded.GetData();
    if (pixels == nullptr)
        return false;
    for (int row = 0; row < height; ++row) {
        const unsigned char* in = data + pixelsAt + std::size_t(row) * rowBytes;
        const int line = bottomUp ? height - 1 - row : row;
        unsigned char* out = pixels + std::size_t(line) * width * 3;
        for (int column = 0; column < width; ++column, in += 3, out += 3) {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
        }
    }
    // The header's pixels per metre, kept per centimetre as the toolkit does.
    loaded.SetOption(wxIMAGE_OPTION_RESOLUTIONUNIT, wxIMAGE_RESOLUTION_CM);
    loaded.SetOption(wxIMAGE_OPTION_RESOLUTIONX, Signed32(info + 24) / 100);
    loaded.SetOption(wxIMAGE_OPTION_RESOLUTIONY, Signed32(info + 28) / 100);
    image = loaded;
    return true;
}

}  // namespace questionexport
