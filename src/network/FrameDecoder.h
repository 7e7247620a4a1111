// Takes the messages out of the received bytes on a worker thread of its own. Searching
// for frames, checking, inflating and parsing them costs time in proportion to the
// bytes, and one frame of 100 MiB or a burst of damaged bytes must never hold the
// program's thread: the owner appends bytes and takes whole messages, in the order of
// their frames. Only "set_entity" carries a table the station uses: the table of any
// other message is let go on the worker (freeing a large one takes time too).
#pragma once

#include "engine/Row.h"

#include "engine/WakingWorker.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

class FrameDecoder {
public:
    struct Message {
        int format = 0;
        Row header;
        Rows rows;
    };

    // `key` is the codec key text. `wake` is called on the worker whenever a message is
    // ready or all appended bytes have been searched (see SetWake).
    explicit FrameDecoder(const std::string& key);
    ~FrameDecoder();
    FrameDecoder(const FrameDecoder&) = delete;
    FrameDecoder& operator=(const FrameDecoder&) = delete;

    // Called on the worker; replacing it waits for a call under way to return, so that
    // after SetWake({}) it is never called again.
    void SetWake(std::function<void()> wake);

    void Append(const unsigned char* data, std::size_t count);
    // Bytes appended so far that do not complete a frame are dropped (the connection was
    // lost or made); frames already whole in them still come out.
    void Reset();
    // Takes the next message; false when none is ready.
    bool Take(Message& message);

    // True while the messages and bytes waiting are few enough to read more.
    bool WantsInput() const;
    bool HasReady() const;
    // True when nothing is waiting: every appended byte searched, no message ready.
    bool Idle() const;

    // At most this many decoded messages wait; the worker pauses beyond.
    static constexpr std::size_t kMaxReadyMessages = 16;
    // Reading stops while this many received bytes wait to be searched.
    static constexpr std::size_t kMaxPendingBytes = 16u << 20;

private:
    struct Chunk {
        std::vector<unsigned char> bytes;
        bool reset = false;
    };
    void Run();

    const std::string m_key;
    std::deque<Chunk> m_input;
    std::size_t m_pendingBytes = 0;
    bool m_working = false;
    std::deque<Message> m_ready;
    WakingWorker m_worker;  // last: stopped before the state above goes
};
