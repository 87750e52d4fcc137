#include "engine/net/curl_handle.h"

#include <chrono>

#include <curl/options.h>

#include "engine/common/error.h"
#include "engine/net/curl_global.h"
#include "engine/net/stall_watch.h"

namespace pagrove {

CurlGlobal::CurlGlobal() {
    const CURLcode code = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (code != CURLE_OK)
        throw Error(
            QStringLiteral("libcurl could not be initialised: %1").arg(QString::fromUtf8(curl_easy_strerror(code))));
}

CurlGlobal::~CurlGlobal() { curl_global_cleanup(); }

QString curlErrorText(CURLcode code, const char* errorBuffer) {
    if (errorBuffer && errorBuffer[0] != '\0') return QString::fromUtf8(errorBuffer);
    return QString::fromUtf8(curl_easy_strerror(code));
}

CurlHandle::CurlHandle() : m_handle(curl_easy_init()), m_errorBuffer(new char[CURL_ERROR_SIZE]) {
    if (!m_handle) throw Error(QStringLiteral("libcurl could not create a transfer handle"));
    clearError();
    const CURLcode code = curl_easy_setopt(m_handle, CURLOPT_ERRORBUFFER, m_errorBuffer.get());
    if (code != CURLE_OK) {
        curl_easy_cleanup(m_handle);
        throw Error(
            QStringLiteral("libcurl refused its error buffer: %1").arg(QString::fromUtf8(curl_easy_strerror(code))));
    }
}

CurlHandle::~CurlHandle() { curl_easy_cleanup(m_handle); }

long CurlHandle::infoLong(CURLINFO info) const {
    long value = 0;
    const CURLcode code = curl_easy_getinfo(m_handle, info, &value);
    if (code != CURLE_OK)
        throw Error(QStringLiteral("libcurl could not report transfer information %1: %2")
                        .arg(int(info))
                        .arg(QString::fromUtf8(curl_easy_strerror(code))));
    return value;
}

void CurlHandle::clearError() { m_errorBuffer[0] = '\0'; }

QString CurlHandle::errorText(CURLcode code) const { return curlErrorText(code, m_errorBuffer.get()); }

void CurlHandle::check(CURLoption option, CURLcode code) const {
    if (code == CURLE_OK) return;
    const curl_easyoption* described = curl_easy_option_by_id(option);
    const QString name =
        described ? QStringLiteral("CURLOPT_%1").arg(QString::fromUtf8(described->name)) : QString::number(int(option));
    throw Error(QStringLiteral("libcurl refused option %1: %2").arg(name, QString::fromUtf8(curl_easy_strerror(code))));
}

CurlMulti::CurlMulti() { create(); }

CurlMulti::~CurlMulti() { destroy(); }

void CurlMulti::create() {
    m_multi = curl_multi_init();
    if (!m_multi) throw Error(QStringLiteral("libcurl could not create a connection cache"));
    if (m_maxTotalConnections > 0) setMaxTotalConnections(m_maxTotalConnections);
}

void CurlMulti::destroy() {
    if (m_multi) curl_multi_cleanup(m_multi);
    m_multi = nullptr;
}

void CurlMulti::setMaxTotalConnections(long count) {
    const CURLMcode code = curl_multi_setopt(m_multi, CURLMOPT_MAX_TOTAL_CONNECTIONS, count);
    if (code != CURLM_OK)
        throw Error(QStringLiteral("libcurl refused the connection limit: %1")
                        .arg(QString::fromUtf8(curl_multi_strerror(code))));
    m_maxTotalConnections = count;
}

namespace {

void checkMulti(CURLMcode code, const char* what) {
    if (code != CURLM_OK)
        throw Error(QStringLiteral("libcurl %1 failed: %2")
                        .arg(QString::fromUtf8(what), QString::fromUtf8(curl_multi_strerror(code))));
}

// Takes the easy handle out of the multi handle on every path.
class Attached {
public:
    Attached(CURLM* multi, CURL* easy) : m_multi(multi), m_easy(easy) {
        checkMulti(curl_multi_add_handle(multi, easy), "curl_multi_add_handle");
    }
    ~Attached() { curl_multi_remove_handle(m_multi, m_easy); }
    Attached(const Attached&) = delete;
    Attached& operator=(const Attached&) = delete;

private:
    CURLM* m_multi;
    CURL* m_easy;
};

}  // namespace

CURLcode CurlMulti::perform(CurlHandle& easy, StallWatch& stall) {
    const std::chrono::milliseconds maxWait(1000);
    Attached attached(m_multi, easy.get());
    stall.start();
    int running = 1;
    while (running) {
        checkMulti(curl_multi_perform(m_multi, &running), "curl_multi_perform");
        if (!running) break;
        if (stall.check() != StallWatch::Verdict::Waiting)
            return CURLE_OPERATION_TIMEDOUT;  // leaving detaches the transfer and closes its connection
        const auto wait = stall.nextCheck(maxWait);
        checkMulti(curl_multi_poll(m_multi, nullptr, 0, int(wait.count()), nullptr), "curl_multi_poll");
    }
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(m_multi, &queued)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == easy.get()) return message->data.result;
    }
    throw Error(QStringLiteral("libcurl ended a transfer without a result"));
}

void CurlMulti::closeConnections() {
    destroy();
    create();
}

namespace {

void checkShare(CURLSHcode code, const char* what) {
    if (code != CURLSHE_OK)
        throw Error(QStringLiteral("libcurl refused the shared cookie store (%1): %2")
                        .arg(QString::fromUtf8(what), QString::fromUtf8(curl_share_strerror(code))));
}

}  // namespace

CurlShare::CurlShare() : m_share(curl_share_init()) {
    if (!m_share) throw Error(QStringLiteral("libcurl could not create a shared cookie store"));
    try {
        checkShare(curl_share_setopt(m_share, CURLSHOPT_LOCKFUNC, &CurlShare::lock), "lock");
        checkShare(curl_share_setopt(m_share, CURLSHOPT_UNLOCKFUNC, &CurlShare::unlock), "unlock");
        checkShare(curl_share_setopt(m_share, CURLSHOPT_USERDATA, static_cast<void*>(this)), "user data");
        checkShare(curl_share_setopt(m_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE), "cookies");
    } catch (...) {
        curl_share_cleanup(m_share);
        throw;
    }
}

CurlShare::~CurlShare() { curl_share_cleanup(m_share); }

void CurlShare::lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
    static_cast<CurlShare*>(self)->m_locks[size_t(data)].lock();
}

void CurlShare::unlock(CURL*, curl_lock_data data, void* self) {
    static_cast<CurlShare*>(self)->m_locks[size_t(data)].unlock();
}

}  // namespace pagrove
