#pragma once

#include <functional>
#include <memory>

#include "engine/common/run_cancel.h"

#include <QString>

#include "engine/common/error.h"

class QIODevice;

namespace pagrove {

// A request that failed: message() is "<address>: <cause>", cause() the cause alone.
class RequestError : public Error {
public:
    RequestError(const QString& address, const QString& cause);
    const QString& cause() const { return m_cause; }

private:
    QString m_cause;
};

// Writing the body into the caller's stream failed; the reason is the system's.
class StreamWriteError : public Error {
public:
    explicit StreamWriteError(const QString& reason);
    const QString& reason() const { return m_reason; }

private:
    QString m_reason;
};

struct HttpResponse {
    QString location;  // the Location header of the latest response, empty when it had none
    // The absolute address a followed redirect led to; empty when none was followed or its
    // Location could not be resolved.
    QString locationAddress;
    qint64 contentLength = -1;  // its Content-Length, -1 when it gave none
    qint64 lastModified = -1;   // its Last-Modified in seconds since 1970 (UTC), -1 when none or unreadable
};

class CurlShare;

// The program's HTTP/1.1 client: one blocking request at a time, one connection kept alive
// between requests, cookies kept in memory for the client's life. Redirects are followed
// by the client itself. Plain http only, unless https is switched on; https always verifies
// the server's certificate chain and host name. Only absolute http and https addresses are
// requested. A failed request raises RequestError, whose text says why in the user's words.
// The events are raised synchronously from inside head() and get().
//
// Where it deliberately behaves otherwise than a plain blocking client would, and why:
// - A redirect chain that reaches kRedirectLimit is an error, not a final response: ending
//   "normally" on a 3xx left callers saving an empty file and logging success.
// - responseCode() and response() are reset when a call starts: a request that fails before
//   any status line must not report the previous request's code as its own.
// - Every body, text/html included, is streamed into the caller's device as it arrives:
//   callers write into a ReplacingFile, which already makes the file appear in one piece, so
//   holding a whole page in memory would only cost memory.
// - A request is sent once more, on a fresh connection, only when a reused connection failed
//   before any status line came back (reset, closed, stray bytes after a HEAD): after that the
//   server has begun to answer, and resending could append a second body to the first.
// - A stall (timeout seconds without a byte, or under 10 bytes a second on average) ends a
//   request, the name lookup included, so that no server can hold a run for ever.
class HttpClient {
public:
    HttpClient();
    ~HttpClient();
    // A client with the same settings and the same cookies (both ways) but a connection of
    // its own, for requests on another thread: each client is used by one thread at a time.
    std::unique_ptr<HttpClient> sibling() const;
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    void head(const QString& address);
    // Writes only the final 2xx body, as it arrives (give it a temporary file that replaces
    // the target once complete, so a page appears in one piece).
    void get(const QString& address, QIODevice& stream);

    int responseCode() const;  // -1 until a status line arrives for the current call
    const HttpResponse& response() const;
    QString url() const;  // the last request's address, after redirects
    void disconnect();    // closes the open connection, if any

    static constexpr int kDefaultStallTimeout = 120;
    // A request during which nothing arrives for this many seconds, or fewer than 10 bytes a
    // second on average over that time (name lookup and connecting included), fails as a
    // lost connection would. 0 waits without limit; a negative value means the default,
    // which also holds until this is called.
    void setStallTimeout(int seconds);

    // Off (the default): every https address raises "IOHandler 値が無効です" with a hint at the
    // setting. On: https is spoken wherever http is, trusting the system's store, or the file
    // that CURL_CA_BUNDLE or else SSL_CERT_FILE names (one that is not a regular, readable,
    // non-empty file fails every https request at once).
    void setHttpsEnabled(bool enabled);
    bool httpsEnabled() const { return m_httpsEnabled; }

    // On (the default): redirects are followed, up to kRedirectLimit responses in a row.
    void setFollowsRedirects(bool on) { m_followsRedirects = on; }
    static constexpr int kRedirectLimit = 15;
    // The last call failed because its redirect chain reached kRedirectLimit.
    bool redirectLimitReached() const { return m_redirectLimitReached; }

    // How many connections to one server a batch of requests (a page's images) may use at
    // once, siblings included; 1 sends one request after the other.
    static constexpr int kDefaultConnectionLimit = 6;
    static constexpr int kMaxConnectionLimit = 32;
    void setConnectionLimit(int count);
    int connectionLimit() const { return m_connectionLimit; }

    // Once the flag is set, a request raises RunCancelled before it starts, and one under way
    // at its next progress check (at least once a second); the partial body is dropped as after
    // any failed transfer. The flag must outlive the client.
    void setCancelFlag(const CancelFlag* flag) { m_cancel = flag; }
    bool cancelRequested() const { return m_cancel && m_cancel->load(); }

    std::function<void(qint64 max)> workBegins;              // once per body; max = Content-Length or 0
    std::function<void(qint64 count)> workAdvanced;          // bytes of that body taken so far
    std::function<void(const QString& text)> statusChanged;  // a connection event, as a log line

private:
    class Session;
    struct LatestResponse;
    explicit HttpClient(std::shared_ptr<CurlShare> cookies);
    // By value: callers may pass response().location, which the request resets.
    void request(QString address, QIODevice* stream);
    void takeLatestResponse();

    std::shared_ptr<CurlShare> m_cookies;  // before the session: it outlives every handle using it
    std::unique_ptr<Session> m_session;
    int m_responseCode = -1;
    HttpResponse m_response;
    QString m_url;
    bool m_httpsEnabled = false;
    bool m_followsRedirects = true;
    bool m_redirectLimitReached = false;
    int m_stallTimeout = kDefaultStallTimeout;
    int m_connectionLimit = kDefaultConnectionLimit;
    const CancelFlag* m_cancel = nullptr;
};

}  // namespace pagrove
