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

// An orderly end (or a reset) waiting on the socket means the server has gone.
bool serverHasClosed(int socket) {
    char byte = 0;
    const ssize_t got = recv(socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (got == 0) return true;
    return got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR;
}

// The server's FIN has arrived, whatever data is still unread before it (a TLS alert).
bool serverHasSentEnd(int socket) {
    tcp_info info{};
    socklen_t length = sizeof info;
    if (getsockopt(socket, IPPROTO_TCP, TCP_INFO, &info, &length) == 0 &&
        (info.tcpi_state == TCP_CLOSE_WAIT || info.tcpi_state == TCP_LAST_ACK || info.tcpi_state == TCP_CLOSE))
        return true;
    return serverHasClosed(socket);
}

}  // namespace

void ConnectionWatch::opened(int socket, bool secure) {
    m_pending.push_back(socket);
    if (secure) m_secure.insert(socket);
}

void ConnectionWatch::noteServerStates() {
    m_serverClosed.clear();
    for (const int socket : m_connected) {
        if (m_secure.count(socket)) m_serverClosed[socket] = serverHasSentEnd(socket);
    }
}

bool ConnectionWatch::takeNewConnection() {
    bool found = false;
    for (const int socket : m_pending) {
        if (isConnected(socket)) {
            m_connected.insert(socket);
            found = true;
        }
    }
    m_pending.clear();
    return found;
}

ConnectionWatch::Closing ConnectionWatch::closing(int socket) {
    m_pending.erase(std::remove(m_pending.begin(), m_pending.end(), socket), m_pending.end());
    const bool secure = m_secure.erase(socket) > 0;
    const auto noted = m_serverClosed.find(socket);
    const bool notedClosed = noted != m_serverClosed.end() && noted->second;
    const bool wasNoted = noted != m_serverClosed.end();
    if (wasNoted) m_serverClosed.erase(noted);
    if (m_connected.erase(socket) == 0) return Closing::NeverConnected;
    if (secure) return (wasNoted ? notedClosed : serverHasSentEnd(socket)) ? Closing::ByServer : Closing::ByClient;
    return serverHasClosed(socket) ? Closing::ByServer : Closing::ByClient;
}

}  // namespace pagrove
