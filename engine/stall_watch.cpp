/*
 * Tells when a transfer has received nothing for the set limit. start() marks the time and records
 * each open socket's byte count; stalled() compares fresh kernel counts with the recorded ones and
 * moves the mark when one differs. nextCheck() turns the same mark into a waiting time.
 */
#include "engine/stall_watch.h"

#include <algorithm>
#include <cstddef>

#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace pagrove {

namespace {

// Bytes the kernel has received on a TCP socket; nothing when it cannot tell.
bool bytesReceived(int socket, std::uint64_t* count) {
    tcp_info info{};
    socklen_t length = sizeof info;
    if (getsockopt(socket, IPPROTO_TCP, TCP_INFO, &info, &length) != 0) return false;
    // A kernel whose tcp_info ends before this field fills in less; the zero left there must not
    // pass for a count.
    if (length < offsetof(tcp_info, tcpi_bytes_received) + sizeof info.tcpi_bytes_received) return false;
    *count = info.tcpi_bytes_received;
    return true;
}

}  // namespace

void StallWatch::setLimit(std::chrono::milliseconds limit) { m_limit = std::max(limit, std::chrono::milliseconds(0)); }

void StallWatch::opened(int socket) { m_socketBytes[socket] = 0; }

void StallWatch::closed(int socket) { m_socketBytes.erase(socket); }

void StallWatch::start() {
    m_lastArrival = Clock::now();
    // Bytes a reused socket received for an earlier transfer must not count as an arrival in this
    // one.
    for (auto& [socket, bytes] : m_socketBytes) bytesReceived(socket, &bytes);
}

void StallWatch::received() { m_lastArrival = Clock::now(); }

bool StallWatch::stalled() {
    if (m_limit.count() == 0) return false;
    for (auto& [socket, bytes] : m_socketBytes) {
        std::uint64_t now = 0;
        if (bytesReceived(socket, &now) && now != bytes) {
            bytes = now;
            received();
        }
    }
    return Clock::now() - m_lastArrival >= m_limit;
}

std::chrono::milliseconds StallWatch::nextCheck(std::chrono::milliseconds maxWait) const {
    if (m_limit.count() == 0) return maxWait;
    // Rounded up, so 2.3 ms left waits 3 ms and does not wake just short of the limit. A limit
    // already passed gives 1 ms. maxWait must be at least 1 ms, as std::clamp needs ordered
    // bounds.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(m_lastArrival + m_limit - Clock::now());
    return std::clamp(left, std::chrono::milliseconds(1), maxWait);
}

}  // namespace pagrove
