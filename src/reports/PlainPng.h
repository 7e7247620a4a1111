// PNG encoding of a plain colour picture straight through libpng. The toolkit's encoder
// copies every pixel into a row of its own and has libpng pass each byte through a
// shift of zero bits, which was a fifth of an export's time; this writes the same file
// from the image's own rows.
#pragma once

#include <vector>

class wxImage;

namespace questionexport {

// Appends to `png` exactly the file that the toolkit's encoder writes for `image` with
// the given compression level and row filters (libpng's filter flags), and returns
// true; returns false, leaving `png` as it was, for a picture this does not handle (one
// with transparency, a mask or a palette, or options that choose another PNG format):
// the toolkit then encodes it.
bool EncodePlainPng(const wxImage& image, int compressionLevel, int filters,
                    std::vector<unsigned char>& png);

}  // namespace questionexport
