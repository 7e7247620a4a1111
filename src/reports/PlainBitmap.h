// The bitmap that pictures are most often stored as (24 bits per pixel, uncompressed,
// the 40-byte header) read straight into an image. The toolkit's reader fetches such a
// bitmap three bytes at a time through its stream, which made reading a picture take
// longer than converting it.
#pragma once

#include <cstddef>

class wxImage;

namespace questionexport {

// Fills `image` exactly as the toolkit's bitmap reader would (pixels, resolution
// options) and returns true, or returns false without touching `image` when the bytes
// are anything else: another kind of bitmap, another picture format, or a file cut
// short. The toolkit then reads them as before.
bool LoadPlainBitmap(const unsigned char* data, std::size_t size, wxImage& image);

}  // namespace questionexport
