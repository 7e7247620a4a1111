#include "network/DocumentWriter.h"

#include "engine/FileIo.h"
#include "engine/TextUtil.h"

#include <algorithm>
#include <vector>

namespace {
// Bytes decoded at a time: the text alone can take 60 MB.
constexpr std::size_t kPiece = 1u << 20;
}  // namespace

DocumentWriter::DocumentWriter() {
    m_worker.Start([this] { Run(); });
}

DocumentWriter::~DocumentWriter() = default;

void DocumentWriter::SetWake(std::function<void()> wake) {
    m_worker.SetWake(std::move(wake));
}

void DocumentWriter::Queue(std::string path, std::string hex) {
    {
        std::lock_guard<std::mutex> lock(m_worker.Mutex());
        m_jobs.push_back(Job{std::move(path), std::move(hex)});
        ++m_pending;
    }
    m_worker.Notify();
}

std::size_t DocumentWriter::Pending() const {
    std::lock_guard<std::mutex> lock(m_worker.Mutex());
    return m_pending;
}

bool DocumentWriter::Write(const std::string& path, const std::string& hex) {
    int code = 0;
    std::string error;
    return fileio::WriteFileAtomically(
        path,
        [&hex](const fileio::ChunkWriter& write) {
            std::vector<unsigned char> bytes(std::min(kPiece, hex.size() / 2));
            for (std::size_t at = 0; at + 1 < hex.size(); at += 2 * kPiece) {
                const std::size_t length = std::min(2 * kPiece, hex.size() / 2 * 2 - at);
                text::HexDecode(hex.data() + at, length, bytes.data());
                if (!write(bytes.data(), length / 2))
                    return false;
            }
            return true;
        },
        code, error);
}

void DocumentWriter::Run() {
    std::unique_lock<std::mutex> lock(m_worker.Mutex());
    // Each job is let go before the next is waited for.
    for (Job job; m_worker.TakeNext(lock, m_jobs, job); job = Job()) {
        lock.unlock();
        Write(job.path, job.hex);
        std::string().swap(job.hex);
        lock.lock();
        --m_pending;
        lock.unlock();
        m_worker.Wake();
        lock.lock();
    }
}
