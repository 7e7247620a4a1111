// Frames of the synchronisation protocol: a header (named text fields) and a table of
// rows, serialised, compressed in the zlib stream format (by libdeflate) and protected
// by CRC-32 checksums. A 32-bit marker (the CRC-32 of the codec key text) starts every
// frame, so that the receiver can find frame boundaries and skip damaged or foreign bytes.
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

    // The same, but gives up after about `budget` bytes of searching and checking (one
    // valid frame is always finished, however large) and then returns kMoreToScan; the
    // caller lets other work run and calls again. Damaged bytes cost time in proportion
    // to their number, so a slice of the budget's size takes a bounded time.
    static constexpr int kMoreToScan = -1;
    int Decode(std::size_t budget);

    // Drops every received byte not yet consumed (a connection was lost or made: what is
    // left of the old stream can never complete a frame of the new one).
    void Reset();

    // Bytes received and not yet consumed.
    std::size_t BufferedSize() const;

    // Gives the receive buffer's memory back when no byte is waiting in it: for a server
    // that holds many connections, most of them idle between messages.
    void ReleaseIdleBuffer();

    std::uint32_t m_marker = 0;
    Row m_inHeader;
    Rows m_inRows;

private:
    // CRC-32 of m_buffer[begin, end), in a time that does not grow with the range.
    std::uint32_t RangeCrc(std::size_t begin, std::size_t end);
    void DropConsumed();
    void ForgetPrefixCrcs();

    std::vector<unsigned char> m_buffer;
    std::size_t m_start = 0;  // first unconsumed byte of m_buffer
    // m_prefixCrc[i] is the CRC-32 of m_buffer[m_crcOrigin, m_crcOrigin + i * stride):
    // the checksum of any range follows from two of them and its two short ends.
    std::vector<std::uint32_t> m_prefixCrc;
    std::size_t m_crcOrigin = 0;
};
