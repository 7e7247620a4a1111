#include "reports/PlainPng.h"

#include <png.h>
#include <wx/image.h>
#include <wx/imagpng.h>

#include <csetjmp>
#include <cstddef>
#include <new>

namespace questionexport {

namespace {

struct Resolution {
    png_uint_32 x = 0;
    png_uint_32 y = 0;
};

// The resolution that the toolkit's encoder stores (per metre), from the same options;
// false for a unit it does not know, which is left to the toolkit.
bool ResolutionPerMetre(const wxImage& image, Resolution& resolution) {
    int x = 0, y = 0;
    if (image.HasOption(wxIMAGE_OPTION_RESOLUTIONX) && image.HasOption(wxIMAGE_OPTION_RESOLUTIONY)) {
        x = image.GetOptionInt(wxIMAGE_OPTION_RESOLUTIONX);
        y = image.GetOptionInt(wxIMAGE_OPTION_RESOLUTIONY);
    } else if (image.HasOption(wxIMAGE_OPTION_RESOLUTION)) {
        x = y = image.GetOptionInt(wxIMAGE_OPTION_RESOLUTION);
    } else {
        return true;  // none stored
    }
    int unit = image.GetOptionInt(wxIMAGE_OPTION_RESOLUTIONUNIT);
    if (unit == 0)
        unit = wxIMAGE_RESOLUTION_INCHES;
    switch (unit) {
    case wxIMAGE_RESOLUTION_INCHES: {
        const double inchesInMetre = 10000.0 / 254;
        x = int(x * inchesInMetre);
        y = int(y * inchesInMetre);
        break;
    }
    case wxIMAGE_RESOLUTION_CM:
        x *= 100;
        y *= 100;
        break;
    case wxIMAGE_RESOLUTION_NONE:
        break;
    default:
        return false;
    }
    if (x != 0 && y != 0) {
        resolution.x = static_cast<png_uint_32>(x);
        resolution.y = static_cast<png_uint_32>(y);
    }
    return true;
}

// Called from inside libpng: nothing may be thrown through it, a failure jumps back.
void AppendToVector(png_structp writer, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<unsigned char>*>(png_get_io_ptr(writer));
    bool stored = true;
    try {
        out->insert(out->end(), data, data + length);
    } catch (const std::bad_alloc&) {
        stored = false;
    }
    if (!stored)
        png_error(writer, "no memory for the PNG file");
}

void NoFlush(png_structp) {}

struct Job {
    const unsigned char* pixels;
    png_uint_32 width;
    png_uint_32 height;
    int level;
    int filters;
    Resolution resolution;
    std::vector<unsigned char>* out;
};

// libpng reports a failure by a jump back here, so nothing with a destructor lives in
// this frame.
bool Encode(const Job& job) {
    png_structp writer = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (writer == nullptr)
        return false;
    png_infop info = png_create_info_struct(writer);
    if (info == nullptr || setjmp(png_jmpbuf(writer))) {
        png_destroy_write_struct(&writer, &info);
        return false;
    }
    png_set_write_fn(writer, job.out, AppendToVector, NoFlush);
    png_set_filter(writer, PNG_FILTER_TYPE_BASE, job.filters);
    png_set_compression_level(writer, job.level);
    png_set_IHDR(writer, info, job.width, job.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    if (job.resolution.x != 0)
        png_set_pHYs(writer, info, job.resolution.x, job.resolution.y, PNG_RESOLUTION_METER);
    png_color_8 significant = {8, 8, 8, 0, 0};
    png_set_sBIT(writer, info, &significant);
    png_write_info(writer, info);
    const std::size_t rowBytes = std::size_t(job.width) * 3;
    for (png_uint_32 y = 0; y < job.height; ++y)
        png_write_row(writer, job.pixels + y * rowBytes);
    png_write_end(writer, info);
    png_destroy_write_struct(&writer, &info);
    return true;
}

}  // namespace

bool EncodePlainPng(const wxImage& image, int compressionLevel, int filters,
                    std::vector<unsigned char>& png) {
    if (!image.IsOk() || image.HasAlpha() || image.HasMask() || image.HasOption(wxIMAGE_OPTION_PNG_FORMAT) ||
        image.HasOption(wxIMAGE_OPTION_PNG_BITDEPTH) || image.HasOption(wxIMAGE_OPTION_PNG_COMPRESSION_MEM_LEVEL) ||
        image.HasOption(wxIMAGE_OPTION_PNG_COMPRESSION_STRATEGY) ||
        image.HasOption(wxIMAGE_OPTION_PNG_COMPRESSION_BUFFER_SIZE))
        return false;
#if wxUSE_PALETTE
    if (image.HasPalette())
        return false;
#endif
    Job job{image.GetData(),
            static_cast<png_uint_32>(image.GetWidth()),
            static_cast<png_uint_32>(image.GetHeight()),
            compressionLevel,
            filters,
            {},
            &png};
    if (!ResolutionPerMetre(image, job.resolution))
        return false;
    const std::size_t before = png.size();
    // Room for the whole file as a rule: deflate adds a few bytes per block at worst.
    try {
        png.reserve(before + std::size_t(job.width) * 3 * job.height + job.height + 4096);
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (Encode(job))
        return true;
    png.resize(before);
    return false;
}

}  // namespace questionexport
