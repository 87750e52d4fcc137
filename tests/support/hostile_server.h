#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <list>
#include <mutex>
#include <thread>

#include <QByteArray>
#include <QString>

#include "tests/support/script_server.h"

namespace pagrove::test {

// An HTTP server on 127.0.0.1, at a port the system chooses, that misbehaves on purpose:
// every connection runs on its own thread, and the handler answers each request with
// writes and pauses of its choosing (stall, trickle, endless body). Destroying the server
// ends every pause and write at once and closes every connection.
class HostileServer {
public:
    class Connection {
    public:
        // False once the client has gone or the server is stopping.
        bool send(const QByteArray& bytes);
        bool pause(std::chrono::milliseconds duration);
        // Holds the connection open, silent, until the client goes or the server stops.
        void stall();

    private:
        friend class HostileServer;
        Connection(HostileServer& server, int socket) : m_server(server), m_socket(socket) {}
        bool readRequest(ReceivedRequest* request);

        HostileServer& m_server;
        int m_socket;
        QByteArray m_received;
    };

    // Answers one request; true keeps the connection open for the next one.
    using Handler = std::function<bool(Connection&, const ReceivedRequest&)>;

    explicit HostileServer(Handler handler);
    ~HostileServer();
    HostileServer(const HostileServer&) = delete;
    HostileServer& operator=(const HostileServer&) = delete;

    // "http://127.0.0.1:<port><path>"
    QString url(const QString& path = QStringLiteral("/")) const;

private:
    void acceptLoop();
    void serve(int socket);

    Handler m_handler;
    LoopbackListener m_listener{"hostile server"};

    std::atomic<bool> m_stopping{false};
    std::mutex m_mutex;
    std::condition_variable m_stopped;
    std::list<int> m_sockets;
    std::list<std::thread> m_threads;
    std::thread m_acceptThread;
};

}  // namespace pagrove::test
