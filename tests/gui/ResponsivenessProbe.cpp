/*
 * Measures how quickly the event loop answers. A 10 ms wxTimer and a background thread that posts
 * a button click every 10 ms each record their longest delay in milliseconds, once as clock time
 * and once with the measured thread's processor wait taken off. The constructor records its own
 * thread's id, so ProcessorWaitUs reads that thread's counters even when the clicker thread calls
 * it. Each posted click carries its post time and the wait so far, so OnClick can work out the
 * delay on the handling thread. Stop, which the destructor also calls, joins the clicker before
 * the button is destroyed.
 */
#include "ResponsivenessProbe.h"

#include <cstdio>

#ifdef __linux__
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace {
long long Micros(std::chrono::steady_clock::duration duration) {
    return std::chrono::duration_cast<std::chrono::microseconds>(duration).count();
}

// Truncates to whole milliseconds, so 1999 us counts as 1 ms; a negative value never beats the
// starting 0.
void NoteLongest(std::atomic<long>& longest, long long us) {
    const long ms = static_cast<long>(us / 1000);
    if (ms > longest)
        longest = ms;
}
}  // namespace

ResponsivenessProbe::ResponsivenessProbe(wxWindow* parent)
    : m_button(new wxButton(parent, wxID_ANY, "probe")) {
    m_timer.SetOwner(this);
    Bind(wxEVT_TIMER, &ResponsivenessProbe::OnTick, this);
    m_button->Bind(wxEVT_BUTTON, &ResponsivenessProbe::OnClick, this);
#ifdef __linux__
    m_threadId = static_cast<long>(::syscall(SYS_gettid));
#endif
    // A thread whose wait count still reads 0 is treated the same as an unreadable file, so waits
    // count as seen only once some have been recorded.
    m_seesWaits = m_threadId != 0 && ProcessorWaitUs() > 0;
}

ResponsivenessProbe::~ResponsivenessProbe() {
    Stop();
    m_button->Destroy();
}

long long ResponsivenessProbe::ProcessorWaitUs() const {
#ifdef __linux__
    // Fields: time on a processor, time waiting for one (both ns), slices run.
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/task/%ld/schedstat", m_threadId);
    std::FILE* file = std::fopen(path, "r");
    if (file == nullptr)
        return 0;
    unsigned long long running = 0, waiting = 0;
    const int read = std::fscanf(file, "%llu %llu", &running, &waiting);
    std::fclose(file);
    // The file gives nanoseconds, which are divided down to microseconds; a failed open or parse
    // returns 0, and the held times then equal the clock's.
    return read == 2 ? static_cast<long long>(waiting / 1000) : 0;
#else
    return 0;
#endif
}

void ResponsivenessProbe::Start() {
    // Both baselines are set before the timer starts, so the first gap and every click time are
    // measured from Start.
    m_started = m_lastTick = Clock::now();
    m_startWait = m_lastTickWait = ProcessorWaitUs();
    m_timer.Start(10);
    m_running = true;
    wxButton* button = m_button;
    m_clicker = std::thread([this, button] {
        while (m_running) {
            auto* click = new wxCommandEvent(wxEVT_BUTTON, button->GetId());
            click->SetEventObject(button);
            // When it was posted and how long the program's thread had waited for a
            // processor by then, both in microseconds since the start.
            click->SetExtraLong(static_cast<long>(Micros(Clock::now() - m_started)));
            click->SetInt(static_cast<int>(ProcessorWaitUs() - m_startWait));
            wxQueueEvent(button, click);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
}

void ResponsivenessProbe::Stop() {
    m_timer.Stop();
    // Clearing the flag lets the clicker loop end after at most one 10 ms sleep; the join waits
    // for it.
    m_running = false;
    if (m_clicker.joinable())
        m_clicker.join();
}

void ResponsivenessProbe::OnTick(wxTimerEvent&) {
    const Clock::time_point now = Clock::now();
    const long long wait = ProcessorWaitUs();
    const long long gap = Micros(now - m_lastTick);
    NoteLongest(m_longestTickGap, gap);
    // Example: a 30000 us gap during which the wait grew by 25000 us leaves 5000 us held, noted as
    // 5 ms.
    NoteLongest(m_longestHeldTickGap, gap - (wait - m_lastTickWait));
    m_lastTick = now;
    m_lastTickWait = wait;
    ++m_ticks;
}

void ResponsivenessProbe::OnClick(wxCommandEvent& event) {
    // Clicks still queued after Stop are dropped, so they do not inflate the maxima.
    if (!m_running)
        return;
    const long long wait = Micros(Clock::now() - m_started) - event.GetExtraLong();
    // This is the processor wait that accrued between posting the click and handling it, and it is
    // taken off the delay below.
    const long long processorWait = ProcessorWaitUs() - m_startWait - event.GetInt();
    NoteLongest(m_longestClickWait, wait);
    NoteLongest(m_longestHeldClickWait, wait - processorWait);
    ++m_clicks;
}
