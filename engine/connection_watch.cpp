/*
 * Tells when opened sockets have really connected, and which side ended them. A socket waits in
 * m_pending until takeNewConnection finds its peer, then stays in m_connected until closing
 * removes it.
 */
#include "engine/connection_watch.h"

#include <algorithm>
#include <cerrno>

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
    // The peek leaves the byte for its real reader; without MSG_DONTWAIT an idle open connection
    // would block here.
    const ssize_t got = recv(socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (got == 0)
        return true;
    return got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR;
}

}  // namespace

void ConnectionWatch::opened(int socket) { m_pending.push_back(socket); }

bool ConnectionWatch::takeNewConnection() {
    bool found = false;
    for (const int socket : m_pending) {
        if (isConnected(socket)) {
            m_connected.insert(socket);
            found = true;
        }
    }
    // Sockets without a peer are forgotten too, so call this once connecting has finished.
    m_pending.clear();
    return found;
}

ConnectionWatch::Closing ConnectionWatch::closing(int socket) {
    m_pending.erase(std::remove(m_pending.begin(), m_pending.end(), socket), m_pending.end());
    if (m_connected.erase(socket) == 0)
        return Closing::NeverConnected;
    // The peek needs the socket still open.
    return serverHasClosed(socket) ? Closing::ByServer : Closing::ByClient;
}

}  // namespace pagrove
