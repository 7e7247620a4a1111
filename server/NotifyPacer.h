// When to tell the online stations of changes ("get_keys"). Each told station answers
// with a report of every key of its tables, so while the server is busy with other
// stations' messages (many connecting at once) the news waits for a pause, up to a
// limit: the stations then report once for a whole wave of changes, not once for each
// part of it.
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

    void MessageHandled(Clock::time_point now) { m_lastMessage = now; }

    // Whether to tell the stations now, given whether there is news for any of them, how
    // many stations are online and how many reports the last notice still awaits: a new
    // notice waits for those (the stations then report once for everything that came in
    // meanwhile), unless they are very late.
    bool Due(bool news, std::size_t online, std::size_t awaited, Clock::time_point now) {
        if (!news) {
            m_newsSince.reset();
            return false;
        }
        if (!m_newsSince)
            m_newsSince = now;
        const auto waited = now - *m_newsSince;
        const auto longest = kLongest + kLongerPerStation * static_cast<long long>(online);
        if (awaited > 0 && waited < 4 * longest)
            return false;
        const bool due = waited >= longest || (waited >= kInterval && now - m_lastMessage >= kPause);
        if (due)
            m_newsSince.reset();
        return due;
    }

private:
    std::optional<Clock::time_point> m_newsSince;
    Clock::time_point m_lastMessage{};
};

}  // namespace tarvilserver
