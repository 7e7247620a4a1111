// Blowfish (64-bit blocks, 16 rounds) in ECB mode, as used for the data file.
// Block halves are read and written least significant byte first.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

class BlowfishCipher {
public:
    BlowfishCipher();

    // The standard key schedule; the key is 1 to 56 bytes, used cyclically.
    void SetKey(const unsigned char* key, std::size_t length);

    void EncryptBlock(std::uint32_t& left, std::uint32_t& right) const;
    void DecryptBlock(std::uint32_t& left, std::uint32_t& right) const;

    // n rounded up to a multiple of 8.
    static std::size_t PaddedLength(std::size_t n);

    // Enciphers count bytes, the last block filled up with zero bytes; output may be
    // input, and must have room for PaddedLength(count) bytes. Returns that length.
    // Large buffers are split across the processor's cores (the blocks are independent).
    std::size_t EncryptBuffer(const unsigned char* input, unsigned char* output,
                              std::size_t count) const;
    // Deciphers count bytes (a multiple of 8); output may be input.
    void DecryptBuffer(const unsigned char* input, unsigned char* output,
                       std::size_t count) const;

private:
    void LoadInitialTables();

    std::array<std::uint32_t, 18> m_p{};
    std::array<std::array<std::uint32_t, 256>, 4> m_s{};
};
