// Whole-file reads and crash-safe whole-file writes.
#pragma once

#include <string>
#include <vector>

namespace fileio {

using Bytes = std::vector<unsigned char>;

// Reads a whole file; false when it cannot be opened or read.
bool ReadWholeFile(const std::string& path, Bytes& content);

// Replaces (or creates) a file so that it holds either its old or its new content,
// never a mixture: the new content is written beside it, flushed to disk and renamed
// over it. An existing file's permissions are kept. On failure the old file is untouched
// and `error` tells why.
bool WriteFileAtomically(const std::string& path, const Bytes& content, std::string& error);

}  // namespace fileio
