/*
 * Judges whether a transfer has stalled or is trickling. New bytes come from the kernel's
 * per-socket counters, or from received() while no socket is tracked. start() sets the baselines,
 * and each check() adds what is new to a sliding window as long as the limit before it stores a
 * verdict.
 */
#include "engine/net/stall_watch.h"

#include <algorithm>
#include <cstddef>
#include <utility>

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
    // A kernel may fill in a shorter structure that ends before this field; the zero left there
    // would pass for a real count.
    if (length < offsetof(tcp_info, tcpi_bytes_received) + sizeof info.tcpi_bytes_received) return false;
    *count = info.tcpi_bytes_received;
    return true;
}

}  // namespace

void StallWatch::setLimit(std::chrono::milliseconds limit) { m_limit = std::max(limit, std::chrono::milliseconds(0)); }

// A baseline of zero makes bytes that arrive before the first check count too, unlike track(),
// which starts from the current total.
void StallWatch::opened(int socket) { m_socketBytes[socket] = 0; }

void StallWatch::track(int socket) {
    std::uint64_t count = 0;
    bytesReceived(socket, &count);
    m_socketBytes[socket] = count;
}

void StallWatch::closed(int socket) { m_socketBytes.erase(socket); }

void StallWatch::start() {
    m_start = m_lastArrival = Clock::now();
    m_recent.clear();
    m_recentBytes = 0;
    m_reported = 0;
    m_verdict = Verdict::Waiting;
    // Bytes from before this moment must not count as progress of the new transfer.
    for (auto& [socket, bytes] : m_socketBytes) bytesReceived(socket, &bytes);
}

void StallWatch::received(std::uint64_t bytes) {
    m_lastArrival = Clock::now();
    // With a tracked socket the kernel's count already covers these bytes, and adding them would
    // count them twice.
    if (m_socketBytes.empty()) m_reported += bytes;
}

StallWatch::Verdict StallWatch::check() {
    m_verdict = judge();
    return m_verdict;
}

StallWatch::Verdict StallWatch::judge() {
    if (m_limit.count() == 0) return Verdict::Waiting;
    const Clock::time_point now = Clock::now();
    std::uint64_t arrived = 0;
    for (auto& [socket, bytes] : m_socketBytes) {
        std::uint64_t count = 0;
        if (bytesReceived(socket, &count) && count > bytes) arrived += count - bytes;
        // When the query fails, count is 0 and the old baseline stays, so earlier bytes are not
        // counted again at the next check.
        bytes = std::max(bytes, count);
    }
    arrived += std::exchange(m_reported, 0);
    if (arrived > 0) {
        m_lastArrival = now;
        m_recent.push_back({now, arrived});
        m_recentBytes += arrived;
    }
    while (!m_recent.empty() && now - m_recent.front().at > m_limit) {
        m_recentBytes -= m_recent.front().bytes;
        m_recent.pop_front();
    }
    if (now - m_lastArrival >= m_limit) return Verdict::Stalled;
    const auto seconds = std::chrono::duration<double>(m_limit).count();
    // With a limit of 30 s the window must hold 300 bytes; 299 is a trickle. The test waits until
    // one full limit has passed since the start, as a shorter time has not filled the window.
    if (now - m_start >= m_limit && double(m_recentBytes) < double(kMinBytesPerSecond) * seconds)
        return Verdict::Trickling;
    return Verdict::Waiting;
}

std::chrono::milliseconds StallWatch::nextCheck(std::chrono::milliseconds maxWait) const {
    if (m_limit.count() == 0) return maxWait;
    // Rounding down could wake the loop just before the limit is reached.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(m_lastArrival + m_limit - Clock::now());
    // The clamp needs maxWait to be at least 1 ms.
    return std::clamp(left, std::chrono::milliseconds(1), maxWait);
}

}  // namespace pagrove
