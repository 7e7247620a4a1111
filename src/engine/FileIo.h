// Whole-file reads, files read and written piece by piece, and crash-safe whole-file
// writes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace fileio {

using Bytes = std::vector<unsigned char>;

// Reads a whole regular file; false when it cannot be opened or read, or when the path
// names something else (a folder, a pipe).
bool ReadWholeFile(const std::string& path, Bytes& content);

// A regular file opened for reading without blocking on it (a pipe or a device under
// the name is refused, not waited on).
class InputFile {
public:
    InputFile() = default;
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // False when the path cannot be opened or is not a regular file; errno tells why.
    bool Open(const std::string& path);
    std::uint64_t Size() const { return m_size; }
    // Reads up to `max` bytes; returns the count (0 at the end), or -1 on an error.
    long long Read(unsigned char* out, std::size_t max);

private:
    std::FILE* m_file = nullptr;
    std::uint64_t m_size = 0;
};

// A file created (or truncated) for writing; every failure keeps its errno, so that the
// caller can tell a full disk from a missing right.
class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    bool Create(const std::string& path);
    bool Write(const unsigned char* data, std::size_t size);
    // Flushes and closes; false when any write or the close failed.
    bool Close();
    int ErrorCode() const { return m_error; }

private:
    int m_fd = -1;
    int m_error = 0;
};

// Writes one piece of a file's new content; false when it could not be written.
using ChunkWriter = std::function<bool(const unsigned char* data, std::size_t size)>;
// Produces a file's whole new content through the writer; false when it could not.
using Producer = std::function<bool(const ChunkWriter& write)>;

// Replaces (or creates) a file so that it holds either its old or its new content,
// never a mixture: the new content is written beside it, flushed to disk and renamed
// over it. An existing file's permissions are kept. On failure the old file is untouched
// and `error` tells why.
bool WriteFileAtomically(const std::string& path, const Bytes& content, std::string& error);
// The same with content produced piece by piece. `errorCode` is the errno of the failed
// step (EIO when the producer itself gave up).
bool WriteFileAtomically(const std::string& path, const Producer& produce, int& errorCode,
                         std::string& error);

// Removes what a write of `path` killed half-way leaves beside it (its temporary
// siblings); returns how many were removed.
int RemoveUnfinishedWrites(const std::string& path);

}  // namespace fileio
