// Measures how long the program's thread keeps its event loop from answering: a timer
// that should tick every 10 ms notes the longest gap between its ticks, and a thread of
// its own posts a click to a button every 10 ms and notes the longest wait until the
// click is handled.
#pragma once

#include <wx/button.h>
#include <wx/timer.h>

#include <atomic>
#include <chrono>
#include <thread>

class ResponsivenessProbe : public wxEvtHandler {
public:
    explicit ResponsivenessProbe(wxWindow* parent);
    ~ResponsivenessProbe() override;

    void Start();
    void Stop();

    long LongestTickGapMs() const { return m_longestTickGap.load(); }
    long LongestClickWaitMs() const { return m_longestClickWait.load(); }
    long Ticks() const { return m_ticks.load(); }
    long Clicks() const { return m_clicks.load(); }

private:
    using Clock = std::chrono::steady_clock;
    void OnTick(wxTimerEvent& event);
    void OnClick(wxCommandEvent& event);

    wxButton* m_button;
    wxTimer m_timer;
    Clock::time_point m_lastTick;
    std::atomic<long> m_longestTickGap{0};
    std::atomic<long> m_longestClickWait{0};
    std::atomic<long> m_ticks{0};
    std::atomic<long> m_clicks{0};
    std::atomic<bool> m_running{false};
    std::thread m_clicker;
};
