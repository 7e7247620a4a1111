/*
 * Wraps platform file calls for reading and writing. InputFile accepts only regular files and
 * records their size when opened; ReadWholeFile sizes its buffer from that and loops on Read until
 * it is full. OutputFile writes through a raw descriptor and keeps the first errno, which Close
 * reports. WriteFileAtomically has a producer fill a temporary sibling through a writer callback,
 * then renames it over the target; RemoveUnfinishedWrites deletes siblings whose names match that
 * temporary pattern.
 */
#include "FileIo.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <sys/types.h>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <fstream>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace fileio {

namespace {
#ifdef _WIN32
// One fixed temporary name per target: writes of the same path share and truncate it.
constexpr const char* kTempSuffix = ".new";
#else
// mkstemp replaces the six X's in place, so the temporary name is the path, a dot and six
// characters.
constexpr const char* kTempSuffix = ".XXXXXX";
#endif
}  // namespace

InputFile::~InputFile() {
    if (m_file != nullptr)
        std::fclose(m_file);
}

bool InputFile::Open(const std::string& path) {
#ifdef _WIN32
    m_file = std::fopen(path.c_str(), "rb");
    if (m_file == nullptr)
        return false;
    struct _stat64 st {};
    // A folder or any other non-regular file is closed and refused, always reported as EISDIR
    // here.
    if (_fstat64(_fileno(m_file), &st) != 0 || (st.st_mode & _S_IFMT) != _S_IFREG) {
        std::fclose(m_file);
        m_file = nullptr;
        errno = EISDIR;
        return false;
    }
#else
    // Without O_NONBLOCK, opening a pipe would wait for a writer that never comes.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        // errno is set after close, which could have changed it: EISDIR for a folder, EINVAL for a
        // pipe, device or other type.
        errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    m_file = ::fdopen(fd, "rb");
    if (m_file == nullptr) {
        ::close(fd);
        return false;
    }
#endif
    // The size is taken once, at opening; later growth or shrinking is not seen by Size.
    m_size = static_cast<std::uint64_t>(st.st_size);
    return true;
}

long long InputFile::Read(unsigned char* out, std::size_t max) {
    const std::size_t n = std::fread(out, 1, max, m_file);
    // A short count is an error only when the stream's error flag is set; otherwise it is the end
    // of the file.
    if (n < max && std::ferror(m_file))
        return -1;
    return static_cast<long long>(n);
}

bool ReadWholeFile(const std::string& path, Bytes& content) {
    InputFile file;
    if (!file.Open(path))
        return false;
    content.clear();
    // A size larger than a vector can hold fails here instead of throwing from resize.
    if (file.Size() > content.max_size())
        return false;
    content.resize(static_cast<std::size_t>(file.Size()));
    std::size_t got = 0;
    while (got < content.size()) {
        const long long n = file.Read(content.data() + got, content.size() - got);
        // A 0 before the buffer is full means the file ended short of its recorded size, for
        // example it shrank after opening.
        if (n <= 0)
            return false;
        got += std::size_t(n);
    }
    return true;
}

OutputFile::~OutputFile() {
    if (m_fd >= 0)
        ::close(m_fd);
}

bool OutputFile::Create(const std::string& path) {
#ifdef _WIN32
    m_fd = ::_open(path.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, _S_IREAD | _S_IWRITE);
#else
    // 0600: a newly created file is readable and writable by its owner only.
    m_fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
#endif
    if (m_fd < 0)
        m_error = errno;
    return m_fd >= 0;
}

bool OutputFile::Write(const unsigned char* data, std::size_t size) {
    // After the first failure every later write is refused, so the errno kept is the first one.
    if (m_fd < 0 || m_error != 0)
        return false;
    while (size > 0) {
        // Each call writes at most 1 GiB so the count fits the unsigned cast: a 3 GiB write
        // becomes three calls.
        const std::size_t piece = size < (1u << 30) ? size : (1u << 30);
        const auto n = ::write(m_fd, data, static_cast<unsigned>(piece));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            m_error = errno;
            return false;
        }
        // A call that writes nothing is taken as a full disk, so the loop cannot spin without
        // progress.
        if (n == 0) {
            m_error = ENOSPC;
            return false;
        }
        data += n;
        size -= std::size_t(n);
    }
    return true;
}

bool OutputFile::Close() {
    if (m_fd < 0)
        return m_error == 0;
    if (::close(m_fd) != 0 && m_error == 0)
        m_error = errno;
    m_fd = -1;
    return m_error == 0;
}

bool WriteFileAtomically(const std::string& path, const Bytes& content, std::string& error) {
    int code = 0;
    return WriteFileAtomically(
        path,
        [&content](const ChunkWriter& write) { return write(content.data(), content.size()); },
        code, error);
}

#ifdef _WIN32
bool WriteFileAtomically(const std::string& path, const Producer& produce, int& errorCode,
                         std::string& error) {
    const std::string temp = path + kTempSuffix;
    bool ok;
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        ok = out && produce([&out](const unsigned char* data, std::size_t size) {
                 out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
                 return bool(out);
             });
        // Flushing before the stream is destroyed makes a buffered write failure show in its state
        // while it can still be checked.
        out.flush();
        ok = ok && bool(out);
    }
    if (!ok) {
        // Streams need not set errno, so EIO is reported when it is zero.
        errorCode = errno != 0 ? errno : EIO;
        error = "cannot write " + temp;
        std::remove(temp.c_str());
        return false;
    }
    std::error_code ec;
    std::filesystem::rename(temp, path, ec);
    if (ec) {
        errorCode = ec.value();
        error = ec.message();
        std::remove(temp.c_str());
        return false;
    }
    return true;
}
#else
namespace {
std::string FolderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    // A name without a slash is in the current folder; "/x" is in the root.
    return slash == 0 ? "/" : path.substr(0, slash);
}
}  // namespace

bool WriteFileAtomically(const std::string& path, const Producer& produce, int& errorCode,
                         std::string& error) {
    std::string temp = path + kTempSuffix;
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        errorCode = errno;
        error = "cannot create a file beside " + path + ": " + std::strerror(errno);
        return false;
    }
    struct stat old {};
    // The permission bits, setuid, setgid and sticky included, are copied from the old file; a new
    // target gets 0644.
    const mode_t mode = ::stat(path.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644;
    int failure = 0;
    if (::fchmod(fd, mode) != 0)
        failure = errno;
    const auto write = [fd, &failure](const unsigned char* data, std::size_t size) {
        while (failure == 0 && size > 0) {
            const ssize_t n = ::write(fd, data, size);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                failure = n < 0 ? errno : ENOSPC;
                break;
            }
            data += n;
            size -= std::size_t(n);
        }
        return failure == 0;
    };
    // A producer that gives up without a write error is recorded as EIO; a write error keeps its
    // own errno.
    if (failure == 0 && !produce(write) && failure == 0)
        failure = EIO;
    // Flushed before the rename, so after a crash the target never names a file whose content is
    // not yet on disk.
    if (failure == 0 && ::fsync(fd) != 0)
        failure = errno;
    if (::close(fd) != 0 && failure == 0)
        failure = errno;
    if (failure == 0 && ::rename(temp.c_str(), path.c_str()) == 0) {
        // Make the rename itself durable.
        const int dir = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            ::fsync(dir);
            ::close(dir);
        }
        return true;
    }
    // Here only rename failed, so errno is rename's.
    if (failure == 0)
        failure = errno;
    errorCode = failure;
    error = "cannot write " + path + ": " + std::strerror(failure);
    ::unlink(temp.c_str());
    return false;
}
#endif

int RemoveUnfinishedWrites(const std::string& path) {
    namespace fs = std::filesystem;
    const fs::path target(path);
    const std::string prefix = target.filename().string() + ".";
    // For "data.bin" the prefix is "data.bin." (9 characters); on POSIX 9 + 7 - 1 = 15, matching
    // "data.bin." plus mkstemp's six characters.
    const std::size_t nameLength = prefix.size() + std::strlen(kTempSuffix) - 1;
    std::error_code ec;
    int removed = 0;
    // The first error, such as an unreadable folder, ends the scan; the count so far is returned.
    for (fs::directory_iterator it(target.parent_path(), ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() != nameLength || name.compare(0, prefix.size(), prefix) != 0)
            continue;
        std::error_code typeError;
        // Folders, symbolic links and other types are skipped, so only plain files are removed.
        if (!it->is_regular_file(typeError) || it->is_symlink(typeError))
            continue;
        if (fs::remove(it->path(), typeError))
            ++removed;
    }
    return removed;
}

}  // namespace fileio
