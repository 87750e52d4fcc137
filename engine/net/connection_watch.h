#pragma once

#include <map>
#include <vector>

namespace pagrove {

// Tells, from the sockets themselves, what happened to the client's connections: which
// socket became a new connection, which request each connection serves, and whether a
// connection being closed was still open on the server's side (the client closes it) or had
// already been closed by the server. Requests are told apart by an opaque owner.
class ConnectionWatch {
public:
    enum class Closing { NeverConnected, ByClient, ByServer };

    // secure: the connection speaks TLS, whose shutdown makes the server close at once, so
    // whether the server had closed first must be read before the client starts closing.
    void opened(int socket, bool secure, const void* owner);
    // Reads, for every open secure connection, whether the server has closed it by now.
    void noteServerStates();

    struct Serving {
        bool newConnection = false;  // opened for this request, not reused
        int socket = -1;             // -1 when it cannot be told
        bool alone = false;          // no other request is using it at the same time
    };
    // A connection is ready for owner's request: the one with this local port.
    Serving ready(const void* owner, int localPort);
    // owner's request has ended: its connections serve it no longer.
    void release(const void* owner);

    // The request that a closing socket served (or was opened for) at the moment, if any.
    Closing closing(int socket, const void** owner);
    bool anyOpen() const;
    int openCount() const { return int(m_sockets.size()); }  // opened and not yet closed, connected or not

private:
    struct Socket {
        bool secure = false;
        bool connected = false;
        int localPort = -1;
        const void* opener = nullptr;  // while its request lasts and it is not yet connected
        std::vector<const void*> users;
    };
    std::map<int, Socket> m_sockets;
    std::map<int, bool> m_serverClosed;  // secure sockets: noted by noteServerStates()
};

}  // namespace pagrove
