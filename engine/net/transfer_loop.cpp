/*
 * Runs the attached exchanges together on one libcurl multi handle. runUntil() repeats step(),
 * which moves the transfers on, hands each result to its exchange, gives up those that stall and
 * otherwise sleeps until there is activity or a check is due. Closing sockets pass through
 * closeSocket(), where m_watch names the exchange to be told.
 */
#include "engine/net/transfer_loop.h"

#include <algorithm>
#include <vector>

#include <unistd.h>

#include "engine/common/error.h"
#include "engine/net/http_client.h"
#include "engine/net/http_exchange.h"

namespace pagrove {

TransferLoop::TransferLoop() { setConnectionsPerServer(HttpClient::kDefaultConnectionLimit); }

// Members are destroyed after this body, and a connection closed then may still reach
// closeSocket(); the flag keeps it from calling status hooks.
TransferLoop::~TransferLoop() { m_silent = true; }

void TransferLoop::setConnectionsPerServer(int count) {
    m_multi.setLimits(count, kMaxOpenConnections, kMaxOpenConnections);
}

void TransferLoop::attach(HttpExchange& exchange) {
    m_multi.add(exchange.easy());
    m_running[exchange.easy().get()] = &exchange;
}

void TransferLoop::detach(HttpExchange& exchange) noexcept {
    m_running.erase(exchange.easy().get());
    m_multi.remove(exchange.easy());
    m_watch.release(&exchange);
}

void TransferLoop::runUntil(const std::function<bool()>& done) {
    while (!done()) {
        // step() waits at most 1000 ms in poll(), which limits how late a cancel request is
        // noticed.
        if (settings.cancelRequested()) throw RunCancelled();
        // With nothing running, no transfer could make done() true, and the loop would spin
        // forever.
        if (m_running.empty()) throw Error(QStringLiteral("libcurl has no transfer left to wait for"));
        step();
    }
}

void TransferLoop::step() {
    // Comes before perform(), which may close sockets and so make closeSocket() ask m_watch how
    // they ended.
    m_watch.noteServerStates();
    m_multi.perform();
    CURL* easy = nullptr;
    CURLcode result = CURLE_OK;
    bool anyEnded = false;
    while (m_multi.takeFinished(&easy, &result)) {
        const auto found = m_running.find(easy);
        if (found == m_running.end()) continue;
        HttpExchange& exchange = *found->second;
        // Detaching comes first because transferEnded() may start the exchange again or lead its
        // owner to destroy it; the reference must not be used afterwards.
        detach(exchange);
        exchange.transferEnded(result);
        anyEnded = true;
    }
    // What ended may be what the caller waits for, or may have started others (a redirect,
    // the next image): both go on at once, without waiting.
    if (anyEnded || m_running.empty()) return;
    // Collected first, since giveUp() can change m_running and would invalidate the iteration.
    std::vector<HttpExchange*> stalled;
    auto wait = std::chrono::milliseconds(1000);
    for (const auto& [handle, exchange] : m_running) {
        if (!exchange->stillWaiting())
            stalled.push_back(exchange);
        else
            wait = std::min(wait, exchange->nextCheck(wait));
    }
    for (HttpExchange* exchange : stalled) {
        // Giving one up may have ended others (their owner let them go).
        const bool stillThere = std::any_of(m_running.begin(), m_running.end(),
                                            [&](const auto& entry) { return entry.second == exchange; });
        // Until the pointer is found again it is only compared, not followed.
        if (stillThere) exchange->giveUp();
    }
    // Returning without a wait lets runUntil() test done() again at once.
    if (!stalled.empty()) return;
    m_multi.poll(wait);
}

void TransferLoop::closeConnections() {
    if (!m_watch.anyOpen()) return;
    m_watch.noteServerStates();
    m_multi.closeConnections();
}

int TransferLoop::onCloseSocket(void* self, curl_socket_t socket) {
    // An exception must not pass through libcurl's C frames.
    try {
        static_cast<TransferLoop*>(self)->closeSocket(socket);
    } catch (...) {
        ::close(socket);
    }
    return 0;
}

void TransferLoop::closeSocket(curl_socket_t socket) {
    const void* owner = nullptr;
    const ConnectionWatch::Closing closing = m_watch.closing(socket, &owner);
    auto* exchange = static_cast<HttpExchange*>(const_cast<void*>(owner));
    const auto status = [&](const QString& text) {
        if (m_silent) return;
        if (exchange)
            exchange->status(text);
        else if (statusChanged)
            statusChanged(text);
    };
    // The exchange forgets the socket before the close, because the system may give the same
    // number to a new socket.
    if (exchange) exchange->socketClosing(socket);
    if (closing == ConnectionWatch::Closing::ByClient) status(QStringLiteral("切断中。"));
    ::close(socket);
    // A close by the client reports both texts, any other close of an established connection only
    // this one, and a socket that never connected neither.
    if (closing != ConnectionWatch::Closing::NeverConnected) status(QStringLiteral("切断されました。"));
}

}  // namespace pagrove
