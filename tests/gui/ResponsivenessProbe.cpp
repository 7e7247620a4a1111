#include "ResponsivenessProbe.h"

namespace {
long Millis(std::chrono::steady_clock::duration duration) {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(duration).count());
}
}  // namespace

ResponsivenessProbe::ResponsivenessProbe(wxWindow* parent)
    : m_button(new wxButton(parent, wxID_ANY, "probe")) {
    m_timer.SetOwner(this);
    Bind(wxEVT_TIMER, &ResponsivenessProbe::OnTick, this);
    m_button->Bind(wxEVT_BUTTON, &ResponsivenessProbe::OnClick, this);
}

ResponsivenessProbe::~ResponsivenessProbe() {
    Stop();
    m_button->Destroy();
}

void ResponsivenessProbe::Start() {
    m_lastTick = Clock::now();
    m_timer.Start(10);
    m_running = true;
    wxButton* button = m_button;
    m_clicker = std::thread([this, button] {
        while (m_running) {
            auto* click = new wxCommandEvent(wxEVT_BUTTON, button->GetId());
            click->SetEventObject(button);
            // The moment of posting travels with the click.
            click->SetExtraLong(static_cast<long>(Millis(Clock::now().time_since_epoch())));
            wxQueueEvent(button, click);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
}

void ResponsivenessProbe::Stop() {
    m_timer.Stop();
    m_running = false;
    if (m_clicker.joinable())
        m_clicker.join();
}

void ResponsivenessProbe::OnTick(wxTimerEvent&) {
    const Clock::time_point now = Clock::now();
    const long gap = Millis(now - m_lastTick);
    m_lastTick = now;
    ++m_ticks;
    if (gap > m_longestTickGap)
        m_longestTickGap = gap;
}

void ResponsivenessProbe::OnClick(wxCommandEvent& event) {
    if (!m_running)
        return;
    const long wait = Millis(Clock::now().time_since_epoch()) - event.GetExtraLong();
    ++m_clicks;
    if (wait > m_longestClickWait)
        m_longestClickWait = wait;
}
