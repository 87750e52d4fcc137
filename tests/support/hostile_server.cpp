#include "tests/support/hostile_server.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace pagrove::test {

namespace {

[[noreturn]] void fail(const char* what) {
    throw std::runtime_error(std::string("hostile server: ") + what + ": " + std::strerror(errno));
}

ReceivedRequest parseHead(const QByteArray& head) {
    ReceivedRequest request;
    const QList<QByteArray> lines = head.split('\n');
    const QList<QByteArray> words = lines.value(0).trimmed().split(' ');
    request.method = words.value(0);
    request.target = words.value(1);
    request.version = words.value(2);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0) request.headers.append({lines[i].left(colon).trimmed(), lines[i].mid(colon + 1).trimmed()});
    }
    return request;
}

}  // namespace

bool HostileServer::Connection::send(const QByteArray& bytes) {
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0 && !m_server.m_stopping) {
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
            *request = parseHead(m_received.left(end));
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
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) fail("pipe");
    m_wakeRead = pipeEnds[0];
    m_wakeWrite = pipeEnds[1];
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listener < 0) fail("socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(m_listener, 16) != 0)
        fail("bind");
    socklen_t length = sizeof address;
    if (::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) fail("getsockname");
    m_port = ntohs(address.sin_port);
    m_acceptThread = std::thread([this] { acceptLoop(); });
}

HostileServer::~HostileServer() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        for (const int socket : m_sockets) ::shutdown(socket, SHUT_RDWR);
    }
    m_stopped.notify_all();
    const char quit = 'q';
    while (::write(m_wakeWrite, &quit, 1) < 0 && errno == EINTR) {
    }
    m_acceptThread.join();
    for (std::thread& thread : m_threads) thread.join();
    ::close(m_listener);
    ::close(m_wakeRead);
    ::close(m_wakeWrite);
}

QString HostileServer::url(const QString& path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path);
}

void HostileServer::acceptLoop() {
    for (;;) {
        pollfd watched[2] = {{m_wakeRead, POLLIN, 0}, {m_listener, POLLIN, 0}};
        if (::poll(watched, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (watched[0].revents & POLLIN) return;
        const int socket = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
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
    m_sockets.remove(socket);
    ::shutdown(socket, SHUT_RDWR);
    ::close(socket);
}

}  // namespace pagrove::test
