// The export's own PNG encoder must write, byte for byte, what the toolkit's encoder
// writes for the same picture and options; pictures it does not handle are refused
// untouched, so that the toolkit encodes them.
#include "reports/PlainPng.h"

#include <gtest/gtest.h>
#include <wx/image.h>
#include <wx/imagpng.h>
#include <wx/mstream.h>
#include <wx/palette.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Gradients with noise, as photographs compress.
wxImage Noisy(int width, int height) {
    wxImage image(width, height);
    std::uint32_t state = 12345;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // A linear congruential step; the top five bits, 0 to 31, become noise added to red
            // and blue, so neighbouring pixels differ and the filters and compressor have real
            // work.
            state = state * 1664525u + 1013904223u;
            const int noise = int(state >> 27);
            image.SetRGB(x, y, (x + noise) % 256, (2 * y) % 256, (x + y + noise) % 256);
        }
    return image;
}

// A negative unit leaves the unit option unset; equal x and y use the single resolution option,
// unequal ones the separate X and Y options.
wxImage WithResolution(wxImage image, int unit, int x, int y) {
    if (unit >= 0)
        image.SetOption(wxIMAGE_OPTION_RESOLUTIONUNIT, unit);
    if (x == y) {
        image.SetOption(wxIMAGE_OPTION_RESOLUTION, x);
    } else {
        image.SetOption(wxIMAGE_OPTION_RESOLUTIONX, x);
        image.SetOption(wxIMAGE_OPTION_RESOLUTIONY, y);
    }
    return image;
}

// Writes the picture as JPEG and reads it back with the toolkit, giving the image as that reader
// produces it.
wxImage ThroughJpeg(const wxImage& image) {
    wxMemoryOutputStream out;
    EXPECT_TRUE(image.SaveFile(out, wxBITMAP_TYPE_JPEG));
    Bytes bytes(out.GetSize());
    out.CopyTo(bytes.data(), bytes.size());
    wxMemoryInputStream in(bytes.data(), bytes.size());
    wxImage loaded;
    EXPECT_TRUE(loaded.LoadFile(in, wxBITMAP_TYPE_JPEG));
    return loaded;
}

// Takes the image by value, so setting the level and filter options leaves the case's image
// unchanged for the own encoder.
Bytes ByToolkit(wxImage image, int level, int filters) {
    image.SetOption(wxIMAGE_OPTION_PNG_COMPRESSION_LEVEL, level);
    image.SetOption(wxIMAGE_OPTION_PNG_FILTER, filters);
    wxMemoryOutputStream out;
    EXPECT_TRUE(image.SaveFile(out, wxBITMAP_TYPE_PNG));
    Bytes bytes(out.GetSize());
    out.CopyTo(bytes.data(), bytes.size());
    return bytes;
}

// Filter masks given to both encoders: the Sub filter alone, and all filters at once.
constexpr int kFilterSub = 0x10, kEveryFilter = 0xF8;

void NeedImageHandlers() {
    if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr)
        NeedImageHandlers();
}

TEST(PlainPngTest, WritesWhatTheToolkitWrites) {
    NeedImageHandlers();
    const struct Case {
        const char* name;
        wxImage image;
        int level;
        int filters;
    } cases[] = {
        {"400 x 300, many data chunks", Noisy(400, 300), 1, kFilterSub},
        {"1 x 1", Noisy(1, 1), 1, kFilterSub},
        {"33 x 17", Noisy(33, 17), 1, kFilterSub},
        {"another level and every filter", Noisy(120, 80), 6, kEveryFilter},
        {"300 dots per inch", WithResolution(Noisy(40, 30), wxIMAGE_RESOLUTION_INCHES, 300, 300), 1, kFilterSub},
        {"a resolution without a unit", WithResolution(Noisy(40, 30), -1, 96, 96), 1, kFilterSub},
        {"72 by 96 dots per centimetre", WithResolution(Noisy(40, 30), wxIMAGE_RESOLUTION_CM, 72, 96), 1,
         kFilterSub},
        {"a JPEG as the toolkit reads it", ThroughJpeg(Noisy(64, 48)), 1, kFilterSub},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes own = {1, 2, 3};  // appended to, not replaced
        ASSERT_TRUE(questionexport::EncodePlainPng(c.image, c.level, c.filters, own));
        const Bytes toolkit = ByToolkit(c.image, c.level, c.filters);
        ASSERT_GE(own.size(), 3u);
        EXPECT_EQ(Bytes(own.begin(), own.begin() + 3), (Bytes{1, 2, 3}));
        // Only the part after the three preset bytes must match the toolkit's output byte for
        // byte; both sizes are printed on a mismatch.
        EXPECT_TRUE(Bytes(own.begin() + 3, own.end()) == toolkit)
            << own.size() - 3 << " bytes against " << toolkit.size();
    }
}

TEST(PlainPngTest, LeavesOtherPicturesToTheToolkit) {
    NeedImageHandlers();
    wxImage alpha = Noisy(8, 8);
    alpha.InitAlpha();
    wxImage mask = Noisy(8, 8);
    mask.SetMaskColour(1, 2, 3);
    wxImage palette = Noisy(8, 8);
    // A two-entry palette, black and white.
    const unsigned char red[] = {0, 255}, green[] = {0, 255}, blue[] = {0, 255};
    palette.SetPalette(wxPalette(2, red, green, blue));
    wxImage grey = Noisy(8, 8);
    grey.SetOption(wxIMAGE_OPTION_PNG_FORMAT, wxPNG_TYPE_GREY);
    wxImage deeper = Noisy(8, 8);
    deeper.SetOption(wxIMAGE_OPTION_PNG_BITDEPTH, 16);
    const struct Case {
        const char* name;
        wxImage image;
    } cases[] = {
        {"transparency", alpha},
        {"a mask colour", mask},
        {"a palette", palette},
        {"a grey PNG asked for", grey},
        {"16 bits asked for", deeper},
        {"an unknown resolution unit", WithResolution(Noisy(8, 8), 7, 72, 72)},
        {"no image", wxImage()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes png = {9};
        // A refusal must leave the buffer untouched, still holding only its single preset byte.
        EXPECT_FALSE(questionexport::EncodePlainPng(c.image, 1, kFilterSub, png));
        EXPECT_EQ(png, Bytes{9});
    }
}

}  // namespace
