#pragma once

// Internal to the engine: one request and its response on the client's transfer loop.

#include <chrono>
#include <exception>
#include <functional>
#include <optional>

#include <QString>

#include "engine/net/curl_handle.h"
#include "engine/net/http_client.h"
#include "engine/net/http_response_head.h"
#include "engine/net/stall_watch.h"

class QIODevice;

namespace pagrove {

class TransferLoop;

// A response's status code and what the client keeps of its head.
struct ResponseSeen {
    int code = -1;
    HttpResponse response;
};

// One request and its response, no redirects: started, then moved on by the loop together
// with every other exchange under way, until finished() is called. It tells its owner of
// progress and connection events through its own hooks.
class HttpExchange {
public:
    explicit HttpExchange(TransferLoop& loop);
    // Leaves the loop if still under way: its connection or stream is closed.
    ~HttpExchange();
    HttpExchange(const HttpExchange&) = delete;
    HttpExchange& operator=(const HttpExchange&) = delete;

    // Starts the request (HEAD when stream is null). An address that is not to be requested
    // at all raises RequestError at once. With followsRedirects, the body of a redirect is not
    // the caller's.
    void start(const QString& address, QIODevice* stream, bool followsRedirects, long bufferSize);
    bool running() const { return m_attached; }

    // Set before start(): the exchange never opens a connection of its own. It goes only on a
    // connection already open to its server that mayShare(socket) accepts; a name lookup or a
    // socket it would need fails at once, without a byte sent.
    void rideAlong(std::function<bool(int socket)> mayShare) { m_mayShare = std::move(mayShare); }
    // The connection the latest attempt was given, -1 before one was.
    int servingSocket() const { return m_socket; }
    // The stall and trickle limits count from now, as if the exchange had just begun.
    void restartStallWatch() { m_stall.start(); }

    // After finished: null when a whole response came back, else why not.
    std::exception_ptr failure() const { return m_failure; }
    const HttpResponseHead& head() const { return m_head; }
    // What the latest response said, as far as its head came in; nothing when no status line
    // came back.
    const std::optional<ResponseSeen>& latest() const { return m_latest; }
    bool spokeHttp2() const { return m_httpVersion == CURL_HTTP_VERSION_2_0; }
    bool spokeHttp1() const { return m_httpVersion == CURL_HTTP_VERSION_1_0 || m_httpVersion == CURL_HTTP_VERSION_1_1; }

    std::function<void()> finished;
    std::function<void(const QString& text)> statusChanged;
    std::function<void(qint64 max)> workBegins;
    std::function<void(qint64 count)> workAdvanced;

    // For the loop.
    CurlHandle& easy() { return m_easy; }
    void transferEnded(CURLcode code);
    bool stillWaiting();  // false: stalled or trickling, to be given up
    std::chrono::milliseconds nextCheck(std::chrono::milliseconds maxWait) const { return m_stall.nextCheck(maxWait); }
    void giveUp();  // after stillWaiting() said false
    void socketClosing(int socket) { m_stall.closed(socket); }
    void status(const QString& text);

private:
    enum class Body { None, Discard, Stream };

    void launch(bool freshConnection);
    void end(std::exception_ptr failure);
    QString describe(CURLcode code) const;
    void headerLine(const char* data, size_t size);
    void headEnded();
    void bodyData(const char* data, size_t size);
    void refuseOwnConnection() const;  // raises when the exchange may only ride along
    void resolving();
    curl_socket_t openSocket(const curl_sockaddr& address);
    void connectionReady(int localPort);
    template <typename F>
    bool guarded(F&& action);

    static size_t onHeader(char* data, size_t size, size_t count, void* self);
    static size_t onWrite(char* data, size_t size, size_t count, void* self);
    static int onResolverStart(void* resolverState, void* reserved, void* self);
    static curl_socket_t onOpenSocket(void* self, curlsocktype purpose, curl_sockaddr* address);
    static int onPrerequest(void* self, char* connPrimaryIp, char* connLocalIp, int connPrimaryPort, int connLocalPort);
    static int onProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t);

    TransferLoop& m_loop;
    StallWatch m_stall;
    std::exception_ptr m_callbackFailure;  // raised inside a callback
    std::exception_ptr m_failure;
    bool m_attached = false;
    int m_attempt = 0;
    bool m_followsRedirects = true;
    bool m_secure = false;     // the request goes to an https address
    bool m_lookingUp = false;  // its host name is being looked up, no connection tried yet
    long m_httpVersion = 0;    // of the latest response, CURL_HTTP_VERSION_NONE before one
    int m_socket = -1;
    std::function<bool(int socket)> m_mayShare;  // set: no connection of its own

    QIODevice* m_stream = nullptr;
    QString m_address;
    QString m_host;
    HttpResponseHead m_head;
    std::optional<ResponseSeen> m_latest;
    Body m_body = Body::None;
    qint64 m_taken = 0;
    long m_bufferSize = 0;

    CurlHandle m_easy;
};

}  // namespace pagrove
