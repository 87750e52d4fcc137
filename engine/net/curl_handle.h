#pragma once

// Internal to the engine: the only header that includes libcurl's.

#include <chrono>
#include <memory>
#include <mutex>
#include <type_traits>

#include <curl/curl.h>

#include <QString>

namespace pagrove {

// Text for a failed call: the handle's error buffer when it says something, else libcurl's
// description of the code.
QString curlErrorText(CURLcode code, const char* errorBuffer);

// One easy handle with its error buffer. Every option is checked; a refused option raises
// pagrove::Error naming it.
class CurlHandle {
public:
    CurlHandle();
    ~CurlHandle();
    CurlHandle(const CurlHandle&) = delete;
    CurlHandle& operator=(const CurlHandle&) = delete;

    CURL* get() const { return m_handle; }

    template <typename T>
    void set(CURLoption option, T value) {
        static_assert(!std::is_same_v<T, int>, "libcurl reads long, not int");
        check(option, curl_easy_setopt(m_handle, option, value));
    }

    // The same where a refusal is no failure: false when libcurl refused it.
    template <typename T>
    bool trySet(CURLoption option, T value) {
        static_assert(!std::is_same_v<T, int>, "libcurl reads long, not int");
        return curl_easy_setopt(m_handle, option, value) == CURLE_OK;
    }

    long infoLong(CURLINFO info) const;

    // Empties the error buffer before a transfer, and reads it after one.
    void clearError();
    QString errorText(CURLcode code) const;

private:
    void check(CURLoption option, CURLcode code) const;

    CURL* m_handle;
    std::unique_ptr<char[]> m_errorBuffer;
};

// One multi handle holding every transfer under way, on one thread. Its connection cache keeps
// connections alive between transfers; https connections to one server are multiplexed over
// HTTP/2 where the server offers it.
class CurlMulti {
public:
    CurlMulti();
    ~CurlMulti();
    CurlMulti(const CurlMulti&) = delete;
    CurlMulti& operator=(const CurlMulti&) = delete;

    // Requests at once on one HTTP/2 connection, as far as the server allows (nginx: 128).
    static constexpr long kMaxStreamsPerConnection = 128;
    // Connections to one server at once, open connections in all, and idle ones kept.
    void setLimits(long perHost, long total, long kept);

    void add(CurlHandle& easy);
    // Takes a transfer out, finished or not (an unfinished one loses its connection or stream).
    void remove(CurlHandle& easy) noexcept;
    // Moves every transfer on as far as it can without waiting; the number still running.
    int perform();
    // Waits at most maxWait for any of the transfers' sockets, or for wakeUp().
    void poll(std::chrono::milliseconds maxWait);
    // Callable from any thread: ends the current poll().
    void wakeUp() noexcept;
    // A transfer that has finished since the last call, and its result; false when none.
    bool takeFinished(CURL** easy, CURLcode* result);
    // Closes every cached connection now (the close-socket callbacks run inside). No transfer
    // may be attached.
    void closeConnections();

private:
    void create();
    void destroy();

    CURLM* m_multi = nullptr;
    std::mutex m_wakeUpGuard;  // the handle changes under wakeUp() only while it is held
    long m_perHost = 0;
    long m_total = 0;
    long m_kept = 0;
};

// What the easy handles of one thread share beyond what their multi handle shares by itself
// (connections, name lookups): cookies and TLS sessions. Used from that one thread only, so it
// needs no locks. Outlives every handle set to use it.
class CurlShare {
public:
    CurlShare();
    ~CurlShare();
    CurlShare(const CurlShare&) = delete;
    CurlShare& operator=(const CurlShare&) = delete;

    CURLSH* get() const { return m_share; }
    // Whether the cookie store holds any cookie (true when that cannot be told).
    bool holdsCookies() const;

private:
    CURLSH* m_share;
};

}  // namespace pagrove
