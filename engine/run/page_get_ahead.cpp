#include "engine/run/page_get_ahead.h"

#include "engine/common/error.h"
#include "engine/net/http_address.h"

namespace pagrove {

std::unique_ptr<PageGetAhead> PageGetAhead::prepare(HttpClient& http, const QString& address, const QString& path) {
    if (!http.maySendBeside(address)) return nullptr;
    try {
        return std::unique_ptr<PageGetAhead>(new PageGetAhead(http, address, path));
    } catch (const Error&) {
        return nullptr;
    }
}

// The GET a probe without redirects is followed by asks for the address as the client shows it.
PageGetAhead::PageGetAhead(HttpClient& http, const QString& address, const QString& path)
    : m_http(http), m_address(shownAddress(address)), m_file(path), m_request(http) {
    m_request.statusChanged = [this](const QString& text) { hold({Event::Kind::Status, text}); };
    m_request.workBegins = [this](qint64 max) { hold({Event::Kind::Begins, QString(), max}); };
    m_request.workAdvanced = [this](qint64 count) { hold({Event::Kind::Advanced, QString(), count}); };
}

PageGetAhead::~PageGetAhead() = default;

void PageGetAhead::send(HttpRequest& probe) noexcept {
    try {
        m_request.startBeside(probe, m_address, &m_file.device(), HttpRequest::kLargeBuffer);
        m_sent = true;
    } catch (...) {
        m_sent = false;
    }
}

bool PageGetAhead::standsFor(const QString& finalAddress) const {
    return m_sent && finalAddress == m_address && !(m_request.done() && m_request.failure());
}

bool PageGetAhead::takeTurn() {
    // One still waiting for a connection could yet be refused one; one that failed before its
    // turn, or before its answer came, might not have failed after the probe.
    if (!m_request.wentOut() || (m_request.done() && m_request.failure())) return false;
    m_request.restartStallWatch();  // counted from its turn, as a GET sent after the probe
    m_http.runUntil([this] { return m_request.done() || m_request.answerSoFar(); });
    const std::optional<HttpResponse> answer = m_request.answerSoFar();
    // A cookie it was sent would have been kept by the GET after the probe, and sent on.
    return answer && !answer->setsCookie;
}

void PageGetAhead::hold(Event event) {
    if (!m_live && event.kind == Event::Kind::Advanced && !m_held.empty() &&
        m_held.back().kind == Event::Kind::Advanced) {
        m_held.back() = std::move(event);  // only the latest count matters
        return;
    }
    if (!m_live) {
        m_held.push_back(std::move(event));
        return;
    }
    switch (event.kind) {
    case Event::Kind::Status:
        if (m_http.statusChanged) m_http.statusChanged(event.text);
        break;
    case Event::Kind::Begins:
        if (m_http.workBegins) m_http.workBegins(event.value);
        break;
    case Event::Kind::Advanced:
        if (m_http.workAdvanced) m_http.workAdvanced(event.value);
        break;
    }
}

void PageGetAhead::complete() {
    m_live = true;
    for (Event& event : std::exchange(m_held, {})) hold(std::move(event));
    m_http.finish(m_request);
    m_file.commit();
}

}  // namespace pagrove
