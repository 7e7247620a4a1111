// Measures how long the program's thread keeps its event loop from answering: a timer
// that should tick every 10 ms notes the longest gap between its ticks, and a thread of
// its own posts a click to a button every 10 ms and notes the longest wait until the
// click is handled.
//
// On a busy machine the thread also waits for a processor, which no code of the program
// can shorten. Where the system tells how long the thread has waited for one (Linux:
// /proc/self/task/<id>/schedstat), that time is taken off each gap and wait: what is
// left is the time the thread was held by the program itself (running, or blocked on
// its own file and lock waits).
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

    // As measured by the clock.
    long LongestTickGapMs() const { return m_longestTickGap.load(); }
    long LongestClickWaitMs() const { return m_longestClickWait.load(); }
    // The same without the time the thread waited for a processor.
    long LongestHeldTickGapMs() const { return m_longestHeldTickGap.load(); }
    long LongestHeldClickWaitMs() const { return m_longestHeldClickWait.load(); }
    // True when the processor waits could be measured (else the held times are the
    // clock's).
    bool SeesProcessorWaits() const { return m_seesWaits; }
    long Ticks() const { return m_ticks.load(); }
    long Clicks() const { return m_clicks.load(); }

private:
    using Clock = std::chrono::steady_clock;
    void OnTick(wxTimerEvent& event);
    void OnClick(wxCommandEvent& event);
    // Microseconds the program's thread has waited for a processor so far; 0 when not
    // known.
    long long ProcessorWaitUs() const;

    wxButton* m_button;
    wxTimer m_timer;
    long m_threadId = 0;
    bool m_seesWaits = false;
    Clock::time_point m_started;
    long long m_startWait = 0;
    Clock::time_point m_lastTick;
    long long m_lastTickWait = 0;
    std::atomic<long> m_longestTickGap{0};
    std::atomic<long> m_longestClickWait{0};
    std::atomic<long> m_longestHeldTickGap{0};
    std::atomic<long> m_longestHeldClickWait{0};
    std::atomic<long> m_ticks{0};
    std::atomic<long> m_clicks{0};
    std::atomic<bool> m_running{false};
    std::thread m_clicker;
};
