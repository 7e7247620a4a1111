#include "DataFileFormat.h"

#include "BlowfishCipher.h"

#include <cstring>

namespace datafile {

Bytes Encode(const BlowfishCipher& cipher, const Bytes& database) {
    const std::uint32_t n = static_cast<std::uint32_t>(database.size());
    Bytes plain(BlowfishCipher::PaddedLength(std::size_t(n) + 4), 0);
    for (int i = 0; i < 4; ++i)
        plain[i] = static_cast<unsigned char>(n >> (8 * i));
    if (n > 0)
        std::memcpy(plain.data() + 4, database.data(), n);
    cipher.EncryptBuffer(plain.data(), plain.data(), plain.size());
    return plain;
}

DecodeResult Decode(const BlowfishCipher& cipher, Bytes& file, Bytes& database) {
    const std::uint32_t length = static_cast<std::uint32_t>(file.size());
    if (length % 8 != 0 || length < 4)
        return DecodeResult::BadFileLength;
    cipher.DecryptBuffer(file.data(), file.data(), length);
    const std::uint32_t n = std::uint32_t(file[0]) | std::uint32_t(file[1]) << 8 |
                            std::uint32_t(file[2]) << 16 | std::uint32_t(file[3]) << 24;
    if (n > length - 4)
        return DecodeResult::BadStoredLength;
    database.assign(file.begin() + 4, file.begin() + 4 + n);
    return DecodeResult::Ok;
}

}  // namespace datafile
