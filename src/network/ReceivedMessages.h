// The server's messages as the program handles them: decoded on a worker thread (see
// FrameDecoder), then handled on the program's thread one at a time, in order, in
// slices of a few milliseconds on timer ticks, so that windows, timers and clicks are
// answered between slices. A "set_entity" runs to completion (in as many slices as it
// needs) before the next message starts, and no message is started while one is being
// handled (a message box of its own runs a loop of events) or a message box is open.
#pragma once

#include "network/FrameDecoder.h"

#include <wx/event.h>
#include <wx/timer.h>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace synchandlers {
class SetEntityStore;
}

class ReceivedMessages : public wxEvtHandler {
public:
    struct Actions {
        std::function<void()> keysRequested;  // "get_keys" arrived
        std::function<void()> stored;         // a "set_entity" has been stored
        std::function<void()> inputWanted;    // reading may go on (see WantsInput)
    };

    explicit ReceivedMessages(Actions actions);
    ~ReceivedMessages() override;

    // Received bytes, and the end of a stream (a connection lost or made).
    void Append(const unsigned char* data, std::size_t count);
    void Reset();
    // False while enough is waiting (received, decoded or still to be sent): the caller
    // then stops reading until `inputWanted` is called, so that a flooding peer is held
    // back by the connection itself instead of by the program's memory.
    bool WantsInput() const;
    // True when every received byte has been decoded and every message handled.
    bool Idle() const;

    // Longest piece of handling between two turns of the event loop, and the pause
    // after it: the toolkit runs its idle work and redraws only when nothing else is
    // due, so the slices must leave it room.
    static constexpr std::chrono::milliseconds kSlice{8};
    static constexpr int kPauseMs = 2;
    // How often held messages look again whether they may go on.
    static constexpr int kHeldPollMs = 20;
    // Messages wait while this many bytes wait to be sent.
    static constexpr std::size_t kMaxOutgoingBytes = 64u << 20;

private:
    void OnDecoderWake(wxThreadEvent& event);
    void OnTick(wxTimerEvent& event);
    struct Slice {
        std::chrono::steady_clock::time_point end;
        bool storing = false;  // the transaction of the slice is open
        std::vector<std::unique_ptr<synchandlers::SetEntityStore>> finished;
    };
    // Handles the next message (or the next piece of the one under way); false when
    // there is nothing to do now.
    bool Step(Slice& slice);
    void Dispatch(FrameDecoder::Message& message);
    bool OutgoingFull() const;

    Actions m_actions;
    FrameDecoder m_decoder;
    wxTimer m_timer;
    std::unique_ptr<synchandlers::SetEntityStore> m_store;
    bool m_handling = false;
    bool m_inputHeld = false;
};
