// Mutation of fuzz inputs that keeps their frames valid. Byte-level changes to a frame
// almost never survive its CRC-32 checks and zlib blocks, so most mutations would stop
// in the codec: this mutator finds the frames of an input, changes the uncompressed
// header or rows block of one of them (or repeats a frame), then compresses and
// checksums it again, so that the handlers behind the codec see the changed messages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace syncfuzz {

// Changes `size` bytes of `data` in place within `byteMutator` (libFuzzer's own
// mutation of a byte range: data, size, capacity -> new size) and returns the new
// size, at most maxSize. Inputs without a readable frame are left to byteMutator.
std::size_t MutateFrames(std::uint8_t* data, std::size_t size, std::size_t maxSize,
                         unsigned seed, const std::string& codecKey,
                         const std::function<std::size_t(std::uint8_t*, std::size_t, std::size_t)>&
                             byteMutator);

}  // namespace syncfuzz
