#include "engine/net/http_exchange.h"

#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <QIODevice>

#include "engine/common/error.h"
#include "engine/common/log_text.h"
#include "engine/net/http_address.h"
#include "engine/net/https_support.h"
#include "engine/net/transfer_failure.h"
#include "engine/net/transfer_loop.h"

namespace pagrove {

namespace {

const char kUserAgent[] = "Mozilla/3.0 (compatible; Indy Library)";
// libcurl's longest connect time-out, so that only the system's own ends a connect.
const long kNoConnectTimeout = 2147483L;

struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// The request headers every exchange sends, made once.
curl_slist* requestHeaders() {
    static const std::unique_ptr<curl_slist, SlistDeleter> headers = [] {
        std::unique_ptr<curl_slist, SlistDeleter> list;
        for (const char* line : {"Accept: text/html, */*", "Accept-Encoding: identity"}) {
            curl_slist* extended = curl_slist_append(list.get(), line);
            if (!extended) throw Error(QStringLiteral("Out of memory while preparing request headers"));
            // The list grew in place: extended is its head and owns the earlier entries.
            static_cast<void>(list.release());
            list.reset(extended);
        }
        return list;
    }();
    return headers.get();
}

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

HttpExchange::HttpExchange(TransferLoop& loop) : m_loop(loop) {
    const TransferSettings& settings = loop.settings;
    m_easy.set(CURLOPT_PROTOCOLS_STR, settings.httpsAllowed ? "http,https" : "http");
    m_easy.set(CURLOPT_SSL_VERIFYPEER, 1L);
    m_easy.set(CURLOPT_SSL_VERIFYHOST, 2L);
    if (!settings.trustStore.isEmpty()) {
        // The named file replaces the system's store, as it does for curl.
        m_easy.set(CURLOPT_CAINFO, settings.trustStore.constData());
        m_easy.set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
    }
    // HTTP/2 where an https server offers it (ALPN); plain http stays HTTP/1.1.
    m_easy.set(CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_2TLS));
    // Waits for a connection being opened to the same server rather than opening another,
    // so that requests to an HTTP/2 server share one.
    m_easy.set(CURLOPT_PIPEWAIT, 1L);
    m_easy.set(CURLOPT_USERAGENT, kUserAgent);
    m_easy.set(CURLOPT_HTTPHEADER, requestHeaders());
    m_easy.set(CURLOPT_FOLLOWLOCATION, 0L);
    m_easy.set(CURLOPT_PROXY, "");
    m_easy.set(CURLOPT_NOPROXY, "*");
    m_easy.set(CURLOPT_COOKIEFILE, "");
    m_easy.set(CURLOPT_SHARE, loop.share().get());
    m_easy.set(CURLOPT_PATH_AS_IS, 1L);
    m_easy.set(CURLOPT_NOSIGNAL, 1L);
    // A transfer given up during its name lookup leaves the lookup behind instead of waiting
    // for the system's resolver, whose own time-outs know nothing of the stall limit.
    m_easy.set(CURLOPT_QUICK_EXIT, 1L);
    m_easy.set(CURLOPT_CONNECTTIMEOUT, kNoConnectTimeout);
    // Every new connection looks its host up again, as the resolving status says.
    m_easy.set(CURLOPT_DNS_CACHE_TIMEOUT, 0L);
    m_easy.set(CURLOPT_HEADERFUNCTION, &HttpExchange::onHeader);
    m_easy.set(CURLOPT_HEADERDATA, static_cast<void*>(this));
    m_easy.set(CURLOPT_WRITEFUNCTION, &HttpExchange::onWrite);
    m_easy.set(CURLOPT_WRITEDATA, static_cast<void*>(this));
    m_easy.set(CURLOPT_RESOLVER_START_FUNCTION, &HttpExchange::onResolverStart);
    m_easy.set(CURLOPT_RESOLVER_START_DATA, static_cast<void*>(this));
    m_easy.set(CURLOPT_OPENSOCKETFUNCTION, &HttpExchange::onOpenSocket);
    m_easy.set(CURLOPT_OPENSOCKETDATA, static_cast<void*>(this));
    m_easy.set(CURLOPT_PREREQFUNCTION, &HttpExchange::onPrerequest);
    m_easy.set(CURLOPT_PREREQDATA, static_cast<void*>(this));
    // A connection outlives the exchange that opened it: its closing is the loop's to tell.
    m_easy.set(CURLOPT_CLOSESOCKETFUNCTION, &TransferLoop::onCloseSocket);
    m_easy.set(CURLOPT_CLOSESOCKETDATA, static_cast<void*>(&loop));
    m_easy.set(CURLOPT_XFERINFOFUNCTION, &HttpExchange::onProgress);
    m_easy.set(CURLOPT_XFERINFODATA, static_cast<void*>(this));
    m_easy.set(CURLOPT_NOPROGRESS, 0L);
    m_stall.setLimit(settings.stallLimit);
}

HttpExchange::~HttpExchange() {
    if (m_attached) m_loop.detach(*this);
}

void HttpExchange::start(const QString& address, QIODevice* stream, bool followsRedirects, long bufferSize) {
    m_latest.reset();
    m_failure = nullptr;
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
    const TransferSettings& settings = m_loop.settings;
    if (m_secure && !settings.httpsAllowed) throw RequestError(address, httpsOffCause());
    if (m_secure && !settings.trustStoreProblem.isEmpty()) throw RequestError(address, settings.trustStoreProblem);
    m_stream = stream;
    m_address = address;
    m_host = parts.host;
    // A rider keeps a cookie store of its own, empty: it sends none and what it is sent goes
    // with it.
    if (m_mayShare) m_easy.set(CURLOPT_SHARE, static_cast<CURLSH*>(nullptr));
    m_easy.set(CURLOPT_URL, address.toUtf8().constData());
    // libcurl refuses a new size on a handle that has spoken HTTP/2: it keeps the one it has.
    if (bufferSize != m_bufferSize && (m_bufferSize == 0 || m_easy.trySet(CURLOPT_BUFFERSIZE, bufferSize))) {
        if (m_bufferSize == 0) m_easy.set(CURLOPT_BUFFERSIZE, bufferSize);
        m_bufferSize = bufferSize;
    }
    if (stream)
        m_easy.set(CURLOPT_HTTPGET, 1L);
    else
        m_easy.set(CURLOPT_NOBODY, 1L);
    m_attempt = 0;
    launch(false);
}

void HttpExchange::launch(bool freshConnection) {
    m_head.reset();
    m_body = Body::None;
    m_taken = 0;
    m_lookingUp = false;
    m_httpVersion = 0;
    m_socket = -1;
    m_callbackFailure = nullptr;
    m_easy.set(CURLOPT_FRESH_CONNECT, freshConnection ? 1L : 0L);
    m_easy.clearError();
    m_stall.start();
    m_loop.attach(*this);
    m_attached = true;
}

void HttpExchange::end(std::exception_ptr failure) {
    m_failure = std::move(failure);
    if (finished) finished();
}

void HttpExchange::transferEnded(CURLcode code) {
    m_attached = false;
    long version = 0;
    if (curl_easy_getinfo(m_easy.get(), CURLINFO_HTTP_VERSION, &version) == CURLE_OK) m_httpVersion = version;
    std::exception_ptr failure;
    try {
        if (m_callbackFailure) std::rethrow_exception(std::exchange(m_callbackFailure, nullptr));
        if (code == CURLE_ABORTED_BY_CALLBACK && m_loop.settings.cancelRequested()) throw RunCancelled();
        if (code == CURLE_OK) {
            if (!m_head.complete()) throw RequestError(m_address, QStringLiteral("サーバーが応答を返しませんでした"));
        } else {
            // A reused connection can die under a request, or hold stray bytes that a server
            // sent after a HEAD response; one more try on a new connection settles both.
            if (!m_mayShare && m_attempt == 0 && !m_head.statusSeen() && isRetryableOnFreshConnection(code) &&
                m_easy.infoLong(CURLINFO_NUM_CONNECTS) == 0) {
                ++m_attempt;
                launch(true);
                return;
            }
            throw RequestError(m_address, describe(code));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    end(failure);
}

bool HttpExchange::stillWaiting() { return m_stall.check() == StallWatch::Verdict::Waiting; }

void HttpExchange::giveUp() {
    // Leaving takes the transfer out and closes its connection; a name lookup under way is
    // left behind.
    m_loop.detach(*this);
    m_attached = false;
    end(std::make_exception_ptr(RequestError(m_address, describe(CURLE_OPERATION_TIMEDOUT))));
}

QString HttpExchange::describe(CURLcode code) const {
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

void HttpExchange::status(const QString& text) {
    if (statusChanged) statusChanged(text);
}

template <typename F>
bool HttpExchange::guarded(F&& action) {
    if (m_callbackFailure) return false;
    try {
        action();
        return true;
    } catch (...) {
        m_callbackFailure = std::current_exception();
        return false;
    }
}

void HttpExchange::headerLine(const char* data, size_t size) {
    m_stall.received(size);
    switch (m_head.feed(QByteArray(data, qsizetype(size)))) {
    case HttpResponseHead::Line::Status: m_latest = ResponseSeen{m_head.code(), HttpResponse()}; break;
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
        m_latest->response.setsCookie = m_head.setsCookie();
        headEnded();
        break;
    case HttpResponseHead::Line::Ignored: break;
    }
}

// Decides where the body goes, and announces it, once the head of a final response is in.
void HttpExchange::headEnded() {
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
    if (workBegins) workBegins(m_head.contentLength() > 0 ? m_head.contentLength() : 0);
}

void HttpExchange::bodyData(const char* data, size_t size) {
    m_stall.received(size);
    const auto length = qint64(size);
    if (m_body == Body::Stream) {
        errno = 0;
        if (m_stream->write(data, length) != length) {
            const int error = errno;
            throw StreamWriteError(error != 0 ? systemReason(error) : m_stream->errorString(), error);
        }
    }
    m_taken += length;
    if (workAdvanced) workAdvanced(m_taken);
}

void HttpExchange::refuseOwnConnection() const {
    if (m_mayShare) throw RequestError(m_address, QStringLiteral("開いている接続に相乗りできませんでした"));
}

void HttpExchange::resolving() {
    refuseOwnConnection();
    m_lookingUp = true;
    if (!isIpLiteral(m_host)) status(QStringLiteral("ホスト名 %1 を解決中。").arg(escapeControls(m_host)));
}

curl_socket_t HttpExchange::openSocket(const curl_sockaddr& address) {
    refuseOwnConnection();
    m_lookingUp = false;
    status(QStringLiteral("%1 と接続中。").arg(addressText(address)));
    const int socket = ::socket(address.family, address.socktype | SOCK_CLOEXEC, address.protocol);
    if (socket < 0) return CURL_SOCKET_BAD;
    m_loop.watch().opened(socket, m_secure, this);
    m_stall.opened(socket);
    return socket;
}

void HttpExchange::connectionReady(int localPort) {
    const ConnectionWatch::Serving serving = m_loop.watch().ready(this, localPort);
    m_socket = serving.socket;
    if (m_mayShare && (serving.newConnection || !m_mayShare(serving.socket))) refuseOwnConnection();
    if (serving.newConnection) status(QStringLiteral("接続。"));
    // A connection of its own counts every byte; a shared one only what reaches this exchange.
    if (serving.socket >= 0 && serving.alone && !serving.newConnection) m_stall.track(serving.socket);
}

size_t HttpExchange::onHeader(char* data, size_t size, size_t count, void* self) {
    auto* exchange = static_cast<HttpExchange*>(self);
    return exchange->guarded([&] { exchange->headerLine(data, size * count); }) ? size * count : 0;
}

size_t HttpExchange::onWrite(char* data, size_t size, size_t count, void* self) {
    auto* exchange = static_cast<HttpExchange*>(self);
    return exchange->guarded([&] { exchange->bodyData(data, size * count); }) ? size * count : CURL_WRITEFUNC_ERROR;
}

int HttpExchange::onResolverStart(void*, void*, void* self) {
    auto* exchange = static_cast<HttpExchange*>(self);
    return exchange->guarded([&] { exchange->resolving(); }) ? 0 : 1;
}

curl_socket_t HttpExchange::onOpenSocket(void* self, curlsocktype purpose, curl_sockaddr* address) {
    auto* exchange = static_cast<HttpExchange*>(self);
    if (purpose != CURLSOCKTYPE_IPCXN) return CURL_SOCKET_BAD;
    curl_socket_t socket = CURL_SOCKET_BAD;
    exchange->guarded([&] { socket = exchange->openSocket(*address); });
    return socket;
}

int HttpExchange::onPrerequest(void* self, char*, char*, int, int connLocalPort) {
    auto* exchange = static_cast<HttpExchange*>(self);
    return exchange->guarded([&] { exchange->connectionReady(connLocalPort); }) ? CURL_PREREQFUNC_OK
                                                                                : CURL_PREREQFUNC_ABORT;
}

int HttpExchange::onProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<HttpExchange*>(self)->m_loop.settings.cancelRequested() ? 1 : 0;
}

}  // namespace pagrove
