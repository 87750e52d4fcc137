/*
 * Asks the kernel about sockets by descriptor number and remembers what it learned between calls.
 * A socket enters the map in opened(), becomes connected in ready(), collects the requests using
 * it until release() drops them, and leaves in closing(), which decides which side ended it. For
 * secure sockets noteServerStates() has to run before the client starts its shutdown, because
 * closing() prefers that earlier reading. Nothing here locks, so calls must not overlap.
 */
#include "engine/net/connection_watch.h"

#include <algorithm>
#include <cerrno>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace pagrove {

namespace {

bool isConnected(int socket) {
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    return getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &length) == 0;
}

int localPortOf(int socket) {
    sockaddr_storage local{};
    socklen_t length = sizeof local;
    if (getsockname(socket, reinterpret_cast<sockaddr*>(&local), &length) != 0) return -1;
    if (local.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in*>(&local)->sin_port);
    if (local.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6*>(&local)->sin6_port);
    return -1;
}

// An orderly end (or a reset) waiting on the socket means the server has gone.
bool serverHasClosed(int socket) {
    char byte = 0;
    // MSG_PEEK leaves the byte for the connection's real reader, and MSG_DONTWAIT turns an open
    // but quiet connection into EAGAIN instead of a wait.
    const ssize_t got = recv(socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (got == 0) return true;
    return got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR;
}

// The server's FIN has arrived, whatever data is still unread before it (a TLS alert).
bool serverHasSentEnd(int socket) {
    tcp_info info{};
    socklen_t length = sizeof info;
    // A peek sees the oldest unread byte first, so a FIN queued behind data would pass for an open
    // connection; the TCP state shows it regardless.
    if (getsockopt(socket, IPPROTO_TCP, TCP_INFO, &info, &length) == 0 &&
        (info.tcpi_state == TCP_CLOSE_WAIT || info.tcpi_state == TCP_LAST_ACK || info.tcpi_state == TCP_CLOSE))
        return true;
    return serverHasClosed(socket);
}

}  // namespace

void ConnectionWatch::opened(int socket, bool secure, const void* owner) {
    Socket state;
    state.secure = secure;
    state.opener = owner;
    m_sockets[socket] = state;
}

void ConnectionWatch::noteServerStates() {
    m_serverClosed.clear();
    for (const auto& [socket, state] : m_sockets) {
        if (state.secure && state.connected) m_serverClosed[socket] = serverHasSentEnd(socket);
    }
}

ConnectionWatch::Serving ConnectionWatch::ready(const void* owner, int localPort) {
    Serving serving;
    for (auto& [socket, state] : m_sockets) {
        // An attempt still connecting stays unconnected here, so closing it later reports
        // NeverConnected.
        if (state.connected || state.opener != owner || !isConnected(socket)) continue;
        state.connected = true;
        state.localPort = localPortOf(socket);
        serving.newConnection = true;
    }
    for (auto& [socket, state] : m_sockets) {
        // Once one attempt serves the request, its other attempts are no longer credited to it
        // when they close.
        if (state.opener == owner) state.opener = nullptr;
        if (!state.connected || state.localPort != localPort) continue;
        serving.socket = socket;
        // Read before the owner is added: the first request on a connection gets true, a second
        // one joining it gets false.
        serving.alone = state.users.empty();
        if (std::find(state.users.begin(), state.users.end(), owner) == state.users.end()) state.users.push_back(owner);
    }
    return serving;
}

void ConnectionWatch::release(const void* owner) {
    for (auto& [socket, state] : m_sockets) {
        if (state.opener == owner) state.opener = nullptr;
        state.users.erase(std::remove(state.users.begin(), state.users.end(), owner), state.users.end());
    }
}

ConnectionWatch::Closing ConnectionWatch::closing(int socket, const void** owner) {
    *owner = nullptr;
    const auto found = m_sockets.find(socket);
    if (found == m_sockets.end()) return Closing::NeverConnected;
    // Copied because erase() destroys the entry, while its users and flags are still needed below.
    const Socket state = found->second;
    m_sockets.erase(found);
    *owner = !state.users.empty() ? state.users.front() : state.opener;
    const auto noted = m_serverClosed.find(socket);
    const bool wasNoted = noted != m_serverClosed.end();
    const bool notedClosed = wasNoted && noted->second;
    if (wasNoted) m_serverClosed.erase(noted);
    if (!state.connected) return Closing::NeverConnected;
    // With a noted false, a FIN that arrives only in answer to the client's shutdown still counts
    // as ByClient.
    if (state.secure)
        return (wasNoted ? notedClosed : serverHasSentEnd(socket)) ? Closing::ByServer : Closing::ByClient;
    return serverHasClosed(socket) ? Closing::ByServer : Closing::ByClient;
}

bool ConnectionWatch::anyOpen() const {
    return std::any_of(m_sockets.begin(), m_sockets.end(), [](const auto& entry) { return entry.second.connected; });
}

}  // namespace pagrove
