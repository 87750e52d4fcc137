#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>

namespace pagrove {

// Watches a transfer for a stall: nothing received for as long as the limit, or a trickle:
// fewer than kMinBytesPerSecond on average over the last limit's length of time. Both are
// counted from the transfer's start, so name lookup and connecting are included. One watch
// belongs to one transfer. On a connection that the transfer has to itself, the kernel's count
// of bytes received on its socket makes every byte count the moment it arrives, head and body
// alike; on one it shares with other transfers (HTTP/2 streams) only what its own callbacks
// report counts.
class StallWatch {
public:
    enum class Verdict { Waiting, Stalled, Trickling };
    static constexpr std::uint64_t kMinBytesPerSecond = 10;

    void setLimit(std::chrono::milliseconds limit);  // zero: wait without limit
    std::chrono::milliseconds limit() const { return m_limit; }

    void opened(int socket);             // a new socket of this transfer: every byte on it counts
    void track(int socket);              // an open socket now this transfer's alone: its bytes from now on
    void closed(int socket);             // or no longer this transfer's alone
    void start();                        // a transfer begins
    void received(std::uint64_t bytes);  // data reached the transfer

    // Waiting while the transfer may go on, else why it is to be given up.
    Verdict check();
    Verdict verdict() const { return m_verdict; }  // the latest check's, Waiting after start()
    // How long the transfer may wait before it must ask again (never more than maxWait).
    std::chrono::milliseconds nextCheck(std::chrono::milliseconds maxWait) const;

private:
    using Clock = std::chrono::steady_clock;
    struct Arrival {
        Clock::time_point at;
        std::uint64_t bytes;
    };

    Verdict judge();

    std::chrono::milliseconds m_limit{0};
    Clock::time_point m_start;
    Clock::time_point m_lastArrival;
    std::map<int, std::uint64_t> m_socketBytes;  // bytes received so far, per open socket
    std::deque<Arrival> m_recent;                // what arrived within the last limit
    std::uint64_t m_recentBytes = 0;
    std::uint64_t m_reported = 0;  // by the callbacks since the last check, when no socket counts
    Verdict m_verdict = Verdict::Waiting;
};

}  // namespace pagrove
