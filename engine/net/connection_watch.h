#pragma once

#include <map>
#include <set>
#include <vector>

namespace pagrove {

// Tells, from the sockets themselves, what happened to the client's connections: which
// socket became the open connection, and whether a connection being closed was still open
// on the server's side (the client closes it) or had already been closed by the server.
class ConnectionWatch {
public:
    enum class Closing { NeverConnected, ByClient, ByServer };

    // secure: the connection speaks TLS, whose shutdown makes the server close at once, so
    // whether the server had closed first must be read before the client starts closing.
    void opened(int socket, bool secure = false);
    // Reads, for every open secure connection, whether the server has closed it by now.
    void noteServerStates();
    // After a connection is ready for a request: true when it is one opened since the last
    // call (a new connection), false when an open one is being reused.
    bool takeNewConnection();
    Closing closing(int socket);
    bool anyOpen() const { return !m_connected.empty(); }

private:
    std::vector<int> m_pending;
    std::set<int> m_connected;
    std::set<int> m_secure;
    std::map<int, bool> m_serverClosed;  // secure sockets: noted by noteServerStates()
};

}  // namespace pagrove
