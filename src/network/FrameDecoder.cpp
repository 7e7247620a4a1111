#include "network/FrameDecoder.h"

#include "engine/MessageCodec.h"
#include "engine/SyncStatements.h"

namespace {
bool CarriesRows(const Row& header) {
    const auto target = header.find("target");
    const auto table = header.find("tname");
    return target != header.end() && target->second == "set_entity" && table != header.end() &&
           syncdata::IsSyncTable(table->second);
}
}  // namespace

FrameDecoder::FrameDecoder(const std::string& key) : m_key(key) {
    m_worker.Start([this] { Run(); });
}

FrameDecoder::~FrameDecoder() = default;

void FrameDecoder::SetWake(std::function<void()> wake) {
    m_worker.SetWake(std::move(wake));
}

void FrameDecoder::Append(const unsigned char* data, std::size_t count) {
    if (data == nullptr || count == 0)
        return;
    {
        std::lock_guard<std::mutex> lock(m_worker.Mutex());
        m_input.push_back(Chunk{std::vector<unsigned char>(data, data + count), false});
        m_pendingBytes += count;
    }
    m_worker.Notify();
}

void FrameDecoder::Reset() {
    {
        std::lock_guard<std::mutex> lock(m_worker.Mutex());
        m_input.push_back(Chunk{{}, true});
    }
    m_worker.Notify();
}

bool FrameDecoder::Take(Message& message) {
    {
        std::lock_guard<std::mutex> lock(m_worker.Mutex());
        if (m_ready.empty())
            return false;
        message = std::move(m_ready.front());
        m_ready.pop_front();
    }
    m_worker.Notify();  // room for the worker again
    return true;
}

bool FrameDecoder::WantsInput() const {
    std::lock_guard<std::mutex> lock(m_worker.Mutex());
    return m_pendingBytes < kMaxPendingBytes && m_ready.size() < kMaxReadyMessages;
}

bool FrameDecoder::HasReady() const {
    std::lock_guard<std::mutex> lock(m_worker.Mutex());
    return !m_ready.empty();
}

bool FrameDecoder::Idle() const {
    std::lock_guard<std::mutex> lock(m_worker.Mutex());
    return m_input.empty() && !m_working && m_ready.empty();
}

void FrameDecoder::Run() {
    MessageCodec codec(m_key);
    // Searching is done in pieces of this many bytes, so that a stop is never kept
    // waiting by a long burst of damaged bytes.
    constexpr std::size_t kSearchBudget = 1u << 20;
    std::unique_lock<std::mutex> lock(m_worker.Mutex());
    bool decoding = false;  // the codec may hold more frames
    for (;;) {
        m_worker.Changed().wait(lock, [&] {
            return m_worker.Stopping() || (m_ready.size() < kMaxReadyMessages && (decoding || !m_input.empty()));
        });
        if (m_worker.Stopping())
            return;
        if (!decoding) {
            Chunk chunk = std::move(m_input.front());
            m_input.pop_front();
            m_working = true;
            lock.unlock();
            if (chunk.reset)
                codec.Reset();
            else
                codec.Append(chunk.bytes.data(), static_cast<long>(chunk.bytes.size()));
            lock.lock();
            m_pendingBytes -= chunk.bytes.size();
            decoding = !chunk.reset;
            if (chunk.reset)
                m_working = !m_input.empty();
            continue;
        }
        lock.unlock();
        const int format = codec.Decode(kSearchBudget);
        Message message;
        if (format > 0) {
            message.format = format;
            message.header = std::move(codec.m_inHeader);
            message.rows = std::move(codec.m_inRows);
            if (!CarriesRows(message.header))
                Rows().swap(message.rows);
        }
        lock.lock();
        if (format > 0)
            m_ready.push_back(std::move(message));
        if (format == 0) {
            decoding = false;
            m_working = !m_input.empty();
        }
        const bool wake = format > 0 || (format == 0 && m_input.empty());
        if (wake) {
            lock.unlock();
            m_worker.Wake();
            lock.lock();
        }
    }
}
