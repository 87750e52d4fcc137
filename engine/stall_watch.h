#pragma once

#include <chrono>
#include <cstdint>
#include <map>

namespace pagrove {

// Watches a transfer for a stall: nothing received for as long as the limit, counted from the
// transfer's start, so name lookup and connecting are included. The kernel's count of bytes
// received on each socket makes every byte count the moment it arrives, head and body alike;
// the transfer's own callbacks report data too.
class StallWatch {
public:
    void setLimit(std::chrono::milliseconds limit);  // zero: wait without limit
    std::chrono::milliseconds limit() const { return m_limit; }

    void opened(int socket);
    void closed(int socket);
    void start();     // a transfer begins
    void received();  // data reached the transfer

    // False while the transfer may go on waiting, true once nothing arrived for the limit.
    bool stalled();
    // How long the transfer may wait before it must ask again (never more than maxWait).
    std::chrono::milliseconds nextCheck(std::chrono::milliseconds maxWait) const;

private:
    using Clock = std::chrono::steady_clock;

    std::chrono::milliseconds m_limit{0};
    Clock::time_point m_lastArrival;
    std::map<int, std::uint64_t> m_socketBytes;  // bytes received so far, per open socket
};

}  // namespace pagrove
