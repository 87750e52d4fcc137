/*
 * Sends HEAD and GET requests through a shared TransferLoop and turns each result into a response
 * or an exception. A blocking call builds a local HttpRequest, starts it, drives the loop until it
 * is done, then copies its outcome into the client and rethrows its failure. The request in turn
 * owns one HttpExchange, which it restarts for each redirect hop; exchangeEnded() decides between
 * another hop, success and failure. Protocol versions seen along the way are remembered per server
 * in the client, and a request sent beside another relies on them. Settings belong in place before
 * a request first starts, since its exchange copies several of them when built.
 */
#include "engine/net/http_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QIODevice>
#include <cerrno>
#include <exception>
#include <optional>

#include "engine/common/error.h"
#include "engine/common/log_text.h"
#include "engine/common/url_resolution.h"
#include "engine/net/connection_watch.h"
#include "engine/net/curl_handle.h"
#include "engine/net/http_address.h"
#include "engine/net/http_exchange.h"
#include "engine/net/http_response_head.h"
#include "engine/net/https_support.h"
#include "engine/net/stall_watch.h"
#include "engine/net/transfer_failure.h"
#include "engine/net/transfer_loop.h"

namespace pagrove {

namespace {

// scheme://host:port of an address, as the client tells servers apart.
QString serverOf(const QString& address) {
    const AddressParts parts = splitAddress(address);
    return parts.protocol.toLower() + QStringLiteral("://") + parts.host.toLower() + QLatin1Char(':') + parts.port;
}

}  // namespace

// Message and cause are both escaped, since either may carry text from a server, such as the
// status line that exchangeEnded() quotes.
RequestError::RequestError(const QString& address, const QString& cause)
    : Error(escapeControls(address + QStringLiteral(": ") + cause)), m_cause(escapeControls(cause)) {}

StreamWriteError::StreamWriteError(const QString& reason, int systemError)
    : Error(QStringLiteral("書き込みに失敗しました（%1）").arg(reason)), m_reason(reason), m_systemError(systemError) {}

HttpClient::HttpClient() : m_loop(std::make_unique<TransferLoop>()) {
    // Looks the hook up when an event occurs, so the owner may assign or replace statusChanged
    // after construction.
    m_loop->statusChanged = [this](const QString& text) {
        if (statusChanged) statusChanged(text);
    };
    setStallTimeout(kDefaultStallTimeout);
}

// Defined here because the header only forward-declares TransferLoop, and unique_ptr needs the
// complete type to delete it.
HttpClient::~HttpClient() = default;

// Out-of-range counts are clamped rather than refused: 0 becomes 1 and 100 becomes 32. The loop
// gets the clamped value, so it agrees with connectionLimit().
void HttpClient::setConnectionLimit(int count) {
    m_connectionLimit = qBound(1, count, kMaxConnectionLimit);
    m_loop->setConnectionsPerServer(m_connectionLimit);
}

void HttpClient::setCancelFlag(const CancelFlag* flag) { m_loop->settings.cancel = flag; }

bool HttpClient::cancelRequested() const { return m_loop->settings.cancelRequested(); }

void HttpClient::wakeUp() noexcept { m_loop->wakeUp(); }

void HttpClient::head(const QString& address, const std::function<void(HttpRequest&)>& sent) {
    request(address, nullptr, sent);
}

void HttpClient::get(const QString& address, QIODevice& stream) { request(address, &stream); }

int HttpClient::responseCode() const { return m_responseCode; }

const HttpResponse& HttpClient::response() const { return m_response; }

QString HttpClient::url() const { return m_url.isEmpty() ? QString() : shownAddress(m_url); }

void HttpClient::disconnect() { m_loop->closeConnections(); }

void HttpClient::runUntil(const std::function<bool()>& done) { m_loop->runUntil(done); }

bool HttpClient::multiplexes(const QString& address) const { return m_multiplexing.contains(serverOf(address)); }

// Needs room for two connections, not one: with 62 open the sum is 64 and passes, with 63 it
// fails. A per-server limit of 1 rules it out altogether.
bool HttpClient::maySendBeside(const QString& address) const {
    if (!m_httpsEnabled || splitAddress(address).protocol.compare(QLatin1String("https"), Qt::CaseInsensitive) != 0)
        return false;
    if (m_singleStream.contains(serverOf(address))) return false;
    // The request beside goes without cookies and keeps none it is sent (see startBeside): the
    // same request as after the probe only while there are none to send.
    if (m_loop->share().holdsCookies()) return false;
    // Where the server speaks HTTP/1.1, libcurl tries a connection for the second request
    // while the first holds its own: room for it must not be made by closing an idle one, and
    // at the per-server limit it would wait for the first's connection instead.
    return m_connectionLimit >= 2 && m_loop->watch().openCount() + 2 <= kMaxOpenConnections;
}

// An exchange copies the limit when it is built, so a request that has already been started keeps
// the one it had.
void HttpClient::setStallTimeout(int seconds) {
    if (seconds < 0) seconds = kDefaultStallTimeout;
    m_stallTimeout = seconds;
    m_loop->settings.stallLimit = std::chrono::seconds(seconds);
}

// Does not throw when the trust store is unusable: the reason is kept as text, and
// HttpExchange::start() raises it for each https address while plain http goes on working. Both
// fields are cleared first, so switching on again reads the environment afresh and an old problem
// does not linger.
void HttpClient::setHttpsEnabled(bool enabled) {
    TransferSettings& settings = m_loop->settings;
    settings.httpsAllowed = enabled;
    settings.trustStore.clear();
    settings.trustStoreProblem.clear();
    m_httpsEnabled = enabled;
    if (!enabled) return;
    try {
        settings.trustStore = trustStoreFromEnvironment();
    } catch (const Error& unusable) {
        settings.trustStoreProblem = unusable.message();
    }
}

void HttpClient::request(QString address, QIODevice* stream, const std::function<void(HttpRequest&)>& sent) {
    HttpRequest request(*this);
    request.statusChanged = [this](const QString& text) {
        if (statusChanged) statusChanged(text);
    };
    request.workBegins = [this](qint64 max) {
        if (workBegins) workBegins(max);
    };
    request.workAdvanced = [this](qint64 count) {
        if (workAdvanced) workAdvanced(count);
    };
    request.start(std::move(address), stream, stream ? HttpRequest::kLargeBuffer : HttpRequest::kSmallBuffer);
    // A request refused inside start() is already done, so nothing is sent beside it; finish()
    // then raises its failure.
    if (sent && !request.done()) sent(request);
    finish(request);
}

void HttpClient::finish(HttpRequest& request) {
    m_responseCode = -1;
    m_response = HttpResponse();
    m_redirectLimitReached = false;
    m_redirected = false;
    // Runs on both ways out of the wait. When the loop throws, as on a cancel, the caller can
    // still read how far the request got, for example the address a redirect had led to.
    const auto takeOutcome = [&] {
        m_responseCode = request.responseCode();
        m_response = request.response();
        m_url = request.m_url;
        m_redirectLimitReached = request.redirectLimitReached();
        m_redirected = request.redirected();
    };
    try {
        m_loop->runUntil([&] { return request.done(); });
    } catch (...) {
        takeOutcome();
        throw;
    }
    takeOutcome();
    if (request.failure()) std::rethrow_exception(request.failure());
}

HttpRequest::HttpRequest(HttpClient& client) : m_client(client) {}

// Clears the partner's pointer back to this request, so whichever of the two goes first leaves no
// dangling one. A rider without a lead may then go out only to a server known to multiplex.
HttpRequest::~HttpRequest() {
    if (m_lead) m_lead->m_rider = nullptr;
    if (m_rider) m_rider->m_lead = nullptr;
}

QString HttpRequest::url() const { return m_url.isEmpty() ? QString() : shownAddress(m_url); }

void HttpRequest::startBeside(HttpRequest& lead, QString address, QIODevice* stream, long bufferSize) {
    // Earlier partners are unlinked on both sides before the new pair is joined. The two pointers
    // must mirror each other, because the destructor clears only those it can reach from its own
    // side.
    if (m_lead) m_lead->m_rider = nullptr;
    if (lead.m_rider) lead.m_rider->m_lead = nullptr;
    m_lead = &lead;
    lead.m_rider = this;
    m_ridesAlong = true;
    start(std::move(address), stream, bufferSize);
}

bool HttpRequest::wentOut() const { return m_exchange && m_exchange->servingSocket() >= 0; }

// Interim (1xx) heads do not count as an answer, so this stays empty until the head of a final
// response is complete.
std::optional<HttpResponse> HttpRequest::answerSoFar() const {
    if (!m_exchange || !m_exchange->head().complete() || m_exchange->head().interim() || !m_exchange->latest())
        return std::nullopt;
    return m_exchange->latest()->response;
}

void HttpRequest::restartStallWatch() {
    if (m_exchange && m_exchange->running()) m_exchange->restartStallWatch();
}

// Two requests on one connection at once are two streams of one HTTP/2 connection (libcurl
// never runs two HTTP/1.1 requests on one at once); once the lead's answer is in, only its
// status line tells, since an HTTP/1.1 connection it leaves goes to the next request at once.
bool HttpRequest::mayRideOn(int socket) const {
    // A server already known to speak HTTP/2 needs no comparison with the lead, so the rider may
    // go even after the lead has ended. Otherwise it must have been given the very socket on which
    // the lead is still running.
    if (m_client.multiplexes(m_current)) return true;
    if (!m_lead || !m_lead->m_exchange || socket < 0) return false;
    const HttpExchange& lead = *m_lead->m_exchange;
    if (!lead.running() || lead.servingSocket() != socket) return false;
    return !lead.head().complete() || lead.head().statusLine().startsWith("HTTP/2");
}

void HttpRequest::start(QString address, QIODevice* stream, long bufferSize) {
    m_current = std::move(address);  // by value: the caller may pass response().location
    m_stream = stream;
    m_bufferSize = bufferSize;
    m_redirects = 0;
    m_done = false;
    m_failure = nullptr;
    m_responseCode = -1;
    m_response = HttpResponse();
    m_redirectLimitReached = false;
    // Built once and reused for later hops and later starts. Its hooks capture this, which is one
    // reason a request cannot be copied.
    if (!m_exchange) {
        m_exchange = std::make_unique<HttpExchange>(*m_client.m_loop);
        m_exchange->finished = [this] { exchangeEnded(); };
        m_exchange->statusChanged = [this](const QString& text) {
            if (statusChanged) statusChanged(text);
        };
        m_exchange->workBegins = [this](qint64 max) {
            if (workBegins) workBegins(max);
        };
        m_exchange->workAdvanced = [this](qint64 count) {
            if (workAdvanced) workAdvanced(count);
        };
    }
    if (m_ridesAlong) m_exchange->rideAlong([this](int socket) { return mayRideOn(socket); });
    // While this is set, finish() records the outcome without calling finished, so a caller still
    // inside start() is not called back.
    m_starting = true;
    next();
    m_starting = false;
}

void HttpRequest::next() {
    if (m_client.cancelRequested()) {
        finish(std::make_exception_ptr(RunCancelled()));
        return;
    }
    // Set only after the cancel check: url() names the address last attempted, and stays empty if
    // a cancel came before the first one.
    m_url = m_current;
    try {
        m_exchange->start(m_current, m_stream, followsRedirects(), m_bufferSize);
    } catch (...) {
        // If the exchange refuses the address, it has no response of its own, so a 302 leading to
        // an unsupported scheme still reports code 302 beside the failure.
        takeLatestResponse();
        finish(std::current_exception());
    }
}

// The code and head of the response the exchange saw last; those of an earlier response stay
// when the exchange failed before a status line.
void HttpRequest::takeLatestResponse() {
    if (const std::optional<ResponseSeen>& latest = m_exchange->latest()) {
        m_responseCode = latest->code;
        m_response = latest->response;
    }
}

void HttpRequest::exchangeEnded() {
    takeLatestResponse();
    // Noted before the failure check, so even a failed exchange teaches the client which protocol
    // the server speaks.
    if (m_exchange->spokeHttp2()) {
        const QString server = serverOf(m_current);
        m_client.m_multiplexing.insert(server);
        m_client.m_singleStream.remove(server);
    } else if (m_exchange->spokeHttp1()) {
        m_client.m_singleStream.insert(serverOf(m_current));
    }
    if (m_exchange->failure()) {
        finish(m_exchange->failure());
        return;
    }
    const HttpResponseHead& head = m_exchange->head();
    if (followsRedirects() && isRedirect(head)) {
        // Counts redirect responses, including the one in hand: 14 are followed, and the 15th ends
        // the request with an error.
        if (++m_redirects >= HttpClient::kRedirectLimit) {
            m_redirectLimitReached = true;
            finish(std::make_exception_ptr(
                RequestError(m_current, QStringLiteral("リダイレクトが %1 回続いたため、たどるのをやめました（%2）")
                                            .arg(HttpClient::kRedirectLimit)
                                            .arg(QString::fromUtf8(head.statusLine())))));
            return;
        }
        // If the Location cannot be resolved, the assignment never happens, so m_current still
        // names the redirecting page and the error reports that address.
        try {
            m_current = resolveReference(m_current, m_response.location);
            m_response.locationAddress = m_current;
        } catch (const Error& unusable) {
            finish(std::make_exception_ptr(RequestError(
                m_current,
                QStringLiteral("リダイレクト先のアドレスが正しくありません（%1）").arg(unusable.message()))));
            return;
        }
        // Restarts the exchange from inside its own finished hook. This works because
        // HttpExchange::end() touches nothing after calling the hook; code added there would run
        // against the next hop's state.
        next();
        return;
    }
    // Also reached by a 3xx that is not followed: with redirects switched off, a 302 fails here,
    // yet its code and location remain readable.
    if (head.code() < 200 || head.code() >= 300) {
        finish(std::make_exception_ptr(RequestError(
            m_current,
            QStringLiteral("サーバーがエラーを返しました（%1）").arg(QString::fromUtf8(head.statusLine())))));
        return;
    }
    finish(nullptr);
}

void HttpRequest::finish(std::exception_ptr failure) {
    // Marked done before the hook runs, so that finished sees the final state through done() and
    // failure().
    m_done = true;
    m_failure = std::move(failure);
    if (!m_starting && finished) finished();
}

}  // namespace pagrove
