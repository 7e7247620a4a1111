// The export's own reader of plain 24-bit bitmaps must give what the toolkit's reader
// gives, down to the PNG file written from it; every other bitmap is left to the toolkit.
#include "reports/PlainBitmap.h"

#include <gtest/gtest.h>
#include <wx/image.h>
#include <wx/mstream.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Each channel is computed from the pixel's position, e.g. (2,1) gives red 15, green 11 and blue
// 2, so swapped rows, columns or channels change the data.
wxImage Pattern(int width, int height) {
    wxImage image(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.SetRGB(x, y, (x * 7 + y) % 256, (y * 5 + 3 * x) % 256, (x * y) % 256);
    return image;
}

// Encodes with the toolkit into memory; a failed save is recorded as a test failure, and the bytes
// are whatever the stream then holds.
Bytes Saved(const wxImage& image, wxBitmapType type) {
    wxMemoryOutputStream out;
    EXPECT_TRUE(image.SaveFile(out, type));
    Bytes bytes(out.GetSize());
    out.CopyTo(bytes.data(), bytes.size());
    return bytes;
}

// Writes value as four little-endian bytes at offset at; a buffer too short records a failure and
// is left as it was.
void Put32(Bytes& bytes, std::size_t at, std::int32_t value) {
    if (bytes.size() < at + 4)
        return ADD_FAILURE() << "no field at " << at;
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<unsigned char>(static_cast<std::uint32_t>(value) >> (8 * i));
}

// The same picture stored top row first (negative height), as some programs write it.
Bytes TopDown(int width, int height) {
    Bytes bytes = Saved(Pattern(width, height), wxBITMAP_TYPE_BMP);
    // Each stored row is width*3 bytes rounded up to a multiple of four, e.g. width 13 gives 39,
    // rounded to 40.
    const std::size_t rowBytes = (std::size_t(width) * 3 + 3) / 4 * 4;
    // Bytes 10 and 11 are the low half of the pixel-data offset in the file header; all headers
    // before that offset are copied unchanged.
    const std::size_t at = bytes[10] | bytes[11] << 8;
    Bytes flipped(bytes.begin(), bytes.begin() + at);
    // Appending rows from the last stored one back to the first reverses their order.
    for (int row = height - 1; row >= 0; --row)
        flipped.insert(flipped.end(), bytes.begin() + at + row * rowBytes,
                       bytes.begin() + at + (row + 1) * rowBytes);
    // Offset 22 is the info header's height field; a negative height marks rows stored top first.
    Put32(flipped, 22, -height);
    return flipped;
}

// Fixed level and filter keep the encoder's choices the same for both images, so the bytes differ
// only where pixels or resolution options differ.
std::string PngAsExported(wxImage image) {
    image.SetOption(wxIMAGE_OPTION_PNG_COMPRESSION_LEVEL, 1);
    image.SetOption(wxIMAGE_OPTION_PNG_FILTER, 0x10);
    wxMemoryOutputStream out;
    EXPECT_TRUE(image.SaveFile(out, wxBITMAP_TYPE_PNG));
    std::string bytes(out.GetSize(), '\0');
    out.CopyTo(bytes.data(), bytes.size());
    return bytes;
}

// wxBITMAP_TYPE_ANY lets the toolkit pick the handler from the data itself.
bool LoadedByToolkit(const Bytes& bytes, wxImage& image) {
    wxMemoryInputStream in(bytes.data(), bytes.size());
    return image.LoadFile(in, wxBITMAP_TYPE_ANY);
}

TEST(PlainBitmapTest, ReadsWhatTheToolkitReads) {
    wxInitAllImageHandlers();
    wxImage dotsPerInch = Pattern(40, 30);
    dotsPerInch.SetOption(wxIMAGE_OPTION_RESOLUTIONUNIT, wxIMAGE_RESOLUTION_INCHES);
    dotsPerInch.SetOption(wxIMAGE_OPTION_RESOLUTION, 300);
    const struct Case {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"400 x 300, rows without padding", Saved(Pattern(400, 300), wxBITMAP_TYPE_BMP)},
        {"33 x 17, each row padded", Saved(Pattern(33, 17), wxBITMAP_TYPE_BMP)},
        {"1 x 1", Saved(Pattern(1, 1), wxBITMAP_TYPE_BMP)},
        {"a resolution of 300 dots per inch", Saved(dotsPerInch, wxBITMAP_TYPE_BMP)},
        {"stored top row first", TopDown(13, 9)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wxImage toolkit, own;
        ASSERT_TRUE(LoadedByToolkit(c.bytes, toolkit));
        ASSERT_TRUE(questionexport::LoadPlainBitmap(c.bytes.data(), c.bytes.size(), own));
        ASSERT_EQ(own.GetSize(), toolkit.GetSize());
        // Compares the raw RGB buffers, three bytes per pixel, as strings so that a mismatch is
        // printed.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(own.GetData()), own.GetWidth() * own.GetHeight() * 3),
                  std::string(reinterpret_cast<const char*>(toolkit.GetData()),
                              toolkit.GetWidth() * toolkit.GetHeight() * 3));
        EXPECT_FALSE(own.HasAlpha());
        EXPECT_FALSE(own.HasMask());
        for (const char* option : {wxIMAGE_OPTION_RESOLUTIONUNIT, wxIMAGE_OPTION_RESOLUTIONX,
                                   wxIMAGE_OPTION_RESOLUTIONY})
            EXPECT_EQ(own.GetOption(option), toolkit.GetOption(option)) << option;
        EXPECT_TRUE(PngAsExported(own) == PngAsExported(toolkit));
    }
}

TEST(PlainBitmapTest, LeavesEveryOtherPictureToTheToolkit) {
    wxInitAllImageHandlers();
    wxImage palette = Pattern(16, 8);
    palette.SetOption(wxIMAGE_OPTION_BMP_FORMAT, wxBMP_8BPP);
    const Bytes plain = Saved(Pattern(16, 8), wxBITMAP_TYPE_BMP);
    // A 16-pixel row holds 48 bytes with no padding, so dropping 48 bytes leaves exactly one row
    // missing.
    Bytes oneRowShort(plain.begin(), plain.end() - 48);
    Bytes tooWide = plain;
    // Offset 18 is the width, 28 the bits per pixel and 46 the palette colour count; each copy
    // changes one field and keeps the rest of a valid 24-bit file.
    Put32(tooWide, 18, 40000);
    Bytes deeper = plain;
    deeper[28] = 32;
    Bytes colourCount = plain;
    Put32(colourCount, 46, 2);
    const struct Case {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"8 bits with a palette", Saved(palette, wxBITMAP_TYPE_BMP)},
        {"32 bits per pixel", deeper},
        {"a JPEG", Saved(Pattern(16, 8), wxBITMAP_TYPE_JPEG)},
        {"a file one row short", oneRowShort},
        {"a width beyond what the toolkit reads", tooWide},
        {"a colour count in a 24-bit header", colourCount},
        {"only the file header", Bytes(plain.begin(), plain.begin() + 14)},
        {"empty", Bytes()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wxImage image;
        EXPECT_FALSE(questionexport::LoadPlainBitmap(c.bytes.data(), c.bytes.size(), image));
        // A refused picture must leave the output image unset rather than partly filled.
        EXPECT_FALSE(image.IsOk());
    }
}

}  // namespace
