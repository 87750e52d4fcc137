/*
 * Wraps libcurl's global set-up and its easy, multi and share handles, turning most refusals into
 * an Error with libcurl's own text. A transfer is attached with CurlMulti::add(), driven by
 * perform() and poll() in turn, reported by takeFinished() and detached with remove(). The multi
 * handle can be replaced during its owner's life, so the limits are remembered here and the
 * pointer changes under a mutex shared with wakeUp(). Constructors that fail halfway free their
 * handle themselves, since C++ then runs no destructor.
 */
#include "engine/net/curl_handle.h"

#include <chrono>
#include <utility>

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
    // An empty buffer means libcurl wrote no details, which holds only if clearError() ran before
    // the transfer; otherwise an older message would be returned.
    if (errorBuffer && errorBuffer[0] != '\0') return QString::fromUtf8(errorBuffer);
    return QString::fromUtf8(curl_easy_strerror(code));
}

CurlHandle::CurlHandle() : m_handle(curl_easy_init()), m_errorBuffer(new char[CURL_ERROR_SIZE]) {
    if (!m_handle) throw Error(QStringLiteral("libcurl could not create a transfer handle"));
    // new char[] leaves the buffer uninitialised, and errorText() would read garbage if libcurl
    // never wrote to it.
    clearError();
    const CURLcode code = curl_easy_setopt(m_handle, CURLOPT_ERRORBUFFER, m_errorBuffer.get());
    if (code != CURLE_OK) {
        curl_easy_cleanup(m_handle);
        throw Error(
            QStringLiteral("libcurl refused its error buffer: %1").arg(QString::fromUtf8(curl_easy_strerror(code))));
    }
}

// The body runs before the members are destroyed, so the error buffer still exists while libcurl
// closes the handle.
CurlHandle::~CurlHandle() { curl_easy_cleanup(m_handle); }

// info must be one of libcurl's long-valued items: the call writes through the pointer as the
// item's type dictates, and value has room for a long.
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
    // The lookup gives null for an option this libcurl does not know; the message then carries the
    // bare number.
    const curl_easyoption* described = curl_easy_option_by_id(option);
    const QString name =
        described ? QStringLiteral("CURLOPT_%1").arg(QString::fromUtf8(described->name)) : QString::number(int(option));
    throw Error(QStringLiteral("libcurl refused option %1: %2").arg(name, QString::fromUtf8(curl_easy_strerror(code))));
}

CurlMulti::CurlMulti() { create(); }

CurlMulti::~CurlMulti() { destroy(); }

namespace {

void checkMulti(CURLMcode code, const char* what) {
    if (code != CURLM_OK)
        throw Error(QStringLiteral("libcurl %1 failed: %2")
                        .arg(QString::fromUtf8(what), QString::fromUtf8(curl_multi_strerror(code))));
}

}  // namespace

void CurlMulti::create() {
    CURLM* multi = curl_multi_init();
    {
        // Another thread may be reading m_multi in wakeUp() when closeConnections() gets here.
        const std::lock_guard lock(m_wakeUpGuard);
        m_multi = multi;
    }
    if (!m_multi) throw Error(QStringLiteral("libcurl could not create a connection cache"));
    try {
        checkMulti(curl_multi_setopt(m_multi, CURLMOPT_PIPELINING, long(CURLPIPE_MULTIPLEX)), "multiplexing");
        checkMulti(curl_multi_setopt(m_multi, CURLMOPT_MAX_CONCURRENT_STREAMS, kMaxStreamsPerConnection),
                   "streams per connection");
        // Zero means setLimits() has not succeeded yet. After setLimits(6, 30, 10), a handle
        // rebuilt by closeConnections() gets 6, 30 and 10 again.
        if (m_perHost > 0) setLimits(m_perHost, m_total, m_kept);
    } catch (...) {
        destroy();
        throw;
    }
}

void CurlMulti::destroy() {
    CURLM* multi = nullptr;
    {
        const std::lock_guard lock(m_wakeUpGuard);
        // wakeUp() sees null from here on. The clean-up runs after the lock is released, so a
        // close-socket callback that calls wakeUp() cannot deadlock on the mutex.
        multi = std::exchange(m_multi, nullptr);
    }
    if (multi) curl_multi_cleanup(multi);
}

void CurlMulti::setLimits(long perHost, long total, long kept) {
    checkMulti(curl_multi_setopt(m_multi, CURLMOPT_MAX_HOST_CONNECTIONS, perHost), "connection limit per server");
    checkMulti(curl_multi_setopt(m_multi, CURLMOPT_MAX_TOTAL_CONNECTIONS, total), "connection limit");
    checkMulti(curl_multi_setopt(m_multi, CURLMOPT_MAXCONNECTS, kept), "connection cache size");
    // Stored only after libcurl has accepted all three, so create() never reapplies a refused set.
    m_perHost = perHost;
    m_total = total;
    m_kept = kept;
}

void CurlMulti::add(CurlHandle& easy) {
    checkMulti(curl_multi_add_handle(m_multi, easy.get()), "curl_multi_add_handle");
}

void CurlMulti::remove(CurlHandle& easy) noexcept { curl_multi_remove_handle(m_multi, easy.get()); }

int CurlMulti::perform() {
    int running = 0;
    checkMulti(curl_multi_perform(m_multi, &running), "curl_multi_perform");
    return running;
}

void CurlMulti::poll(std::chrono::milliseconds maxWait) {
    // A wakeUp() that comes between two polls is not lost: libcurl keeps it and the next poll
    // returns at once.
    checkMulti(curl_multi_poll(m_multi, nullptr, 0, int(maxWait.count()), nullptr), "curl_multi_poll");
}

void CurlMulti::wakeUp() noexcept {
    // Held across the call too, so destroy() cannot free the handle while it is being woken.
    const std::lock_guard lock(m_wakeUpGuard);
    if (m_multi) curl_multi_wakeup(m_multi);
}

bool CurlMulti::takeFinished(CURL** easy, CURLcode* result) {
    int queued = 0;
    // The message belongs to libcurl and does not survive removal of its transfer, so the handle
    // and result are copied out for the caller.
    while (CURLMsg* message = curl_multi_info_read(m_multi, &queued)) {
        if (message->msg != CURLMSG_DONE) continue;
        *easy = message->easy_handle;
        *result = message->data.result;
        return true;
    }
    return false;
}

// Freeing the multi handle is what closes its cached connections. If create() throws, m_multi is
// left null.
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
        checkShare(curl_share_setopt(m_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE), "cookies");
        // Held in the share and not in the multi handle, sessions outlast closeConnections(), so a
        // later connection can resume one.
        checkShare(curl_share_setopt(m_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION), "TLS sessions");
    } catch (...) {
        curl_share_cleanup(m_share);
        throw;
    }
}

CurlShare::~CurlShare() { curl_share_cleanup(m_share); }

bool CurlShare::holdsCookies() const {
    // Cookies are listed through an easy handle, so a temporary one is attached to the share; its
    // destructor detaches it again on return.
    CurlHandle reader;
    reader.set(CURLOPT_SHARE, m_share);
    curl_slist* cookies = nullptr;
    if (curl_easy_getinfo(reader.get(), CURLINFO_COOKIELIST, &cookies) != CURLE_OK) return true;
    const bool any = cookies != nullptr;
    curl_slist_free_all(cookies);
    return any;
}

}  // namespace pagrove
