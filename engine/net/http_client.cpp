#include "engine/net/http_client.h"

#include <cerrno>
#include <exception>
#include <optional>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QIODevice>

#include "engine/common/error.h"
#include "engine/common/log_text.h"
#include "engine/common/url_resolution.h"
#include "engine/net/connection_watch.h"
#include "engine/net/curl_handle.h"
#include "engine/net/http_address.h"
#include "engine/net/http_response_head.h"
#include "engine/net/https_support.h"
#include "engine/net/stall_watch.h"
#include "engine/net/transfer_failure.h"

namespace pagrove {

namespace {

const char kAccept[] = "Accept: text/html, */*";
const char kAcceptEncoding[] = "Accept-Encoding: identity";
const char kUserAgent[] = "Mozilla/3.0 (compatible; Indy Library)";
// Large reads keep the per-chunk cost of a big download small.
const long kReceiveBufferSize = 512 * 1024;
// libcurl's longest connect time-out, so that only the system's own ends a connect.
const long kNoConnectTimeout = 2147483L;

struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

QString addressText(const curl_sockaddr& address) {
    char text[INET6_ADDRSTRLEN] = {};
    const void* raw = nullptr;
    if (address.family == AF_INET)
        raw = &reinterpret_cast<const sockaddr_in*>(&address.addr)->sin_addr;
    else if (address.family == AF_INET6)
        raw = &reinterpret_cast<const sockaddr_in6*>(&address.addr)->sin6_addr;
    if (!raw || !inet_ntop(address.family, raw, text, sizeof text)) return QString();
    return QString::fromLatin1(text);
}

// A redirect is a 3xx other than 304, or any response but 201 that names a Location.
bool isRedirect(const HttpResponseHead& head) {
    const int code = head.code();
    return (code >= 300 && code < 400 && code != 304) ||
           (head.hasLocation() && !head.location().isEmpty() && code != 201);
}

bool isScheme(const AddressParts& parts, const char* scheme) {
    return parts.protocol.compare(QLatin1String(scheme), Qt::CaseInsensitive) == 0;
}

// Seconds since 1970 of an HTTP date in any of its three forms, -1 when it is none.
qint64 httpDate(const QByteArray& text) {
    if (text.isEmpty()) return -1;
    const time_t seconds = curl_getdate(text.constData(), nullptr);
    return seconds < 0 ? -1 : qint64(seconds);
}

bool isRetryableOnFreshConnection(CURLcode code) {
    switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL:  // "Received HTTP/0.9": stray bytes left on the connection
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR: return true;
    default: return false;
    }
}

}  // namespace

RequestError::RequestError(const QString& address, const QString& cause)
    : Error(escapeControls(address + QStringLiteral(": ") + cause)), m_cause(escapeControls(cause)) {}

StreamWriteError::StreamWriteError(const QString& reason)
    : Error(QStringLiteral("書き込みに失敗しました（%1）").arg(reason)), m_reason(reason) {}

// A response's status code and what the client keeps of its head.
struct HttpClient::LatestResponse {
    int code = -1;
    HttpResponse response;
};

// One connection and the exchanges on it. It tells its client of progress through the
// client's public events and leaves the client's own state to the client.
class HttpClient::Session {
public:
    Session(HttpClient& client, CurlShare& cookies);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // One request and its response, no redirects. Raises on every failure to get a response.
    // With followsRedirects, the body of a redirect is not the caller's.
    void exchange(const QString& address, QIODevice* stream, bool followsRedirects);
    const HttpResponseHead& head() const { return m_head; }
    // What the latest response of the last exchange said, as far as its head came in; nothing
    // when no status line came back.
    const std::optional<LatestResponse>& latest() const { return m_latest; }
    void disconnect();
    void setStallLimit(std::chrono::milliseconds limit) { m_stall.setLimit(limit); }
    void allowHttps(bool allowed);

private:
    enum class Body { None, Discard, Stream };

    void resetExchange();
    CURLcode perform(bool freshConnection);
    void rethrowFailure();
    QString describe(CURLcode code) const;
    void status(const QString& text);
    void headerLine(const char* data, size_t size);
    void headEnded();
    void bodyData(const char* data, size_t size);
    void resolving();
    curl_socket_t openSocket(const curl_sockaddr& address);
    void connectionReady();
    void closeSocket(curl_socket_t socket);
    template <typename F>
    bool guarded(F&& action);

    static size_t onHeader(char* data, size_t size, size_t count, void* self);
    static size_t onWrite(char* data, size_t size, size_t count, void* self);
    static int onResolverStart(void* resolverState, void* reserved, void* self);
    static curl_socket_t onOpenSocket(void* self, curlsocktype purpose, curl_sockaddr* address);
    static int onPrerequest(void* self, char* connPrimaryIp, char* connLocalIp, int connPrimaryPort, int connLocalPort);
    static int onCloseSocket(void* self, curl_socket_t socket);
    static int onProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t);

    HttpClient& m_client;
    ConnectionWatch m_watch;
    StallWatch m_stall;
    std::exception_ptr m_failure;
    bool m_silent = false;
    bool m_httpsAllowed = false;
    bool m_followsRedirects = true;  // of the exchange under way
    bool m_secure = false;           // the request under way goes to an https address
    bool m_lookingUp = false;        // its host name is being looked up, no connection tried yet
    QString m_trustStoreProblem;

    QIODevice* m_stream = nullptr;
    QString m_address;
    QString m_host;
    HttpResponseHead m_head;
    std::optional<LatestResponse> m_latest;
    Body m_body = Body::None;
    qint64 m_taken = 0;

    std::unique_ptr<curl_slist, SlistDeleter> m_headers;
    CurlHandle m_easy;
    // Declared last so that it goes first: closing its connections calls back into the above.
    CurlMulti m_multi;
};

HttpClient::Session::Session(HttpClient& client, CurlShare& cookies) : m_client(client) {
    for (const char* line : {kAccept, kAcceptEncoding}) {
        curl_slist* extended = curl_slist_append(m_headers.get(), line);
        if (!extended) throw Error(QStringLiteral("Out of memory while preparing request headers"));
        // The list grew in place: extended is its head and owns the earlier entries.
        static_cast<void>(m_headers.release());
        m_headers.reset(extended);
    }
    m_easy.set(CURLOPT_PROTOCOLS_STR, "http");
    m_easy.set(CURLOPT_SSL_VERIFYPEER, 1L);
    m_easy.set(CURLOPT_SSL_VERIFYHOST, 2L);
    m_easy.set(CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    m_easy.set(CURLOPT_USERAGENT, kUserAgent);
    m_easy.set(CURLOPT_HTTPHEADER, m_headers.get());
    m_easy.set(CURLOPT_FOLLOWLOCATION, 0L);
    m_easy.set(CURLOPT_PROXY, "");
    m_easy.set(CURLOPT_NOPROXY, "*");
    m_easy.set(CURLOPT_COOKIEFILE, "");
    m_easy.set(CURLOPT_SHARE, cookies.get());
    m_easy.set(CURLOPT_PATH_AS_IS, 1L);
    m_easy.set(CURLOPT_NOSIGNAL, 1L);
    // A transfer given up during its name lookup leaves the lookup behind instead of waiting
    // for the system's resolver, whose own time-outs know nothing of the stall limit.
    m_easy.set(CURLOPT_QUICK_EXIT, 1L);
    m_easy.set(CURLOPT_CONNECTTIMEOUT, kNoConnectTimeout);
    // Every new connection looks its host up again, as the resolving status says.
    m_easy.set(CURLOPT_DNS_CACHE_TIMEOUT, 0L);
    m_easy.set(CURLOPT_BUFFERSIZE, kReceiveBufferSize);
    m_easy.set(CURLOPT_HEADERFUNCTION, &Session::onHeader);
    m_easy.set(CURLOPT_HEADERDATA, static_cast<void*>(this));
    m_easy.set(CURLOPT_WRITEFUNCTION, &Session::onWrite);
    m_easy.set(CURLOPT_WRITEDATA, static_cast<void*>(this));
    m_easy.set(CURLOPT_RESOLVER_START_FUNCTION, &Session::onResolverStart);
    m_easy.set(CURLOPT_RESOLVER_START_DATA, static_cast<void*>(this));
    m_easy.set(CURLOPT_OPENSOCKETFUNCTION, &Session::onOpenSocket);
    m_easy.set(CURLOPT_OPENSOCKETDATA, static_cast<void*>(this));
    m_easy.set(CURLOPT_PREREQFUNCTION, &Session::onPrerequest);
    m_easy.set(CURLOPT_PREREQDATA, static_cast<void*>(this));
    m_easy.set(CURLOPT_CLOSESOCKETFUNCTION, &Session::onCloseSocket);
    m_easy.set(CURLOPT_CLOSESOCKETDATA, static_cast<void*>(this));
    m_easy.set(CURLOPT_XFERINFOFUNCTION, &Session::onProgress);
    m_easy.set(CURLOPT_XFERINFODATA, static_cast<void*>(this));
    m_easy.set(CURLOPT_NOPROGRESS, 0L);
    // One connection at a time: going to another server closes the previous connection first.
    m_multi.setMaxTotalConnections(1);
}

HttpClient::Session::~Session() { m_silent = true; }

void HttpClient::Session::resetExchange() {
    m_head.reset();
    m_body = Body::None;
    m_taken = 0;
}

void HttpClient::Session::exchange(const QString& address, QIODevice* stream, bool followsRedirects) {
    m_latest.reset();
    m_followsRedirects = followsRedirects;
    const AddressParts parts = splitAddress(address);
    m_secure = isScheme(parts, "https");
    // libcurl would guess a scheme for an address without one, and try once more on a
    // scheme it does not speak here.
    if (!m_secure && !isScheme(parts, "http"))
        throw RequestError(
            address,
            parts.protocol.isEmpty()
                ? QStringLiteral("http:// か https:// で始まるアドレスではありません")
                : QStringLiteral("%1 のアドレスには対応していません（http と https だけです）").arg(parts.protocol));
    if (m_secure && !m_httpsAllowed) throw RequestError(address, httpsOffCause());
    if (m_secure && !m_trustStoreProblem.isEmpty()) throw RequestError(address, m_trustStoreProblem);
    m_stream = stream;
    m_address = address;
    m_host = parts.host;
    m_easy.set(CURLOPT_URL, address.toUtf8().constData());
    if (stream)
        m_easy.set(CURLOPT_HTTPGET, 1L);
    else
        m_easy.set(CURLOPT_NOBODY, 1L);

    for (int attempt = 0;; ++attempt) {
        resetExchange();
        const CURLcode code = perform(attempt > 0);
        rethrowFailure();
        if (code == CURLE_ABORTED_BY_CALLBACK && m_client.cancelRequested()) throw RunCancelled();
        if (code == CURLE_OK) {
            if (!m_head.complete()) throw RequestError(address, QStringLiteral("サーバーが応答を返しませんでした"));
            return;
        }
        // A reused connection can die under a request, or hold stray bytes that a server
        // sent after a HEAD response; one more try on a new connection settles both.
        if (attempt == 0 && !m_head.statusSeen() && isRetryableOnFreshConnection(code) &&
            m_easy.infoLong(CURLINFO_NUM_CONNECTS) == 0)
            continue;
        throw RequestError(address, describe(code));
    }
}

CURLcode HttpClient::Session::perform(bool freshConnection) {
    m_easy.set(CURLOPT_FRESH_CONNECT, freshConnection ? 1L : 0L);
    m_lookingUp = false;
    m_watch.noteServerStates();
    m_easy.clearError();
    return m_multi.perform(m_easy, m_stall);
}

void HttpClient::Session::rethrowFailure() {
    if (m_failure) {
        std::exception_ptr failure = m_failure;
        m_failure = nullptr;
        std::rethrow_exception(failure);
    }
}

QString HttpClient::Session::describe(CURLcode code) const {
    TransferFacts facts;
    facts.host = m_host;
    facts.curlText = m_easy.errorText(code);
    facts.osError = code == CURLE_COULDNT_CONNECT ? m_easy.infoLong(CURLINFO_OS_ERRNO) : 0;
    facts.verifyResult = m_easy.infoLong(CURLINFO_SSL_VERIFYRESULT);
    facts.verdict = m_stall.verdict();
    facts.limitSeconds = std::chrono::duration_cast<std::chrono::seconds>(m_stall.limit()).count();
    facts.lookingUp = m_lookingUp;
    return transferFailureCause(code, facts);
}

void HttpClient::Session::disconnect() {
    if (!m_watch.anyOpen()) return;
    m_watch.noteServerStates();
    m_multi.closeConnections();
    rethrowFailure();
}

void HttpClient::Session::allowHttps(bool allowed) {
    m_httpsAllowed = allowed;
    m_easy.set(CURLOPT_PROTOCOLS_STR, allowed ? "http,https" : "http");
    m_trustStoreProblem.clear();
    if (!allowed) return;
    QByteArray trustStore;
    try {
        trustStore = trustStoreFromEnvironment();
    } catch (const Error& unusable) {
        m_trustStoreProblem = unusable.message();
        return;
    }
    if (trustStore.isEmpty()) return;
    // The named file replaces the system's store, as it does for curl.
    m_easy.set(CURLOPT_CAINFO, trustStore.constData());
    m_easy.set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
}

void HttpClient::Session::status(const QString& text) {
    if (!m_silent && m_client.statusChanged) m_client.statusChanged(text);
}

template <typename F>
bool HttpClient::Session::guarded(F&& action) {
    if (m_failure) return false;
    try {
        action();
        return true;
    } catch (...) {
        m_failure = std::current_exception();
        return false;
    }
}

void HttpClient::Session::headerLine(const char* data, size_t size) {
    m_stall.received();
    switch (m_head.feed(QByteArray(data, qsizetype(size)))) {
    case HttpResponseHead::Line::Status: m_latest = LatestResponse{m_head.code(), HttpResponse()}; break;
    case HttpResponseHead::Line::Header:
        if (!m_head.conflictingLengths().isEmpty())
            throw RequestError(m_address,
                               QStringLiteral("応答の Content-Length が食い違っているため受け取りません（%1）")
                                   .arg(QString::fromLatin1(m_head.conflictingLengths())));
        if (m_head.hasLocation() && m_latest->response.location.isEmpty())
            m_latest->response.location = QString::fromUtf8(m_head.location());
        break;
    case HttpResponseHead::Line::End:
        if (m_head.interim()) break;
        m_latest->response.contentLength = m_head.contentLength();
        m_latest->response.lastModified = httpDate(m_head.lastModified());
        headEnded();
        break;
    case HttpResponseHead::Line::Ignored: break;
    }
}

// Decides where the body goes, and announces it, once the head of a final response is in.
void HttpClient::Session::headEnded() {
    const int code = m_head.code();
    if (!m_stream || code == 204 || code == 304) {
        m_body = Body::None;
        return;
    }
    const bool followed = isRedirect(m_head) && m_followsRedirects;
    if (code >= 200 && code < 300 && !followed)
        m_body = Body::Stream;
    else
        m_body = Body::Discard;
    if (m_head.contentLength() == 0) return;
    if (m_head.chunked()) status(QStringLiteral("チャンク開始"));
    if (m_client.workBegins) m_client.workBegins(m_head.contentLength() > 0 ? m_head.contentLength() : 0);
}

void HttpClient::Session::bodyData(const char* data, size_t size) {
    m_stall.received();
    const auto length = qint64(size);
    if (m_body == Body::Stream) {
        errno = 0;
        if (m_stream->write(data, length) != length) {
            const int error = errno;
            throw StreamWriteError(error != 0 ? systemReason(error) : m_stream->errorString());
        }
    }
    m_taken += length;
    if (m_client.workAdvanced) m_client.workAdvanced(m_taken);
}

void HttpClient::Session::resolving() {
    m_lookingUp = true;
    if (!isIpLiteral(m_host)) status(QStringLiteral("ホスト名 %1 を解決中。").arg(escapeControls(m_host)));
}

curl_socket_t HttpClient::Session::openSocket(const curl_sockaddr& address) {
    m_lookingUp = false;
    status(QStringLiteral("%1 と接続中。").arg(addressText(address)));
    const int socket = ::socket(address.family, address.socktype | SOCK_CLOEXEC, address.protocol);
    if (socket < 0) return CURL_SOCKET_BAD;
    m_watch.opened(socket, m_secure);
    m_stall.opened(socket);
    return socket;
}

void HttpClient::Session::connectionReady() {
    if (m_watch.takeNewConnection()) status(QStringLiteral("接続。"));
}

void HttpClient::Session::closeSocket(curl_socket_t socket) {
    const ConnectionWatch::Closing closing = m_watch.closing(socket);
    m_stall.closed(socket);
    if (closing == ConnectionWatch::Closing::ByClient) status(QStringLiteral("切断中。"));
    ::close(socket);
    if (closing != ConnectionWatch::Closing::NeverConnected) status(QStringLiteral("切断されました。"));
}

size_t HttpClient::Session::onHeader(char* data, size_t size, size_t count, void* self) {
    auto* session = static_cast<Session*>(self);
    return session->guarded([&] { session->headerLine(data, size * count); }) ? size * count : 0;
}

size_t HttpClient::Session::onWrite(char* data, size_t size, size_t count, void* self) {
    auto* session = static_cast<Session*>(self);
    return session->guarded([&] { session->bodyData(data, size * count); }) ? size * count : CURL_WRITEFUNC_ERROR;
}

int HttpClient::Session::onResolverStart(void*, void*, void* self) {
    auto* session = static_cast<Session*>(self);
    return session->guarded([&] { session->resolving(); }) ? 0 : 1;
}

curl_socket_t HttpClient::Session::onOpenSocket(void* self, curlsocktype purpose, curl_sockaddr* address) {
    auto* session = static_cast<Session*>(self);
    if (purpose != CURLSOCKTYPE_IPCXN) return CURL_SOCKET_BAD;
    curl_socket_t socket = CURL_SOCKET_BAD;
    session->guarded([&] { socket = session->openSocket(*address); });
    return socket;
}

int HttpClient::Session::onPrerequest(void* self, char*, char*, int, int) {
    auto* session = static_cast<Session*>(self);
    return session->guarded([&] { session->connectionReady(); }) ? CURL_PREREQFUNC_OK : CURL_PREREQFUNC_ABORT;
}

int HttpClient::Session::onCloseSocket(void* self, curl_socket_t socket) {
    auto* session = static_cast<Session*>(self);
    if (!session->guarded([&] { session->closeSocket(socket); })) ::close(socket);
    return 0;
}

int HttpClient::Session::onProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Session*>(self)->m_client.cancelRequested() ? 1 : 0;
}

HttpClient::HttpClient() : HttpClient(std::make_shared<CurlShare>()) {}

HttpClient::HttpClient(std::shared_ptr<CurlShare> cookies)
    : m_cookies(std::move(cookies)), m_session(std::make_unique<Session>(*this, *m_cookies)) {
    setStallTimeout(kDefaultStallTimeout);
}

std::unique_ptr<HttpClient> HttpClient::sibling() const {
    std::unique_ptr<HttpClient> client(new HttpClient(m_cookies));
    client->setStallTimeout(m_stallTimeout);
    client->setHttpsEnabled(m_httpsEnabled);
    client->m_followsRedirects = m_followsRedirects;
    client->m_connectionLimit = m_connectionLimit;
    client->m_cancel = m_cancel;
    return client;
}

void HttpClient::setConnectionLimit(int count) { m_connectionLimit = qBound(1, count, kMaxConnectionLimit); }

HttpClient::~HttpClient() = default;

void HttpClient::head(const QString& address) { request(address, nullptr); }

void HttpClient::get(const QString& address, QIODevice& stream) { request(address, &stream); }

int HttpClient::responseCode() const { return m_responseCode; }

const HttpResponse& HttpClient::response() const { return m_response; }

QString HttpClient::url() const { return m_url.isEmpty() ? QString() : shownAddress(m_url); }

void HttpClient::disconnect() { m_session->disconnect(); }

void HttpClient::setStallTimeout(int seconds) {
    if (seconds < 0) seconds = kDefaultStallTimeout;
    m_stallTimeout = seconds;
    m_session->setStallLimit(std::chrono::seconds(seconds));
}

void HttpClient::setHttpsEnabled(bool enabled) {
    m_session->allowHttps(enabled);
    m_httpsEnabled = enabled;
}

// The code and head of the response the session saw last; those of an earlier response stay
// when the exchange failed before a status line.
void HttpClient::takeLatestResponse() {
    if (const std::optional<LatestResponse>& latest = m_session->latest()) {
        m_responseCode = latest->code;
        m_response = latest->response;
    }
}

void HttpClient::request(QString address, QIODevice* stream) {
    QString current = std::move(address);  // by value: the caller may pass response().location
    m_responseCode = -1;
    m_response = HttpResponse();
    m_redirectLimitReached = false;
    int redirects = 0;
    for (;;) {
        if (cancelRequested()) throw RunCancelled();
        m_url = current;
        try {
            m_session->exchange(current, stream, m_followsRedirects);
        } catch (...) {
            takeLatestResponse();
            throw;
        }
        takeLatestResponse();
        const HttpResponseHead& head = m_session->head();
        if (m_followsRedirects && isRedirect(head)) {
            if (++redirects >= kRedirectLimit) {
                m_redirectLimitReached = true;
                throw RequestError(current, QStringLiteral("リダイレクトが %1 回続いたため、たどるのをやめました（%2）")
                                                .arg(kRedirectLimit)
                                                .arg(QString::fromUtf8(head.statusLine())));
            }
            try {
                current = resolveReference(current, m_response.location);
                m_response.locationAddress = current;
            } catch (const Error& unusable) {
                throw RequestError(
                    current,
                    QStringLiteral("リダイレクト先のアドレスが正しくありません（%1）").arg(unusable.message()));
            }
            continue;
        }
        if (head.code() < 200 || head.code() >= 300)
            throw RequestError(
                current,
                QStringLiteral("サーバーがエラーを返しました（%1）").arg(QString::fromUtf8(head.statusLine())));
        return;
    }
}

}  // namespace pagrove
