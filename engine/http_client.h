#pragma once

#include <functional>
#include <memory>

#include "engine/run_cancel.h"

#include <QString>

class QIODevice;

namespace pagrove {

struct HttpResponse {
    QString location;  // the Location header of the latest response, empty when it had none
};

// The program's HTTP/1.1 client: one blocking request at a time, one connection kept alive
// between requests, cookies kept in memory for the client's life. Redirects are followed
// by the client itself. Plain http only, unless https is switched on; https always verifies
// the server's certificate chain and host name. Every failure raises pagrove::Error.
// The events are raised synchronously from inside head() and get().
class HttpClient {
public:
    HttpClient();
    ~HttpClient();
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
    // A request during which nothing arrives for this many seconds (connecting included)
    // fails as a lost connection would. 0 waits without limit; a negative value means the
    // default, which also holds until this is called.
    void setStallTimeout(int seconds);

    // Off (the default): every https address raises "IOHandler 値が無効です". On: https is
    // spoken wherever http is, trusting the system's store, or the file that CURL_CA_BUNDLE or
    // else SSL_CERT_FILE names.
    void setHttpsEnabled(bool enabled);
    bool httpsEnabled() const { return m_httpsEnabled; }

    // On (the default): redirects are followed, up to kRedirectLimit responses in a row.
    void setFollowsRedirects(bool on) { m_followsRedirects = on; }
    static constexpr int kRedirectLimit = 15;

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
    // By value: callers may pass response().location, which the request resets.
    void request(QString address, QIODevice* stream);

    std::unique_ptr<Session> m_session;
    int m_responseCode = -1;
    HttpResponse m_response;
    QString m_url;
    bool m_httpsEnabled = false;
    bool m_followsRedirects = true;
    const CancelFlag* m_cancel = nullptr;
};

}  // namespace pagrove
