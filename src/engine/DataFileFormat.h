// Layout of the enciphered data file: one Blowfish-ECB ciphertext of
// [N as 4 bytes, least significant first][N bytes of the database][zero padding to 8].
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

class BlowfishCipher;

namespace datafile {

using Bytes = std::vector<unsigned char>;

// The largest database image the layout can hold: N is stored in 4 bytes, and the whole
// file length (N + 4 rounded up to 8) must stay a 32-bit number as well.
constexpr std::uint64_t kMaxDatabaseBytes = 0xFFFFFFF4u;

enum class DecodeResult {
    Ok,
    BadFileLength,    // length not a multiple of 8, or below 4
    BadStoredLength,  // the stored length does not fit in the file
};

// Enciphers a database image into the content of a data file.
Bytes Encode(const BlowfishCipher& cipher, const Bytes& database);

// Deciphers the content of a data file (in place) and extracts the database image.
DecodeResult Decode(const BlowfishCipher& cipher, Bytes& file, Bytes& database);

// The streamed forms, used for the program's own files: the data passes through one
// buffer of a few megabytes, enciphered or deciphered in place, so that a large database
// is never held twice in memory nor zero-filled first.

// Reads up to `max` bytes into `out`; returns the count, or -1 on an error.
using Reader = std::function<long long(unsigned char* out, std::size_t max)>;
// Writes `size` bytes; false on an error.
using Writer = std::function<bool(const unsigned char* data, std::size_t size)>;

// Enciphers a database image of `length` bytes, read through `read`, into the content
// of a data file written through `write`. False when the image is larger than the layout
// can hold (nothing is written then), is shorter than announced, or a read or write fails.
bool EncodeStream(const BlowfishCipher& cipher, std::uint64_t length, const Reader& read,
                  const Writer& write);

// Enciphers a database image held in memory into the content of a data file written
// through `write`, in place: the image is overwritten with ciphertext (for a copy taken
// only to be saved, this spares another buffer as large as the database). False as for
// EncodeStream.
bool EncodeInPlace(const BlowfishCipher& cipher, unsigned char* image, std::uint64_t length,
                   const Writer& write);

enum class StreamResult { Ok, BadFileLength, BadStoredLength, ReadFailed, WriteFailed };

// Deciphers a data file of `fileLength` bytes, read through `read`, and writes the
// database image inside it through `write`. The two checks of the layout come first:
// nothing is written for a file that fails them.
StreamResult DecodeStream(const BlowfishCipher& cipher, std::uint64_t fileLength,
                          const Reader& read, const Writer& write);

}  // namespace datafile
