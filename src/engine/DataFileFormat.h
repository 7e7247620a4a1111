// Layout of the enciphered data file: one Blowfish-ECB ciphertext of
// [N as 4 bytes, least significant first][N bytes of the database][zero padding to 8].
#pragma once

#include <cstdint>
#include <vector>

class BlowfishCipher;

namespace datafile {

using Bytes = std::vector<unsigned char>;

enum class DecodeResult {
    Ok,
    BadFileLength,    // length not a multiple of 8, or below 4
    BadStoredLength,  // the stored length does not fit in the file
};

// Enciphers a database image into the content of a data file.
Bytes Encode(const BlowfishCipher& cipher, const Bytes& database);

// Deciphers the content of a data file (in place) and extracts the database image.
DecodeResult Decode(const BlowfishCipher& cipher, Bytes& file, Bytes& database);

}  // namespace datafile
