/*
 * Keeps a record for each address: its count of failed logins, the time of the last failure and
 * the time its pause ends. RecordFailure raises the count and sets a pause once the count passes
 * kFreeFailures. IsPaused compares the given time with that end, and RecordSuccess drops the
 * address. The table is pruned only when it has reached kMostAddresses entries.
 */
#include "FailureThrottle.h"

#include <algorithm>

namespace tarvilserver {

namespace {
// Addresses quiet for this long start afresh; the table is also kept small.
constexpr std::chrono::hours kMemory{1};
constexpr std::size_t kMostAddresses = 100000;
}  // namespace

bool FailureThrottle::IsPaused(const std::string& address, Clock::time_point now) const {
    const auto found = m_entries.find(address);
    return found != m_entries.end() && now < found->second.pausedUntil;
}

void FailureThrottle::RecordFailure(const std::string& address, Clock::time_point now) {
    if (m_entries.size() >= kMostAddresses)
        Forget(now);
    Entry& entry = m_entries[address];
    // A run of failures that ended more than kMemory ago starts again from zero.
    if (entry.failures > 0 && now - entry.last > kMemory)
        entry.failures = 0;
    ++entry.failures;
    entry.last = now;
    if (entry.failures > kFreeFailures) {
        // Example: the 4th failure gives 2^0 = 1 s and the 6th gives 4 s. kLongestPause (300 s)
        // caps the pause from the 13th failure on, where 2^9 = 512 s.
        const int doublings = std::min(entry.failures - kFreeFailures - 1, 16);
        const auto pause = std::min<std::chrono::seconds>(std::chrono::seconds(1LL << doublings),
                                                          kLongestPause);
        entry.pausedUntil = now + pause;
    }
}

void FailureThrottle::RecordSuccess(const std::string& address) {
    m_entries.erase(address);
}

void FailureThrottle::Forget(Clock::time_point now) {
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        // Paused entries are kept even when old, so pruning never lifts a pause early.
        if (now - it->second.last > kMemory && now >= it->second.pausedUntil)
            it = m_entries.erase(it);
        else
            ++it;
    }
    if (m_entries.size() >= kMostAddresses)
        m_entries.clear();
}

}  // namespace tarvilserver
