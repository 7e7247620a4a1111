// Frames of the synchronisation protocol: a header (named text fields) and a table of
// rows, serialised, compressed with zlib and protected by CRC-32 checksums. A 32-bit
// marker (the CRC-32 of the codec key text) starts every frame, so that the receiver
// can find frame boundaries and skip damaged or foreign bytes.
#pragma once

#include "engine/Row.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class MessageCodec {
public:
    static constexpr std::size_t kFrameHeaderSize = 40;
    static constexpr std::uint32_t kMaxFrameSize = 104857600;  // 100 MiB

    explicit MessageCodec(const std::string& key);

    // One frame holding the header and the table (empty values of the table are left out).
    // Empty when the message cannot be framed: a field name longer than 255 bytes, or a
    // block or frame larger than any receiver accepts.
    std::vector<unsigned char> Encode(const Row& header, const Rows& rows) const;

    // Appends received bytes; nothing happens for a null pointer or a count below 1.
    void Append(const unsigned char* data, long count);

    // Takes the next complete valid frame out of the received bytes: returns its format
    // byte with the message in m_inHeader / m_inRows, or 0 when no such frame is there yet.
    int Decode();

    // Bytes received and not yet consumed.
    std::size_t BufferedSize() const;

    std::uint32_t m_marker = 0;
    Row m_inHeader;
    Rows m_inRows;

private:
    std::vector<unsigned char> m_buffer;
    std::size_t m_start = 0;  // first unconsumed byte of m_buffer
};
