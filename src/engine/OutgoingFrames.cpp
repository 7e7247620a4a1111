/*
 * Keeps outgoing messages as a queue of slots, one per message, in the order Queue was called.
 * Small messages are encoded on the caller's thread; the rest become jobs that Run encodes on the
 * worker before marking their slot ready. Flush writes only from the front, so a slot still
 * encoding holds back those after it. All shared state is guarded by the worker's mutex, which
 * Flush and Run release while writing or encoding; Clear may run in those gaps, so both check
 * afterwards that their slot is still queued.
 */
#include "engine/OutgoingFrames.h"

#include "engine/MessageCodec.h"

#include <algorithm>

namespace {
// Counts the whole header, then stops after the first row that takes the sum past `enough`. For
// example, with enough 10 and rows of 8 bytes each, it returns 16 after the second row.
std::size_t ValueBytes(const Row& header, const Rows& rows, std::size_t enough) {
    std::size_t total = 0;
    for (const auto& field : header)
        total += field.first.size() + field.second.size();
    for (const Row& row : rows) {
        for (const auto& field : row)
            total += field.first.size() + field.second.size();
        if (total > enough)
            break;
    }
    return total;
}
}  // namespace

OutgoingFrames::OutgoingFrames(const std::string& key) : m_key(key) {
    m_worker.Start([this] { Run(); });
}

OutgoingFrames::~OutgoingFrames() = default;

void OutgoingFrames::SetWake(std::function<void()> wake) {
    m_worker.SetWake(std::move(wake));
}

std::vector<unsigned char> OutgoingFrames::Encode(const Row& header, const Rows& rows) const {
    // A codec of the caller's own: the worker and the program's thread never share one.
    return MessageCodec(m_key).Encode(header, rows);
}

void OutgoingFrames::Queue(Row header, Rows rows, Completion complete) {
    auto slot = std::make_shared<Slot>();
    if (!complete && ValueBytes(header, rows, kEncodeOnWorker) <= kEncodeOnWorker) {
        slot->frame = Encode(header, rows);
        slot->ready = true;
        // A message that cannot be framed gets no slot.
        if (slot->frame.empty())
            return;
        std::lock_guard<std::mutex> lock(m_worker.Mutex());
        m_queuedBytes += slot->frame.size();
        m_slots.push_back(std::move(slot));
        return;
    }
    {
        // The size of what is being encoded is counted by the worker: adding up a large
        // message would hold the caller's thread.
        std::lock_guard<std::mutex> lock(m_worker.Mutex());
        // The slot is queued now, unready, so later messages wait behind it in Flush.
        m_slots.push_back(slot);
        m_jobs.push_back(Job{slot, std::move(header), std::move(rows), std::move(complete), 0});
    }
    m_worker.Notify();
}

bool OutgoingFrames::Flush(const Writer& write) {
    std::unique_lock<std::mutex> lock(m_worker.Mutex());
    while (!m_slots.empty()) {
        const std::shared_ptr<Slot> slot = m_slots.front();
        if (!slot->ready)
            return false;
        if (slot->frame.empty()) {  // a message that could not be framed
            m_slots.pop_front();
            continue;
        }
        const unsigned char* data = slot->frame.data() + slot->written;
        const std::size_t left = slot->frame.size() - slot->written;
        lock.unlock();
        const long taken = write(data, left);
        lock.lock();
        // If Clear ran during the write, the bytes just taken no longer count. The result is true
        // only if nothing was queued since.
        if (m_slots.empty() || m_slots.front() != slot)
            return m_slots.empty();  // cleared meanwhile
        if (taken <= 0)
            return false;
        slot->written += static_cast<std::size_t>(taken);
        m_queuedBytes -= static_cast<std::size_t>(taken);
        if (slot->written == slot->frame.size())
            m_slots.pop_front();
    }
    return true;
}

void OutgoingFrames::Clear() {
    std::lock_guard<std::mutex> lock(m_worker.Mutex());
    m_slots.clear();
    m_jobs.clear();
    m_queuedBytes = 0;
    m_encodingBytes = 0;
}

bool OutgoingFrames::Empty() const {
    std::lock_guard<std::mutex> lock(m_worker.Mutex());
    return m_slots.empty();
}

std::size_t OutgoingFrames::QueuedBytes() const {
    std::lock_guard<std::mutex> lock(m_worker.Mutex());
    return m_queuedBytes + m_encodingBytes;
}

void OutgoingFrames::Run() {
    std::unique_lock<std::mutex> lock(m_worker.Mutex());
    // Each job is let go before the next is waited for.
    for (Job job; m_worker.TakeNext(lock, m_jobs, job); job = Job()) {
        lock.unlock();
        // The estimate is taken before the completion step, so rows that step adds are not
        // counted.
        job.estimate = ValueBytes(job.header, job.rows, static_cast<std::size_t>(-1));
        lock.lock();
        m_encodingBytes += job.estimate;
        lock.unlock();
        if (job.complete)
            job.complete(job.rows);
        std::vector<unsigned char> frame = Encode(job.header, job.rows);
        Row().swap(job.header);
        Rows().swap(job.rows);
        lock.lock();
        // Clear zeroes m_encodingBytes, so the min keeps this subtraction from wrapping below
        // zero.
        m_encodingBytes -= std::min(m_encodingBytes, job.estimate);
        // A slot dropped by Clear meanwhile is no longer queued: its frame is let go.
        bool queued = false;
        for (const auto& slot : m_slots)
            queued = queued || slot == job.slot;
        if (!queued)
            continue;
        m_queuedBytes += frame.size();
        job.slot->frame = std::move(frame);
        job.slot->ready = true;
        lock.unlock();
        // Wake is called without the lock held, so the callback may call members that take this
        // mutex.
        m_worker.Wake();
        lock.lock();
    }
}
