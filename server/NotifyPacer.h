// When to tell the online stations of changes (push them, or "get_keys"). Each told
// station answers with a report of every key of its tables, so the news waits until the
// stations' own exchanges are through, up to a limit: while stations that have just
// connected are still to report or to hand over the rows asked of them (their changes
// would make a second wave), while stations told before have not reported yet, and while
// the stations' messages keep the server busy. The stations then report once for a whole
// wave of changes, not once for each part of it.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>

namespace tarvilserver {

class NotifyPacer {
public:
    using Clock = std::chrono::steady_clock;
    // Shortest wait after the first unannounced change, and the pause in the stations'
    // messages that ends it; the longest wait while messages keep coming, which grows
    // with the stations online (each report costs the server a few milliseconds, and
    // telling them again before their last reports are through only adds reports).
    static constexpr std::chrono::milliseconds kInterval{300};
    static constexpr std::chrono::milliseconds kPause{150};
    static constexpr std::chrono::milliseconds kLongest{2000};
    static constexpr std::chrono::milliseconds kLongerPerStation{5};
    // How much longer than kLongest (and its share per station) the news may wait for
    // reports and answers still to come.
    static constexpr int kWaitingFactor = 4;

    void MessageHandled(Clock::time_point now) { m_lastMessage = now; }

    // Whether to tell the stations now, given whether there is news for any of them, how
    // many stations are online, how many reports the last notice still awaits, and how
    // many stations have yet to report for the first time since they connected or to
    // answer what they were asked for (`unsettled`). Awaited reports are waited for, and
    // unsettled stations while messages keep coming (on a quiet server a station that
    // sends nothing holds up nobody), both up to kWaitingFactor times the longest wait.
    bool Due(bool news, std::size_t online, std::size_t awaited, std::size_t unsettled, Clock::time_point now) {
        if (!news) {
            m_newsSince.reset();
            return false;
        }
        if (!m_newsSince)
            m_newsSince = now;
        const auto waited = now - *m_newsSince;
        const auto longest = kLongest + kLongerPerStation * static_cast<long long>(online);
        const bool busy = now - m_lastMessage < kPause;
        if ((awaited > 0 || (unsettled > 0 && busy)) && waited < kWaitingFactor * longest)
            return false;
        const bool due = waited >= longest || (waited >= kInterval && !busy);
        if (due) {
            m_lastWait = std::chrono::duration_cast<std::chrono::milliseconds>(waited);
            m_newsSince.reset();
        }
        return due;
    }

    // How long the news had waited when Due last said it was time (for the log).
    std::chrono::milliseconds LastWait() const { return m_lastWait; }

private:
    std::optional<Clock::time_point> m_newsSince;
    Clock::time_point m_lastMessage{};
    std::chrono::milliseconds m_lastWait{0};
};

}  // namespace tarvilserver
