#pragma once

#include <memory>
#include <vector>

#include <QString>

#include "engine/net/http_client.h"
#include "engine/save/replacing_file.h"

namespace pagrove {

// A page's GET sent beside its probe's HEAD, as a second stream of the probe's HTTP/2
// connection, so that both go out in one round trip. Its body goes into the page's part file
// as it arrives, but nothing of it is told (connection lines, progress) until it is taken
// over: then what it has said so far is told, and the rest as it happens, as a GET sent after
// the probe would tell it. Dropped, it leaves nothing: its stream is reset, its part file
// removed, its events forgotten.
class PageGetAhead {
public:
    // Null where the GET cannot go beside the probe without any risk of a connection or a
    // request of its own (see HttpClient::maySendBeside), or where the part file cannot be
    // made: the error of that then comes where it always does, when the page is fetched.
    static std::unique_ptr<PageGetAhead> prepare(HttpClient& http, const QString& address, const QString& path);
    ~PageGetAhead();
    PageGetAhead(const PageGetAhead&) = delete;
    PageGetAhead& operator=(const PageGetAhead&) = delete;

    // Sends the GET beside the probe's HEAD, which is on its way.
    void send(HttpRequest& probe) noexcept;
    // Whether the GET may still stand for the one a probe that ended at finalAddress would be
    // followed by: it asked for that address and has not failed.
    bool standsFor(const QString& finalAddress) const;
    // At the GET's turn, after the probe's lines: whether it stands for the GET after the probe.
    // It does when it went out on the probe's connection in time and its answer came without a
    // cookie; the wait for the head of that answer counts towards its stall limit from now.
    bool takeTurn();
    // Tells what the GET has said so far, waits for its end as HttpClient::get() would (its
    // failure raised, StreamWriteError among them) and renames the file into place.
    void complete();

private:
    PageGetAhead(HttpClient& http, const QString& address, const QString& path);
    struct Event {
        enum class Kind { Status, Begins, Advanced } kind;
        QString text;
        qint64 value = 0;
    };
    void hold(Event event);

    HttpClient& m_http;
    QString m_address;
    ReplacingFile m_file;
    HttpRequest m_request;
    bool m_sent = false;
    bool m_live = false;
    std::vector<Event> m_held;
};

}  // namespace pagrove
