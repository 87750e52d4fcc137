#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include "tests/support/loopback_listener.h"

namespace pagrove::test {

// One request as the server read it.
struct ReceivedRequest {
    QByteArray method;
    QByteArray target;
    QByteArray version;
    QList<std::pair<QByteArray, QByteArray>> headers;  // in the order received
    int connection = 0;                                // 1 for the first connection accepted, ...

    // The first value of a header (name without case), empty when absent.
    QByteArray header(const QByteArray& name) const;
    bool hasHeader(const QByteArray& name) const;
};

// Parses "METHOD target VERSION" and the header lines of a request head without its blank line.
ReceivedRequest parseRequestHead(const QByteArray& head, int connection = 0);

// What the server does with one request: sends exactly these bytes, then keeps the
// connection open or closes it (with no bytes: closes without answering).
struct Reply {
    QByteArray bytes;
    bool close = false;
};

// "<statusLine>\r\n<headers>\r\nContent-Length: <n>\r\n\r\n<body>"
QByteArray httpResponse(const QByteArray& statusLine, const QList<QByteArray>& headers = {},
                        const QByteArray& body = {});
// The head of a response to HEAD: the headers with "Content-Length: <contentLength>", no body.
QByteArray httpHead(const QByteArray& statusLine, const QList<QByteArray>& headers, qint64 contentLength);
// A response whose body goes in chunked transfer coding, one chunk per entry, then the last chunk.
QByteArray chunkedResponse(const QByteArray& statusLine, const QList<QByteArray>& headers,
                           const QList<QByteArray>& chunks);

// "METHOD target" of each request the server read, in order.
class ScriptServer;
QStringList requestLines(const ScriptServer& server);
// A loopback port on which nothing listens (a server's, closed again).
quint16 closedPort();
// Bytes that a text-mode or charset mix-up would change, as an image's body.
QByteArray imageBytes(const QByteArray& tag);

// An HTTP server for tests on 127.0.0.1 at a port the system chooses. It answers requests in
// the order they arrive, over any number of connections, with the scripted replies; when
// they run out, the handler answers, and without a handler "500 Unscripted". It records
// every request and counts the connections it accepted. Runs on its own thread; the
// handler is called there.
class ScriptServer {
public:
    using Handler = std::function<Reply(const ReceivedRequest&)>;

    ScriptServer();
    ~ScriptServer();
    ScriptServer(const ScriptServer&) = delete;
    ScriptServer& operator=(const ScriptServer&) = delete;

    quint16 port() const { return m_listener.port(); }
    // "http://127.0.0.1:<port><path>"
    QString url(const QString& path = QStringLiteral("/")) const;

    void reply(const QByteArray& bytes);
    void replyAndClose(const QByteArray& bytes);
    void reply(const Reply& reply);
    void setHandler(Handler handler);
    int unusedReplies() const;

    // Closes every open connection between requests (the server dropping idle
    // connections) and returns once they are closed.
    void closeIdleConnections();
    // Resets every open connection (SO_LINGER {1, 0}, then close: the peer gets an RST, not a
    // FIN), also in the middle of a reply, and returns once they are reset.
    void resetConnections();

    QList<ReceivedRequest> requests() const;
    int connectionCount() const;

private:
    struct Connection;
    void run();
    void serve(Connection& connection, bool& keep);
    void dropConnections(char command);
    Reply nextReply(const ReceivedRequest& request);

    LoopbackListener m_listener{"script server"};

    mutable std::mutex m_mutex;
    std::condition_variable m_closedIdle;
    int m_closeRounds = 0;  // closing or resetting rounds done
    std::deque<Reply> m_script;
    Handler m_handler;
    QList<ReceivedRequest> m_requests;
    int m_connections = 0;

    std::thread m_thread;
};

}  // namespace pagrove::test
