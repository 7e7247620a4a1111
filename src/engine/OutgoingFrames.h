// Messages waiting to go to the server, as whole frames in the order they were sent.
// Writing never blocks: what the connection does not take now stays queued and is
// written when the connection is ready again. Large messages are encoded (compressed)
// on a worker thread, since compressing megabytes would hold the program's thread; a
// frame still being encoded keeps the ones after it waiting.
#pragma once

#include "engine/Row.h"

#include "engine/WakingWorker.h"

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class OutgoingFrames {
public:
    // Writes bytes to the connection without waiting; returns how many it took (0 when
    // it takes nothing now), or a negative number when the connection failed.
    using Writer = std::function<long(const unsigned char* data, std::size_t count)>;

    explicit OutgoingFrames(const std::string& key);
    ~OutgoingFrames();
    OutgoingFrames(const OutgoingFrames&) = delete;
    OutgoingFrames& operator=(const OutgoingFrames&) = delete;

    // Called on the worker when a frame has been encoded; replacing it waits for a call
    // under way to return.
    void SetWake(std::function<void()> wake);

    // Queues a message. Small ones are encoded at once, larger ones on the worker, and
    // so is every one with a `complete` step, which runs on the worker first (it may
    // fill in what takes long to gather). A message that cannot be framed is dropped.
    using Completion = std::function<void(Rows& rows)>;
    void Queue(Row header, Rows rows, Completion complete = {});
    // Writes what is ready, in order, until the connection takes no more; true when
    // nothing is left.
    bool Flush(const Writer& write);
    // Drops everything (the connection was lost or made): a frame half written belongs
    // to the old stream.
    void Clear();

    bool Empty() const;
    // Bytes of encoded frames not yet written, and messages still being encoded.
    std::size_t QueuedBytes() const;

    // Messages whose values add up to more than this are encoded on the worker.
    static constexpr std::size_t kEncodeOnWorker = 64 * 1024;

private:
    struct Slot {
        bool ready = false;
        std::vector<unsigned char> frame;
        std::size_t written = 0;
    };
    struct Job {
        std::shared_ptr<Slot> slot;
        Row header;
        Rows rows;
        Completion complete;
        std::size_t estimate = 0;
    };
    void Run();
    std::vector<unsigned char> Encode(const Row& header, const Rows& rows) const;

    const std::string m_key;
    std::deque<std::shared_ptr<Slot>> m_slots;
    std::deque<Job> m_jobs;
    std::size_t m_queuedBytes = 0;
    std::size_t m_encodingBytes = 0;  // values of the messages still being encoded
    WakingWorker m_worker;  // last: stopped before the state above goes
};
