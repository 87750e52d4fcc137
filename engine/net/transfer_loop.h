#pragma once

// Internal to the engine: the one multi handle of a client and the thread that drives it.

#include <chrono>
#include <functional>
#include <map>
#include <memory>

#include <QByteArray>
#include <QString>

#include "engine/common/run_cancel.h"
#include "engine/net/connection_watch.h"
#include "engine/net/curl_handle.h"

namespace pagrove {

class HttpExchange;

// What every exchange of a client starts with.
struct TransferSettings {
    bool httpsAllowed = false;
    QByteArray trustStore;      // empty: the system's store
    QString trustStoreProblem;  // non-empty: every https request fails with it
    std::chrono::milliseconds stallLimit{0};
    const CancelFlag* cancel = nullptr;
    bool cancelRequested() const { return cancel && cancel->load(); }
};

// Every transfer of a client under way, in one libcurl multi handle, moved on by whoever
// waits for one of them (the client's thread). Connections, name lookups, cookies and TLS
// sessions are shared between all of them; connections stay open between transfers until
// closeConnections().
class TransferLoop {
public:
    TransferLoop();
    ~TransferLoop();
    TransferLoop(const TransferLoop&) = delete;
    TransferLoop& operator=(const TransferLoop&) = delete;

    TransferSettings settings;
    // Connection events that no request under way caused (a server closing an idle one).
    std::function<void(const QString& text)> statusChanged;

    static constexpr long kMaxOpenConnections = 64;
    void setConnectionsPerServer(int count);

    // Moves every transfer on until done() holds, waiting for the network in between. Raises
    // RunCancelled once the cancel flag is set. Callbacks (finished, events) run inside.
    void runUntil(const std::function<bool()>& done);
    // Ends a wait of runUntil() at once (any thread).
    void wakeUp() noexcept { m_multi.wakeUp(); }
    void closeConnections();
    bool anyConnectionOpen() const { return m_watch.anyOpen(); }

    // For the exchanges.
    void attach(HttpExchange& exchange);
    void detach(HttpExchange& exchange) noexcept;
    CurlShare& share() { return m_share; }
    ConnectionWatch& watch() { return m_watch; }
    static int onCloseSocket(void* self, curl_socket_t socket);

private:
    void step();
    void closeSocket(curl_socket_t socket);

    CurlShare m_share;  // before the multi handle: it outlives every transfer using it
    ConnectionWatch m_watch;
    std::map<CURL*, HttpExchange*> m_running;
    bool m_silent = false;
    // Declared last so that it goes first: closing its connections calls back into the above.
    CurlMulti m_multi;
};

}  // namespace pagrove
