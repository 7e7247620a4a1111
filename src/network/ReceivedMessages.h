// The server's messages as the program handles them (see MessageSlices), a slice at a
// time on timer ticks, so that windows, timers and clicks are answered between slices.
// No message is started while one is being handled (a message box of its own runs a
// loop of events) or a message box is open.
#pragma once

#include "network/MessageSlices.h"

#include <wx/event.h>
#include <wx/timer.h>

#include <functional>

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

    // The pause after a slice: the toolkit runs its idle work and redraws only when
    // nothing else is due, so the slices must leave it room.
    static constexpr int kPauseMs = 2;
    // How often held messages, and messages waiting for a worker, look again.
    static constexpr int kHeldPollMs = 20;

private:
    void OnWorkerWake(wxThreadEvent& event);
    void OnTick(wxTimerEvent& event);
    void OfferInput();

    std::function<void()> m_inputWanted;
    MessageSlices m_slices;
    wxTimer m_timer;
    bool m_handling = false;
    bool m_inputHeld = false;
};
