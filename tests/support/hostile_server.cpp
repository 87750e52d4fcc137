/*
 * Serves HTTP over plain sockets: one thread accepts, and each connection gets a thread that reads
 * request heads and calls the handler until it returns false or the client goes. The threads share
 * m_stopping and, under the mutex, the list of open sockets. The destructor shuts those sockets
 * down to free blocked calls, then joins the accept thread first, since that one adds to
 * m_threads.
 */
#include "tests/support/hostile_server.h"

#include <cerrno>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace pagrove::test {

bool HostileServer::Connection::send(const QByteArray& bytes) {
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0 && !m_server.m_stopping) {
        // May take only part of the bytes, hence the loop. Without MSG_NOSIGNAL, writing to a
        // closed connection would raise SIGPIPE and end the test process.
        const ssize_t sent = ::send(m_socket, data, size_t(left), MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += sent;
        left -= sent;
    }
    return left == 0;
}

bool HostileServer::Connection::pause(std::chrono::milliseconds duration) {
    std::unique_lock lock(m_server.m_mutex);
    return !m_server.m_stopped.wait_for(lock, duration, [this] { return m_server.m_stopping.load(); });
}

void HostileServer::Connection::stall() {
    // The client going away makes the socket readable (end of stream).
    pollfd watched{m_socket, POLLIN, 0};
    // The poll returns after 50 ms at most, so a stop is noticed soon; bytes that the client sends
    // are read and dropped.
    while (!m_server.m_stopping) {
        if (::poll(&watched, 1, 50) > 0) {
            char buffer[4096];
            if (::recv(m_socket, buffer, sizeof buffer, 0) <= 0) return;
        }
    }
}

bool HostileServer::Connection::readRequest(ReceivedRequest* request) {
    for (;;) {
        const qsizetype end = m_received.indexOf("\r\n\r\n");
        if (end >= 0) {
            *request = parseRequestHead(m_received.left(end));
            // Bytes behind the blank line stay in m_received, where the next call looks before it
            // receives more.
            m_received.remove(0, end + 4);
            return true;
        }
        char buffer[4096];
        const ssize_t got = ::recv(m_socket, buffer, sizeof buffer, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0 || m_server.m_stopping) return false;
        m_received.append(buffer, got);
    }
}

HostileServer::HostileServer(Handler handler) : m_handler(std::move(handler)) {
    m_acceptThread = std::thread([this] { acceptLoop(); });
}

HostileServer::~HostileServer() {
    {
        // Setting the flag under the mutex leaves no gap: a socket accepted meanwhile is either in
        // m_sockets already or closed by acceptLoop().
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        for (const int socket : m_sockets) ::shutdown(socket, SHUT_RDWR);
    }
    m_stopped.notify_all();
    m_listener.wake('q');
    m_acceptThread.join();
    for (std::thread& thread : m_threads) thread.join();
}

QString HostileServer::url(const QString& path) const { return m_listener.url(path); }

void HostileServer::acceptLoop() {
    for (;;) {
        pollfd watched[2] = {{m_listener.wakeSocket(), POLLIN, 0}, {m_listener.socket(), POLLIN, 0}};
        if (::poll(watched, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (watched[0].revents & POLLIN) return;
        const int socket = ::accept4(m_listener.socket(), nullptr, nullptr, SOCK_CLOEXEC);
        if (socket < 0) continue;
        std::lock_guard lock(m_mutex);
        if (m_stopping) {
            ::close(socket);
            return;
        }
        m_sockets.push_back(socket);
        m_threads.emplace_back([this, socket] { serve(socket); });
    }
}

void HostileServer::serve(int socket) {
    Connection connection(*this, socket);
    ReceivedRequest request;
    while (connection.readRequest(&request) && m_handler(connection, request)) {
    }
    std::lock_guard lock(m_mutex);
    // Taken off the list under the same lock as the close; otherwise the destructor could shut
    // down a number that the system has given out again.
    m_sockets.remove(socket);
    ::shutdown(socket, SHUT_RDWR);
    ::close(socket);
}

}  // namespace pagrove::test
