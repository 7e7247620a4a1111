#include "network/ReceivedMessages.h"

#include "engine/CEngine.h"

ReceivedMessages::ReceivedMessages(Actions actions)
    : m_inputWanted(std::move(actions.inputWanted)),
      m_slices({std::move(actions.keysRequested), std::move(actions.stored)}) {
    m_timer.SetOwner(this);
    Bind(wxEVT_TIMER, &ReceivedMessages::OnTick, this);
    Bind(wxEVT_THREAD, &ReceivedMessages::OnWorkerWake, this);
    m_slices.SetWake([this] { wxQueueEvent(this, new wxThreadEvent()); });
}

ReceivedMessages::~ReceivedMessages() {
    m_slices.SetWake({});
    m_timer.Stop();
}

void ReceivedMessages::Append(const unsigned char* data, std::size_t count) {
    m_slices.Append(data, count);
}

void ReceivedMessages::Reset() {
    m_slices.Reset();
}

bool ReceivedMessages::WantsInput() const {
    const bool wanted = m_slices.WantsInput();
    if (!wanted)
        const_cast<ReceivedMessages*>(this)->m_inputHeld = true;
    return wanted;
}

bool ReceivedMessages::Idle() const {
    return m_slices.Idle() && !m_handling;
}

void ReceivedMessages::OfferInput() {
    if (m_inputHeld && WantsInput()) {
        m_inputHeld = false;
        if (m_inputWanted)
            m_inputWanted();
    }
}

void ReceivedMessages::OnWorkerWake(wxThreadEvent&) {
    if (!m_timer.IsRunning())
        m_timer.StartOnce(kPauseMs);
    OfferInput();
}

void ReceivedMessages::OnTick(wxTimerEvent&) {
    // A message box opened while a message is handled runs its own event loop: the
    // next message waits until the box is closed and the handler has returned.
    if (m_handling || CEngine::Get().MessageBoxesShown() > 0) {
        m_timer.StartOnce(kHeldPollMs);
        return;
    }
    m_handling = true;
    const bool more = m_slices.RunSlice();
    m_handling = false;
    if (m_slices.HasWork())
        m_timer.StartOnce(more ? kPauseMs : kHeldPollMs);
    OfferInput();
}
