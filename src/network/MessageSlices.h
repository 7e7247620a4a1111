// The handling of the server's messages, free of windows: bytes go to the decoder's
// worker, and the messages it takes out are handled one at a time, in order, a slice
// of a few milliseconds per call of RunSlice (the caller lets its event loop run
// between calls). A message is done before the next one starts: a "set_entity" once
// its rows are stored and its documents written, a "get_entity" once its rows are
// gathered and its answer queued.
#pragma once

#include "network/DocumentWriter.h"
#include "network/FrameDecoder.h"

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace synchandlers {
class EntityAnswer;
class SetEntityStore;
}  // namespace synchandlers

class MessageSlices {
public:
    struct Actions {
        std::function<void()> keysRequested;  // "get_keys" arrived
        std::function<void()> stored;         // a "set_entity" has been stored
    };

    explicit MessageSlices(Actions actions);
    ~MessageSlices();
    MessageSlices(const MessageSlices&) = delete;
    MessageSlices& operator=(const MessageSlices&) = delete;

    // Called on a worker whenever a decoded message or a written document is ready.
    void SetWake(const std::function<void()>& wake);

    void Append(const unsigned char* data, std::size_t count);
    void Reset();
    // False while enough is waiting (received, decoded or still to be sent).
    bool WantsInput() const;
    // True when every received byte has been decoded and every message handled.
    bool Idle() const;
    // True while a message is under way or ready to start.
    bool HasWork() const;

    // Handles messages for about one slice, the commit of its rows included; true when
    // there is more to do at once, false when what is left waits for a worker.
    bool RunSlice();

    // Longest piece of handling in one call.
    static constexpr std::chrono::milliseconds kSlice{8};
    // Rows get at least this much of a slice, however long commits take.
    static constexpr std::chrono::milliseconds kMinRows{1};
    // Messages wait while this many bytes wait to be sent.
    static constexpr std::size_t kMaxOutgoingBytes = 64u << 20;

private:
    using Clock = std::chrono::steady_clock;
    struct Slice {
        Clock::time_point end;
        bool storing = false;  // the transaction of the slice is open
        std::vector<std::unique_ptr<synchandlers::SetEntityStore>> finished;
    };
    // Handles the next message (or the next piece of the one under way); false when
    // there is nothing to do now.
    bool Step(Slice& slice);
    void Dispatch(FrameDecoder::Message& message);
    void SendAnswer();
    bool OutgoingFull() const;

    Actions m_actions;
    FrameDecoder m_decoder;
    DocumentWriter m_writer;
    std::unique_ptr<synchandlers::SetEntityStore> m_store;
    std::unique_ptr<synchandlers::EntityAnswer> m_answer;
    // How long committing a slice takes lately; the rows of a slice get the rest.
    Clock::duration m_commitEstimate{};
};
