#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include <QSet>
#include <QString>

#include "engine/common/error.h"
#include "engine/common/run_cancel.h"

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
    explicit StreamWriteError(const QString& reason, int systemError = 0);
    const QString& reason() const { return m_reason; }
    int systemError() const { return m_systemError; }  // errno, 0 when not known

private:
    QString m_reason;
    int m_systemError = 0;
};

struct HttpResponse {
    QString location;  // the Location header of the latest response, empty when it had none
    // The absolute address a followed redirect led to; empty when none was followed or its
    // Location could not be resolved.
    QString locationAddress;
    qint64 contentLength = -1;  // its Content-Length, -1 when it gave none
    qint64 lastModified = -1;   // its Last-Modified in seconds since 1970 (UTC), -1 when none or unreadable
    bool setsCookie = false;    // it set a cookie
};

class HttpExchange;
class HttpRequest;
class TransferLoop;

// The program's HTTP client. Every request goes through one libcurl multi handle, on the
// thread that uses the client: head() and get() block for one request, HttpRequest runs many
// at once. Connections stay open between requests (up to connectionLimit() to one server at
// once, kMaxOpenConnections in all) until disconnect(); cookies are kept in memory for the
// client's life. Plain http speaks HTTP/1.1; https, when switched on, speaks HTTP/2 where the
// server offers it (then one connection carries every request to that server) and always
// verifies the server's certificate chain and host name. Redirects are followed by the
// client itself. Only absolute http and https addresses are requested. A failed request
// raises RequestError, whose text says why in the user's words. The events are raised
// synchronously from inside head(), get() and runUntil().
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
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // sent, when given, is called once the HEAD is on its way (not when it could not start),
    // with the request, so that another may go beside it (HttpRequest::startBeside).
    void head(const QString& address, const std::function<void(HttpRequest& head)>& sent = {});
    // Writes only the final 2xx body, as it arrives (give it a temporary file that replaces
    // the target once complete, so a page appears in one piece).
    void get(const QString& address, QIODevice& stream);

    int responseCode() const;  // -1 until a status line arrives for the current call
    const HttpResponse& response() const;
    QString url() const;                              // the last request's address, after redirects
    bool redirected() const { return m_redirected; }  // the last call followed a redirect
    void disconnect();                                // closes every open connection, if any

    // Moves the requests under way (HttpRequest) on until done() holds; their hooks are called
    // from inside. Raises RunCancelled once the cancel flag is set.
    void runUntil(const std::function<bool()>& done);
    // Whether an https server (scheme, host and port of an address) was seen to speak HTTP/2:
    // its requests then share one connection.
    bool multiplexes(const QString& address) const;
    // Whether a request to this https address may now go beside another one to it on a second
    // HTTP/2 stream (HttpRequest::startBeside) without any risk of a connection of its own: the
    // server was not seen to answer over HTTP/1.1 in this run (an idle connection of its own
    // could carry it at once), and a connection that libcurl would try for it could be opened
    // without closing another (the per-server and total limits leave room).
    bool maySendBeside(const QString& address) const;
    // Waits for a request started earlier to end, and takes its outcome as head() or get()
    // would (responseCode(), response(), url(), failures raised).
    void finish(HttpRequest& request);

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

    // How many connections to one server may be open at once (over HTTP/1.1 as many requests
    // run at once); 1 sends one request after the other.
    static constexpr int kDefaultConnectionLimit = 6;
    static constexpr int kMaxConnectionLimit = 32;
    static constexpr int kMaxOpenConnections = 64;
    void setConnectionLimit(int count);
    int connectionLimit() const { return m_connectionLimit; }

    // Once the flag is set, a request raises RunCancelled before it starts, and one under way
    // at its next progress check (at least once a second); the partial body is dropped as after
    // any failed transfer. The flag must outlive the client.
    void setCancelFlag(const CancelFlag* flag);
    bool cancelRequested() const;
    // Ends a wait for the network at once (callable from any thread): a cancel is seen now.
    void wakeUp() noexcept;

    std::function<void(qint64 max)> workBegins;              // once per body; max = Content-Length or 0
    std::function<void(qint64 count)> workAdvanced;          // bytes of that body taken so far
    std::function<void(const QString& text)> statusChanged;  // a connection event, as a log line

private:
    friend class HttpRequest;
    void request(QString address, QIODevice* stream, const std::function<void(HttpRequest&)>& sent = {});

    std::unique_ptr<TransferLoop> m_loop;
    int m_responseCode = -1;
    HttpResponse m_response;
    QString m_url;
    bool m_httpsEnabled = false;
    bool m_followsRedirects = true;
    bool m_redirectLimitReached = false;
    bool m_redirected = false;
    int m_stallTimeout = kDefaultStallTimeout;
    int m_connectionLimit = kDefaultConnectionLimit;
    QSet<QString> m_multiplexing;  // servers seen to speak HTTP/2
    QSet<QString> m_singleStream;  // https servers whose latest answer came over HTTP/1.x
};

// One request with its redirects (HEAD, or a GET into a stream), run by the client's runUntil()
// beside any others under way; the rules are those of head() and get(). Its hooks are called
// from inside runUntil(): finished once it has ended, the events as they happen. A request
// that cannot start (a refused address, a run being cancelled) ends inside start() without
// calling finished: done() tells.
class HttpRequest {
public:
    explicit HttpRequest(HttpClient& client);
    // Leaves the client if still under way: its connection or stream is closed.
    ~HttpRequest();
    HttpRequest(const HttpRequest&) = delete;
    HttpRequest& operator=(const HttpRequest&) = delete;

    static constexpr long kSmallBuffer = 64 * 1024;
    // Large reads keep the per-chunk cost of a big download small.
    static constexpr long kLargeBuffer = 512 * 1024;
    void start(QString address, QIODevice* stream, long bufferSize = kSmallBuffer);
    // The same for one request sent beside lead, to the same server, before lead's answer is
    // in: it goes only as another stream of lead's HTTP/2 connection (or of one to a server
    // seen to speak HTTP/2) and follows no redirect. Where the server turns out not to
    // multiplex, it fails at once without a byte sent: no name lookup, no connection, no
    // event. It sends no cookie and keeps none it is sent: until its owner takes it for its
    // own, it must change nothing for the requests after it. Check
    // HttpClient::maySendBeside() first. lead may end or go before it.
    void startBeside(HttpRequest& lead, QString address, QIODevice* stream, long bufferSize = kSmallBuffer);
    // The stall and trickle limits count from now (a request sent ahead of its turn).
    void restartStallWatch();

    bool done() const { return m_done; }
    std::exception_ptr failure() const { return m_failure; }  // null when it succeeded
    int responseCode() const { return m_responseCode; }
    const HttpResponse& response() const { return m_response; }
    QString url() const;
    bool redirectLimitReached() const { return m_redirectLimitReached; }
    bool redirected() const { return m_redirects > 0; }
    // It was given a connection and went out on it (it may have ended since).
    bool wentOut() const;
    // What the head of the latest response said, once it is in (its body may still be coming).
    std::optional<HttpResponse> answerSoFar() const;

    std::function<void()> finished;
    std::function<void(const QString& text)> statusChanged;
    std::function<void(qint64 max)> workBegins;
    std::function<void(qint64 count)> workAdvanced;

private:
    friend class HttpClient;
    void next();
    void exchangeEnded();
    void takeLatestResponse();
    void finish(std::exception_ptr failure);
    bool followsRedirects() const { return m_client.m_followsRedirects && !m_ridesAlong; }
    bool mayRideOn(int socket) const;

    HttpClient& m_client;
    std::unique_ptr<HttpExchange> m_exchange;
    QIODevice* m_stream = nullptr;
    long m_bufferSize = kSmallBuffer;
    QString m_current;
    int m_redirects = 0;
    bool m_starting = false;
    bool m_done = false;
    std::exception_ptr m_failure;
    int m_responseCode = -1;
    HttpResponse m_response;
    QString m_url;
    bool m_redirectLimitReached = false;
    bool m_ridesAlong = false;
    HttpRequest* m_lead = nullptr;   // while both live: the request this one rides beside
    HttpRequest* m_rider = nullptr;  // while both live: the request riding beside this one
};

}  // namespace pagrove
