#pragma once

// Internal to the engine: the only header that includes libcurl's.

#include <array>
#include <memory>
#include <mutex>
#include <type_traits>

#include <curl/curl.h>

#include <QString>

namespace pagrove {

class StallWatch;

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

    long infoLong(CURLINFO info) const;

    // Empties the error buffer before a transfer, and reads it after one.
    void clearError();
    QString errorText(CURLcode code) const;

private:
    void check(CURLoption option, CURLcode code) const;

    CURL* m_handle;
    std::unique_ptr<char[]> m_errorBuffer;
};

// A multi handle that runs one easy handle's transfer at a time. Its connection cache is
// what keeps connections alive between transfers.
class CurlMulti {
public:
    CurlMulti();
    ~CurlMulti();
    CurlMulti(const CurlMulti&) = delete;
    CurlMulti& operator=(const CurlMulti&) = delete;

    void setMaxTotalConnections(long count);
    // Runs the transfer to its end and returns its result. A transfer that the stall watch
    // gives up (nothing or too little received) is abandoned with CURLE_OPERATION_TIMEDOUT,
    // its connection closed and a name lookup under way left behind.
    CURLcode perform(CurlHandle& easy, StallWatch& stall);
    // Closes every cached connection now (the close-socket callbacks run inside).
    void closeConnections();

private:
    void create();
    void destroy();

    CURLM* m_multi = nullptr;
    long m_maxTotalConnections = 0;
};

// A cookie store for several easy handles, each of which may run on a thread of its own:
// libcurl takes the store's lock around every use. Outlives every handle set to use it.
class CurlShare {
public:
    CurlShare();
    ~CurlShare();
    CurlShare(const CurlShare&) = delete;
    CurlShare& operator=(const CurlShare&) = delete;

    CURLSH* get() const { return m_share; }

private:
    static void lock(CURL* easy, curl_lock_data data, curl_lock_access access, void* self);
    static void unlock(CURL* easy, curl_lock_data data, void* self);

    CURLSH* m_share;
    std::array<std::mutex, CURL_LOCK_DATA_LAST> m_locks;
};

}  // namespace pagrove
