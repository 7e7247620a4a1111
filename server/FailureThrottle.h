// Slows down guessing of station passwords: after a few failed logins from one
// address, further connections from it are refused unheard for a time that doubles with
// every failure (up to a limit). A success forgets the address.
#pragma once

#include <chrono>
#include <map>
#include <string>

namespace tarvilserver {

class FailureThrottle {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr int kFreeFailures = 3;
    static constexpr std::chrono::seconds kLongestPause{300};

    bool IsPaused(const std::string& address, Clock::time_point now) const;
    void RecordFailure(const std::string& address, Clock::time_point now);
    void RecordSuccess(const std::string& address);

private:
    struct Entry {
        int failures = 0;
        Clock::time_point pausedUntil;
        Clock::time_point last;
    };
    void Forget(Clock::time_point now);
    std::map<std::string, Entry> m_entries;
};

}  // namespace tarvilserver
