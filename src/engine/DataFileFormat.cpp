#include "DataFileFormat.h"

#include "BlowfishCipher.h"

#include <cstring>
#include <memory>

namespace datafile {

namespace {
// A multiple of 8, large enough for both cores to share each piece.
constexpr std::size_t kPieceBytes = 8u << 20;

// Fills out[0, count) from the reader; false when it ends early or fails.
bool ReadFully(const Reader& read, unsigned char* out, std::size_t count) {
    while (count > 0) {
        const long long n = read(out, count);
        if (n <= 0)
            return false;
        out += n;
        count -= std::size_t(n);
    }
    return true;
}

std::unique_ptr<unsigned char[]> PieceBuffer() {
    // new[] without "()" leaves the memory as it is: no zero-filling pass.
    return std::unique_ptr<unsigned char[]>(new unsigned char[kPieceBytes]);
}
}  // namespace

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

bool EncodeStream(const BlowfishCipher& cipher, std::uint64_t length, const Reader& read,
                  const Writer& write) {
    if (length > kMaxDatabaseBytes)
        return false;
    auto piece = PieceBuffer();
    for (int i = 0; i < 4; ++i)
        piece[i] = static_cast<unsigned char>(length >> (8 * i));
    std::size_t filled = 4;
    std::uint64_t remaining = length;
    for (;;) {
        const std::size_t room = kPieceBytes - filled;
        const std::size_t take = remaining < room ? std::size_t(remaining) : room;
        if (!ReadFully(read, piece.get() + filled, take))
            return false;
        filled += take;
        remaining -= take;
        if (remaining == 0) {
            const std::size_t padded = BlowfishCipher::PaddedLength(filled);
            std::memset(piece.get() + filled, 0, padded - filled);
            cipher.EncryptBuffer(piece.get(), piece.get(), padded);
            return write(piece.get(), padded);
        }
        // The piece is full; its length is a multiple of 8.
        cipher.EncryptBuffer(piece.get(), piece.get(), kPieceBytes);
        if (!write(piece.get(), kPieceBytes))
            return false;
        filled = 0;
    }
}

bool EncodeInPlace(const BlowfishCipher& cipher, unsigned char* image, std::uint64_t length,
                   const Writer& write) {
    if (length > kMaxDatabaseBytes)
        return false;
    // The plaintext is [length][image][padding]: its blocks begin 4 bytes before the image's
    // multiples of 8. The first block (the length and the image's first 4 bytes) and the
    // last, padded one are made apart; the blocks between are the image's own bytes.
    unsigned char first[8] = {};
    for (int i = 0; i < 4; ++i)
        first[i] = static_cast<unsigned char>(length >> (8 * i));
    const std::size_t head = length < 4 ? std::size_t(length) : 4;
    std::memcpy(first + 4, image, head);
    cipher.EncryptBuffer(first, first, 8);
    if (!write(first, 8))
        return false;
    if (length <= 4)
        return true;
    // Whole blocks from image + 4 on, enciphered and written a piece at a time so that
    // each piece is still in the cache when it is written.
    const std::uint64_t whole = (length - 4) / 8 * 8;
    for (std::uint64_t done = 0; done < whole;) {
        const std::size_t take = whole - done < kPieceBytes ? std::size_t(whole - done) : kPieceBytes;
        unsigned char* piece = image + 4 + done;
        cipher.EncryptBuffer(piece, piece, take);
        if (!write(piece, take))
            return false;
        done += take;
    }
    const std::size_t rest = std::size_t(length - 4 - whole);
    if (rest == 0)
        return true;
    unsigned char last[8] = {};
    std::memcpy(last, image + 4 + whole, rest);
    cipher.EncryptBuffer(last, last, 8);
    return write(last, 8);
}

StreamResult DecodeStream(const BlowfishCipher& cipher, std::uint64_t fileLength,
                          const Reader& read, const Writer& write) {
    if (fileLength % 8 != 0 || fileLength < 4 || fileLength > 0xFFFFFFFFu)
        return StreamResult::BadFileLength;
    auto piece = PieceBuffer();
    std::uint64_t left = fileLength;
    std::uint64_t image = 0;  // bytes of the database image still to write
    bool first = true;
    while (left > 0) {
        const std::size_t take = left < kPieceBytes ? std::size_t(left) : kPieceBytes;
        if (!ReadFully(read, piece.get(), take))
            return StreamResult::ReadFailed;
        left -= take;
        cipher.DecryptBuffer(piece.get(), piece.get(), take);
        std::size_t offset = 0;
        if (first) {
            first = false;
            image = std::uint64_t(piece[0]) | std::uint64_t(piece[1]) << 8 |
                    std::uint64_t(piece[2]) << 16 | std::uint64_t(piece[3]) << 24;
            if (image > fileLength - 4)
                return StreamResult::BadStoredLength;
            offset = 4;
        }
        const std::size_t available = take - offset;
        const std::size_t count = image < available ? std::size_t(image) : available;
        if (count > 0 && !write(piece.get() + offset, count))
            return StreamResult::WriteFailed;
        image -= count;
    }
    return StreamResult::Ok;
}

}  // namespace datafile
