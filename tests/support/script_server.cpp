/*
 * Serves scripted HTTP replies to tests from a background thread. The thread polls a wake socket,
 * the listening socket and the open connections, collects incoming bytes per connection and
 * answers once a request is complete. Test threads talk to it in two ways: through the script,
 * handler and records, which m_mutex guards, and through one-byte commands on the wake socket that
 * make it quit, close or reset. Free functions build the response bytes and parse request heads.
 */
#include "tests/support/script_server.h"

#include <cerrno>
#include <list>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace pagrove::test {

namespace {

QByteArray head(const QByteArray& statusLine, const QList<QByteArray>& headers) {
    QByteArray text = statusLine + "\r\n";
    for (const QByteArray& header : headers) text += header + "\r\n";
    return text;
}

void sendAll(int socket, const QByteArray& bytes) {
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a closed peer
        // into an error return; a SIGPIPE would by default end the whole test process.
        const ssize_t sent = ::send(socket, data, size_t(left), MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR) continue;
            return;  // the client went away; nothing more to say to it
        }
        data += sent;
        left -= sent;
    }
}

}  // namespace

ReceivedRequest parseRequestHead(const QByteArray& text, int connection) {
    ReceivedRequest request;
    request.connection = connection;
    const QList<QByteArray> lines = text.split('\n');
    bool first = true;
    for (QByteArray line : lines) {
        if (line.endsWith('\r')) line.chop(1);
        if (first) {
            const QList<QByteArray> words = line.split(' ');
            request.method = words.value(0);
            request.target = words.value(1);
            request.version = words.value(2);
            first = false;
            continue;
        }
        const qsizetype colon = line.indexOf(':');
        if (colon > 0) request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    return request;
}

QByteArray ReceivedRequest::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
    }
    return {};
}

bool ReceivedRequest::hasHeader(const QByteArray& name) const {
    for (const auto& header : headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0) return true;
    }
    return false;
}

QByteArray httpResponse(const QByteArray& statusLine, const QList<QByteArray>& headers, const QByteArray& body) {
    return httpHead(statusLine, headers, body.size()) + body;
}

QByteArray httpHead(const QByteArray& statusLine, const QList<QByteArray>& headers, qint64 contentLength) {
    return head(statusLine, headers) + "Content-Length: " + QByteArray::number(contentLength) + "\r\n\r\n";
}

QByteArray chunkedResponse(const QByteArray& statusLine, const QList<QByteArray>& headers,
                           const QList<QByteArray>& chunks) {
    QByteArray text = head(statusLine, headers) + "Transfer-Encoding: chunked\r\n\r\n";
    // Chunk sizes are hexadecimal: 26 bytes are announced as "1a". An entry must not be empty,
    // because a chunk of size 0 marks the end of the body.
    for (const QByteArray& chunk : chunks) text += QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n";
    return text + "0\r\n\r\n";
}

struct ScriptServer::Connection {
    int socket = -1;
    int number = 0;
    QByteArray received;
};

ScriptServer::ScriptServer() {
    // Started in the constructor body, when the listener, the mutex and the other members that
    // run() uses are already constructed.
    m_thread = std::thread([this] { run(); });
}

ScriptServer::~ScriptServer() {
    // The thread sleeps in poll without a timeout, so it has to be woken before the join. It must
    // have ended before the members it uses are destroyed.
    m_listener.wake('q');
    m_thread.join();
}

QString ScriptServer::url(const QString& path) const { return m_listener.url(path); }

void ScriptServer::reply(const QByteArray& bytes) { reply(Reply{bytes, false}); }

void ScriptServer::replyAndClose(const QByteArray& bytes) { reply(Reply{bytes, true}); }

void ScriptServer::reply(const Reply& reply) {
    std::lock_guard lock(m_mutex);
    m_script.push_back(reply);
}

void ScriptServer::setHandler(Handler handler) {
    std::lock_guard lock(m_mutex);
    m_handler = std::move(handler);
}

int ScriptServer::unusedReplies() const {
    std::lock_guard lock(m_mutex);
    return int(m_script.size());
}

void ScriptServer::closeIdleConnections() { dropConnections('c'); }

void ScriptServer::resetConnections() { dropConnections('r'); }

// Must not be called from the handler: the handler runs on the server's thread, which would then
// wait for a round that only it can complete.
void ScriptServer::dropConnections(char command) {
    std::unique_lock lock(m_mutex);
    // The round number is taken before the wake, so a round that finishes before the wait begins
    // still counts as a change. The lock is released in between because the server thread needs it
    // to raise the number.
    const int round = m_closeRounds;
    lock.unlock();
    m_listener.wake(command);
    lock.lock();
    m_closedIdle.wait(lock, [&] { return m_closeRounds != round; });
}

QList<ReceivedRequest> ScriptServer::requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

int ScriptServer::connectionCount() const {
    std::lock_guard lock(m_mutex);
    return m_connections;
}

Reply ScriptServer::nextReply(const ReceivedRequest& request) {
    Handler handler;
    {
        std::lock_guard lock(m_mutex);
        // Recorded before the reply is sent, so a test that has its answer also finds the request
        // in requests().
        m_requests.append(request);
        if (!m_script.empty()) {
            Reply reply = m_script.front();
            m_script.pop_front();
            return reply;
        }
        handler = m_handler;
    }
    // Called on a copy and without the lock, so the handler may itself call reply(), setHandler()
    // or requests(), which take the same mutex.
    if (handler) return handler(request);
    return Reply{httpResponse("HTTP/1.1 500 Unscripted", {}, {}), false};
}

// Answers every complete request in the connection's buffer; clears keep when the
// connection is to be closed.
void ScriptServer::serve(Connection& connection, bool& keep) {
    // Loops because one read may bring several requests, or just part of one; an incomplete rest
    // stays in the buffer for the next read.
    for (;;) {
        const qsizetype headEnd = connection.received.indexOf("\r\n\r\n");
        if (headEnd < 0) return;
        ReceivedRequest request = parseRequestHead(connection.received.left(headEnd), connection.number);
        const qint64 bodyLength = request.header("Content-Length").toLongLong();
        // The 4 is the blank line's "\r\n\r\n". A head of 40 bytes with Content-Length 5 needs 49
        // bytes in the buffer. Without the header the length converts to 0, and the request ends
        // with its head.
        if (connection.received.size() < headEnd + 4 + bodyLength) return;
        connection.received.remove(0, headEnd + 4 + bodyLength);
        const Reply reply = nextReply(request);
        sendAll(connection.socket, reply.bytes);
        if (reply.close) {
            keep = false;
            return;
        }
    }
}

void ScriptServer::run() {
    std::list<Connection> connections;
    auto closeConnection = [](Connection& connection) {
        ::shutdown(connection.socket, SHUT_RDWR);
        ::close(connection.socket);
    };
    // No shutdown first: that would send a FIN before the RST.
    auto resetConnection = [](Connection& connection) {
        const linger abort{1, 0};
        ::setsockopt(connection.socket, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        ::close(connection.socket);
    };
    for (;;) {
        // Rebuilt on each pass: entry 0 is the wake socket, entry 1 the listener, and from entry 2
        // on the connections in list order.
        std::vector<pollfd> watched{{m_listener.wakeSocket(), POLLIN, 0}, {m_listener.socket(), POLLIN, 0}};
        for (const Connection& connection : connections) watched.push_back({connection.socket, POLLIN, 0});
        if (::poll(watched.data(), watched.size(), -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (watched[0].revents & POLLIN) {
            char command = 0;
            if (::read(m_listener.wakeSocket(), &command, 1) == 1) {
                if (command == 'q') break;
                if (command == 'c' || command == 'r') {
                    for (Connection& connection : connections)
                        command == 'r' ? resetConnection(connection) : closeConnection(connection);
                    connections.clear();
                    std::lock_guard lock(m_mutex);
                    // Raised after the sockets are closed and the list is cleared, so the caller
                    // waiting in dropConnections returns to a finished job.
                    ++m_closeRounds;
                    m_closedIdle.notify_all();
                    // The poll results refer to sockets that are now closed, so poll again; a
                    // client waiting to be accepted is reported once more.
                    continue;
                }
            }
        }
        // Moves in step with the list, also past an erased connection. New connections are
        // therefore accepted only after this loop; one added earlier would have no entry in
        // watched.
        auto watchedConnection = watched.begin() + 2;
        for (auto it = connections.begin(); it != connections.end(); ++watchedConnection) {
            bool keep = true;
            if (watchedConnection->revents & (POLLIN | POLLHUP | POLLERR)) {
                char buffer[16384];
                const ssize_t got = ::recv(it->socket, buffer, sizeof buffer, 0);
                if (got <= 0) {
                    // 0 means that the peer closed its side. An interrupted or empty read is no
                    // reason to drop the connection; other errors are.
                    keep = got < 0 && (errno == EINTR || errno == EAGAIN);
                } else {
                    it->received.append(buffer, got);
                    serve(*it, keep);
                }
            }
            if (keep) {
                ++it;
            } else {
                closeConnection(*it);
                it = connections.erase(it);
            }
        }
        if (watched[1].revents & POLLIN) {
            const int socket = ::accept4(m_listener.socket(), nullptr, nullptr, SOCK_CLOEXEC);
            if (socket >= 0) {
                // A client that stops reading can hold up a send for 30 seconds at a time, not
                // block the only server thread for good.
                timeval timeout{30, 0};
                ::setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
                std::lock_guard lock(m_mutex);
                connections.push_back(Connection{socket, ++m_connections, {}});
            }
        }
    }
    for (Connection& connection : connections) closeConnection(connection);
}

QStringList requestLines(const ScriptServer& server) {
    QStringList lines;
    for (const ReceivedRequest& r : server.requests()) lines << QString::fromUtf8(r.method + ' ' + r.target);
    return lines;
}

quint16 closedPort() {
    // The port is read before gone is destroyed on return, and nothing reserves it afterwards.
    const ScriptServer gone;
    return gone.port();
}

// The length 4 is explicit because the tail begins with a NUL byte, where a plain C string would
// end.
QByteArray imageBytes(const QByteArray& tag) { return "\x89PNG\r\n\x1A\n" + tag + QByteArray("\0\xFF\r\n", 4); }

}  // namespace pagrove::test
