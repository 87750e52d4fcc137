#pragma once

#include <functional>
#include <memory>

#include <QString>

class QIODevice;

namespace pagrove {

struct HttpResponse {
    QString Location;  // the Location header of the latest response, empty when it had none
};

// The program's HTTP/1.1 client: one blocking request at a time, one connection kept alive
// between requests, cookies kept in memory for the client's life. Redirects are followed
// by the client itself. Plain http only, unless https is switched on; https always verifies
// the server's certificate chain and host name. Every failure raises pagrove::Error.
// The events are raised synchronously from inside Head and Get.
class HttpClient {
public:
    HttpClient();
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    void Head(const QString& address);
    // Writes only the final 2xx body, as it arrives (give it a temporary file that replaces
    // the target once complete, so a page appears in one piece).
    void Get(const QString& address, QIODevice& stream);

    int ResponseCode() const;  // -1 until a status line arrives for the current call
    const HttpResponse& Response() const;
    QString URL() const;  // the last request's address, after redirects
    void Disconnect();    // closes the open connection, if any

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

    bool HandleRedirects = true;
    int RedirectMaximum = 15;

    std::function<void(qint64 max)> OnWorkBegin;  // once per body; max = Content-Length or 0
    std::function<void(qint64 count)> OnWork;     // bytes of that body taken so far
    std::function<void(const QString& text)> OnStatus;

private:
    class Session;
    // By value: callers may pass Response().Location, which the request resets.
    void request(QString address, QIODevice* stream);

    std::unique_ptr<Session> m_session;
    int m_responseCode = -1;
    HttpResponse m_response;
    QString m_url;
    bool m_httpsEnabled = false;
};

}  // namespace pagrove
