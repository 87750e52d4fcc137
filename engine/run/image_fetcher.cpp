#include "engine/run/image_fetcher.h"

#include <cerrno>
#include <exception>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <QFile>
#include <QHash>

#include "engine/common/error.h"
#include "engine/common/log_text.h"
#include "engine/common/url_resolution.h"
#include "engine/net/address_probe.h"
#include "engine/net/http_address.h"
#include "engine/net/http_client.h"
#include "engine/page/image_refs.h"
#include "engine/page/uri_parts.h"
#include "engine/run/page_download.h"
#include "engine/run/stage_host.h"
#include "engine/save/part_files.h"
#include "engine/save/replacing_file.h"
#include "engine/save/save_guard.h"

namespace pagrove {

namespace {

const QChar kIdeographicSpace(0x3000);

// "[成功] <address>", naming the file when it is not the address's own last segment.
QString successLine(const QString& address, const QString& name) {
    QString line = QStringLiteral("[成功] ") + escapeControls(address);
    if (name != UriParts(address).document()) line += QStringLiteral("（保存名：%1）").arg(escapeControls(name));
    return line;
}

// An address that is not fetched, cut short for its log line ("…" tells it was longer).
QString unfetchedLine(const QString& address) {
    QString shown = address;
    if (shown.size() > kShownUnfetchedLength) {
        qsizetype length = kShownUnfetchedLength;
        if (shown[length - 1].isHighSurrogate()) --length;
        shown = address.left(length) + QStringLiteral("…");
    }
    return QStringLiteral("[対象外] 取得しない種類のアドレスです。") + kIdeographicSpace + escapeControls(shown);
}

// A cause may quote the address; the line shows that once already, so a long one is cut.
const qsizetype kCauseLimit = 500;

// "[失敗] <summary>　<address>", then "　<cause>" when there is one.
QString failureLine(const QString& summary, const QString& address, QString cause = QString()) {
    QString line = QStringLiteral("[失敗] ") + summary + kIdeographicSpace + escapeControls(address);
    // The client's messages begin with the address they were about: said once is enough.
    if (const QString named = escapeControls(address) + QStringLiteral(": "); cause.startsWith(named))
        cause.remove(0, named.size());
    if (cause.isEmpty()) return line;
    line += kIdeographicSpace;
    if (cause.size() <= kCauseLimit) return line + escapeControls(cause);
    return line + escapeControls(cause.left(kCauseLimit)) + QStringLiteral("…");
}

const QString kBadAddress = QStringLiteral("URLが正しくありません。");
const QString kNotSaved = QStringLiteral("画像を保存できません。");

// How many files may be written or wait for their turn at once, ahead of the entry the log
// waits for: every part file must fit in the signal handler's list (one more for the job the
// log waits for, which may always go on).
constexpr int kWindow = 48;
static_assert(kWindow + 1 <= kListedPartFiles, "the look-ahead window's part files must fit in the signal list");
// How far ahead of that entry probes may run: they hold no file, and an unchanged image needs
// nothing else.
constexpr int kProbeAhead = 120;
// Requests under way at once to one HTTP/2 server: within the streams one connection takes
// (nginx's default is 128), so that one connection carries them all.
constexpr int kStreamsPerServer = 120;
// A probe's answer has no body.
constexpr long kProbeBuffer = 16 * 1024;

// What became of one distinct request.
struct Outcome {
    enum class Kind { Saved, Kept, NotFound, NoName, Failed };
    Kind kind = Kind::Failed;
    int responseCode = -1;
    QString cause;
    bool diskFull = false;                // Failed: the folder had no room left
    std::unique_ptr<ReplacingFile> file;  // Saved: complete, renamed at its last entry's turn
    std::exception_ptr fault;             // no single image's fault: passes out at its entry
};

// One distinct pair of request address and file name, probed and fetched once, step by step.
struct Job {
    enum class Step { Waiting, Probing, Retrying, ReadyToGet, Getting, Done };
    QString request;  // encoded
    QString name;     // empty when the address names no file
    QString path;
    int server = -1;  // of the request, for the limit per server
    int firstEntry = -1;
    int lastEntry = -1;  // its file is renamed at this entry's turn
    // No other job saves under its name, so the file on disk is the one to compare with.
    bool mayKeep = false;
    bool absentWhenProbed = false;  // nothing stood at its path when its probe came back
    // The earlier job of the same name whose file must be renamed before this one is written
    // (one file of a name at a time on disk); -1 when none.
    int waitsFor = -1;
    Step step = Step::Waiting;
    QString probeFailure;
    QString probedAddress;
    Outcome outcome;
    QStringList lines;  // the connection events its requests caused
    bool linesShown = false;
    bool fileSettled = false;  // its file, if any, is renamed or dropped
    // Last, so that it goes first: its events reach the members above.
    std::unique_ptr<HttpRequest> http;
};

// One entry of the page's list.
struct Entry {
    QString address;
    QString name;
    int job = -1;     // -1: refused without a request
    QString refusal;  // its line then
};

QString serverKey(const QString& address) {
    const AddressParts parts = splitAddress(address);
    return parts.protocol.toLower() + QStringLiteral("://") + parts.host.toLower() + QLatin1Char(':') + parts.port;
}

// A server that images come from: scheme, host and port.
struct Server {
    QString address;  // of its first image
    int busy = 0;     // requests under way
    int limit = 1;    // requests it may have under way at once
};

void plan(const QStringList& addresses, const QStringList& names, const QString& folder,
          const QList<SavedPage>& savedPages, std::vector<Entry>& entries, std::vector<Job>& jobs,
          std::vector<Server>& servers) {
    QHash<std::pair<QString, QString>, int> jobOf;
    QHash<QString, int> serverOf;
    const ImageNameGuard guard(folder, savedPages);
    QHash<QString, int> jobsNamed;
    QHash<QString, QList<int>> jobsOfName;
    for (qsizetype i = 0; i < addresses.size(); ++i) {
        const QString& address = addresses[i];
        const QString& name = names[i];
        Entry entry;
        entry.address = address;
        entry.name = name;
        QString request;
        if (isUnfetchedSource(address)) {
            entry.refusal = unfetchedLine(address);
        } else {
            try {
                request = imageRequestAddress(address);
            } catch (const Error& error) {
                entry.refusal = failureLine(kBadAddress, address, error.message());
            }
        }
        if (entry.refusal.isEmpty() && !name.isEmpty()) {
            // The guard's reason names the file: it goes first, like a line's summary.
            if (const QString reason = guard.refusal(name); !reason.isEmpty())
                entry.refusal = failureLine(reason, address);
        }
        if (!entry.refusal.isEmpty()) {
            entries.push_back(std::move(entry));
            continue;
        }
        auto found = jobOf.constFind({request, name});
        if (found == jobOf.constEnd()) {
            Job job;
            job.request = request;
            job.name = name;
            job.path = folder + QLatin1Char('/') + name;
            const QString server = serverKey(request);
            auto known = serverOf.constFind(server);
            if (known == serverOf.constEnd()) {
                servers.push_back(Server{request});
                known = serverOf.insert(server, int(servers.size() - 1));
            }
            job.server = *known;
            job.firstEntry = int(entries.size());
            if (!name.isEmpty()) ++jobsNamed[name];
            jobs.push_back(std::move(job));
            found = jobOf.insert({request, name}, int(jobs.size() - 1));
            if (!name.isEmpty()) jobsOfName[name].append(*found);
        }
        entry.job = *found;
        jobs[size_t(entry.job)].lastEntry = int(entries.size());
        entries.push_back(std::move(entry));
    }
    for (Job& job : jobs) job.mayKeep = !job.name.isEmpty() && jobsNamed.value(job.name) == 1;
    // Only an earlier job renamed before this one's first turn can be waited for.
    for (const QList<int>& named : std::as_const(jobsOfName)) {
        for (qsizetype k = 1; k < named.size(); ++k) {
            Job& job = jobs[size_t(named[k])];
            for (qsizetype e = k - 1; e >= 0 && job.waitsFor < 0; --e) {
                if (jobs[size_t(named[e])].lastEntry < job.firstEntry) job.waitsFor = named[e];
            }
        }
    }
}

// Whether the file at path is the one the probe describes; *absent tells that nothing stood
// there when it looked.
bool unchangedOnDisk(const QString& path, const HttpResponse& response, bool* absent) {
    if (response.contentLength < 0 || response.lastModified < 0) return false;
    struct stat local {};
    if (::lstat(QFile::encodeName(path).constData(), &local) != 0) {
        *absent = errno == ENOENT;
        return false;
    }
    if (!S_ISREG(local.st_mode)) return false;
    return local.st_size == response.contentLength && local.st_mtim.tv_sec == response.lastModified;
}

bool isDiskFull(int systemError) { return systemError == ENOSPC || systemError == EDQUOT; }

// The message of a failure that is one image's, or nothing for one that must pass out.
std::optional<QString> imageFailure(const std::exception_ptr& failure, bool* diskFull) {
    try {
        std::rethrow_exception(failure);
    } catch (const StreamWriteError& error) {
        *diskFull = isDiskFull(error.systemError());
        return error.message();
    } catch (const FileError& error) {
        *diskFull = error.diskFull();
        return error.message();
    } catch (const Error& error) {
        return error.message();
    } catch (...) {
        return std::nullopt;
    }
}

// Runs the jobs on the client's one transfer loop: each by the per-image rules (HEAD probe,
// its retry after a 302, then a GET of the address it reached into a file that waits, complete
// but not renamed, for its turn), several at once within the window and the limit per server.
class Fetcher {
public:
    Fetcher(std::vector<Job>& jobs, std::vector<Server>& servers, HttpClient& http)
        : m_jobs(jobs), m_servers(servers), m_http(http) {
        for (Server& server : m_servers) updateLimit(server);
    }
    Fetcher(const Fetcher&) = delete;
    Fetcher& operator=(const Fetcher&) = delete;

    Job& await(int index) {
        Job& job = m_jobs[size_t(index)];
        m_awaited = std::max(m_awaited, index);
        pump();
        m_http.runUntil([&] { return job.step == Job::Step::Done; });
        m_ended.clear();
        return job;
    }

    // A file is done with: renamed, or dropped.
    void settled(Job& job) {
        job.fileSettled = true;
        if (job.outcome.file) {
            job.outcome.file.reset();
            --m_partFiles;
        }
        pump();
    }
    // Nothing more is written: a full folder takes no further file.
    void stopWriting() { m_stopped = true; }

private:
    void updateLimit(Server& server) const {
        server.limit = m_http.multiplexes(server.address) ? kStreamsPerServer : m_http.connectionLimit();
    }
    bool hasRoom(const Job& job) const {
        const Server& server = m_servers[size_t(job.server)];
        return server.busy < server.limit;
    }

    // Starts what the window, the limits and the order of names allow.
    void pump() {
        if (m_pumping) return;
        m_pumping = true;
        const int end = std::min(int(m_jobs.size()), m_awaited + kProbeAhead);
        for (int index = m_firstWaiting; index < end; ++index) {
            Job& job = m_jobs[size_t(index)];
            if (job.step == Job::Step::Waiting && hasRoom(job)) probe(job);
            if (job.step == Job::Step::ReadyToGet && mayWrite(job, index)) get(job);
        }
        while (m_firstWaiting < int(m_jobs.size()) && (m_jobs[size_t(m_firstWaiting)].step == Job::Step::Getting ||
                                                       m_jobs[size_t(m_firstWaiting)].step == Job::Step::Done))
            ++m_firstWaiting;
        m_pumping = false;
    }

    bool mayWrite(const Job& job, int index) const {
        if (!hasRoom(job)) return false;
        if (job.waitsFor >= 0 && !m_jobs[size_t(job.waitsFor)].fileSettled) return false;
        return m_partFiles < kWindow || index == m_awaited;
    }

    void startRequest(Job& job, const QString& address, QIODevice* stream, Job::Step step) {
        job.step = step;
        ++m_servers[size_t(job.server)].busy;
        // The probe's request (its transfer handle) goes on with the GET.
        if (!job.http) {
            job.http = std::make_unique<HttpRequest>(m_http);
            job.http->statusChanged = [&job](const QString& text) { job.lines.append(text); };
            job.http->finished = [this, &job] { requestEnded(job); };
        }
        job.http->start(address, stream, stream ? HttpRequest::kSmallBuffer : kProbeBuffer);
        if (job.http->done()) requestEnded(job);
    }

    void requestEnded(Job& job) {
        Server& server = m_servers[size_t(job.server)];
        --server.busy;
        updateLimit(server);
        try {
            switch (job.step) {
            case Job::Step::Probing: probed(job); break;
            case Job::Step::Retrying: retried(job); break;
            case Job::Step::Getting: fetched(job); break;
            default: break;
            }
        } catch (...) {
            job.outcome.fault = std::current_exception();
            finish(job);
        }
        pump();
    }

    void probe(Job& job) { startRequest(job, job.request, nullptr, Job::Step::Probing); }

    void probed(Job& job) {
        HttpRequest& http = *job.http;
        if (http.failure()) {
            bool diskFull = false;
            if (!imageFailure(http.failure(), &diskFull)) std::rethrow_exception(http.failure());
            job.probeFailure = causeOf(http.failure());
            // A chain that reached the limit has said all it will: no request to where it pointed.
            const QString target = http.response().locationAddress;
            if (http.responseCode() == 302 && !http.redirectLimitReached() && !target.isEmpty()) {
                startRequest(job, target, nullptr, Job::Step::Retrying);
                return;
            }
            notFound(job);
            return;
        }
        found(job);
    }

    void retried(Job& job) {
        HttpRequest& http = *job.http;
        if (http.failure()) {
            bool diskFull = false;
            const std::optional<QString> failure = imageFailure(http.failure(), &diskFull);
            if (!failure) std::rethrow_exception(http.failure());
            job.probeFailure = *failure;  // the retry's whole message: it names where the 302 led
            notFound(job);
            return;
        }
        found(job);
    }

    void notFound(Job& job) {
        job.outcome.kind = Outcome::Kind::NotFound;
        job.outcome.responseCode = job.http->responseCode();
        job.outcome.cause = job.probeFailure;
        finish(job);
    }

    void found(Job& job) {
        HttpRequest& http = *job.http;
        job.outcome.responseCode = http.responseCode();
        if (job.name.isEmpty()) {
            job.outcome.kind = Outcome::Kind::NoName;
            finish(job);
            return;
        }
        if (job.mayKeep && unchangedOnDisk(job.path, http.response(), &job.absentWhenProbed)) {
            job.outcome.kind = Outcome::Kind::Kept;
            finish(job);
            return;
        }
        job.probedAddress = http.url();
        job.step = Job::Step::ReadyToGet;
    }

    void get(Job& job) {
        if (m_stopped) {
            job.outcome.kind = Outcome::Kind::Failed;
            finish(job);
            return;
        }
        try {
            job.outcome.file = std::make_unique<ReplacingFile>(
                job.path, job.absentWhenProbed ? ReplacingFile::Target::FoundAbsent : ReplacingFile::Target::Unknown);
        } catch (const FileError& error) {
            job.outcome.kind = Outcome::Kind::Failed;
            job.outcome.cause = error.message();
            job.outcome.diskFull = error.diskFull();
            finish(job);
            return;
        }
        ++m_partFiles;
        startRequest(job, job.probedAddress, &job.outcome.file->device(), Job::Step::Getting);
    }

    void fetched(Job& job) {
        HttpRequest& http = *job.http;
        if (http.failure()) {
            bool diskFull = false;
            const std::optional<QString> failure = imageFailure(http.failure(), &diskFull);
            if (!failure) std::rethrow_exception(http.failure());
            job.outcome.kind = Outcome::Kind::Failed;
            job.outcome.cause = *failure;
            job.outcome.diskFull = diskFull;
            dropFile(job);
            finish(job);
            return;
        }
        try {
            job.outcome.file->setModificationTime(http.response().lastModified);
            job.outcome.file->finishWriting();
            job.outcome.kind = Outcome::Kind::Saved;
        } catch (const FileError& error) {
            job.outcome.kind = Outcome::Kind::Failed;
            job.outcome.cause = error.message();
            job.outcome.diskFull = error.diskFull();
            dropFile(job);
        }
        finish(job);
    }

    void dropFile(Job& job) {
        if (!job.outcome.file) return;
        job.outcome.file.reset();
        --m_partFiles;
    }

    static QString causeOf(const std::exception_ptr& failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const RequestError& error) {
            return error.cause();
        } catch (const std::exception& error) {
            return QString::fromUtf8(error.what());
        } catch (...) {
            return QString();
        }
    }

    void finish(Job& job) {
        job.step = Job::Step::Done;
        if (job.http) m_ended.push_back(std::move(job.http));
        if (!job.outcome.file) job.fileSettled = true;
    }

    std::vector<Job>& m_jobs;
    std::vector<Server>& m_servers;
    HttpClient& m_http;
    int m_awaited = 0;       // the highest job the log has waited for
    int m_firstWaiting = 0;  // every job before it has its GET under way or is done
    int m_partFiles = 0;     // files written or waiting for their turn
    bool m_pumping = false;
    bool m_stopped = false;
    std::vector<std::unique_ptr<HttpRequest>> m_ended;
};

// Keeps the client's events (which go to the host) aside while the stage uses it: connection
// events that no image caused wait for the next line instead.
class EventsAside {
public:
    EventsAside(HttpClient& http, QStringList& ambient)
        : m_http(http),
          m_begins(std::exchange(http.workBegins, nullptr)),
          m_advanced(std::exchange(http.workAdvanced, nullptr)),
          m_status(std::exchange(http.statusChanged, [&ambient](const QString& text) { ambient.append(text); })) {}
    ~EventsAside() {
        m_http.workBegins = std::move(m_begins);
        m_http.workAdvanced = std::move(m_advanced);
        m_http.statusChanged = std::move(m_status);
    }
    EventsAside(const EventsAside&) = delete;
    EventsAside& operator=(const EventsAside&) = delete;

private:
    HttpClient& m_http;
    std::function<void(qint64)> m_begins;
    std::function<void(qint64)> m_advanced;
    std::function<void(const QString&)> m_status;
};

// Free room of the folder, in the user's words.
QString freeSpaceText(const QString& folder) {
    struct statvfs room {};
    if (::statvfs(QFile::encodeName(folder).constData(), &room) != 0) return QStringLiteral("不明");
    const double bytes = double(room.f_bavail) * double(room.f_frsize);
    if (bytes < 1024) return QStringLiteral("%1 バイト").arg(qint64(bytes));
    if (bytes < 1024.0 * 1024) return QStringLiteral("%1 KB").arg(bytes / 1024, 0, 'f', 1);
    if (bytes < 1024.0 * 1024 * 1024) return QStringLiteral("%1 MB").arg(bytes / (1024.0 * 1024), 0, 'f', 1);
    return QStringLiteral("%1 GB").arg(bytes / (1024.0 * 1024 * 1024), 0, 'f', 1);
}

void showDiskFull(const QString& folder, StageHost& host) {
    host.showMessage(
        MessageKind::Warning,
        QStringLiteral("保存フォルダに空きがないため、このページの画像の保存を中止しました。\r\n%1（空き %2）")
            .arg(folder, freeSpaceText(folder)));
}

// Logs the entries in order as their outcomes arrive; renames each file at its job's last
// entry. A full folder ends the stage at the first entry it fails.
QStringList settleEntries(const std::vector<Entry>& entries, Fetcher& fetcher, QStringList& ambient,
                          const QString& folder, StageHost& host) {
    QStringList savedNames(qsizetype(entries.size()));
    const int total = int(entries.size());
    const auto showAmbient = [&] {
        for (const QString& line : std::exchange(ambient, {})) host.appendLog(line);
    };
    for (int i = 0; i < total; ++i) {
        const Entry& entry = entries[size_t(i)];
        if (entry.job < 0) {
            showAmbient();
            host.appendLog(entry.refusal);
            host.stageProgress(i + 1, total);
            continue;
        }
        Job& job = fetcher.await(entry.job);
        showAmbient();
        if (!job.linesShown) {
            job.linesShown = true;
            for (const QString& line : std::as_const(job.lines)) host.appendLog(line);
            job.lines.clear();
        }
        Outcome& outcome = job.outcome;
        if (outcome.fault) std::rethrow_exception(outcome.fault);
        switch (outcome.kind) {
        case Outcome::Kind::Saved:
            if (i == job.lastEntry) {
                QString failure;
                try {
                    outcome.file->commit();
                } catch (const FileError& error) {
                    failure = error.message();
                    outcome.diskFull = error.diskFull();
                }
                fetcher.settled(job);
                if (failure.isEmpty()) savedNames[i] = entry.name;
                host.appendLog(failure.isEmpty() ? successLine(entry.address, entry.name)
                                                 : failureLine(kNotSaved, entry.address, failure));
            } else {
                savedNames[i] = entry.name;
                host.appendLog(successLine(entry.address, entry.name));
            }
            break;
        case Outcome::Kind::Kept:
            savedNames[i] = entry.name;
            host.appendLog(successLine(entry.address, entry.name));
            break;
        case Outcome::Kind::NotFound:
            host.appendLog(failureLine(QStringLiteral("ファイルが見つかりません。[%1]").arg(outcome.responseCode),
                                       entry.address, outcome.cause));
            break;
        case Outcome::Kind::NoName:
            host.appendLog(
                failureLine(QStringLiteral("URLが見つかりません。[%1]").arg(outcome.responseCode), entry.address));
            break;
        case Outcome::Kind::Failed: host.appendLog(failureLine(kNotSaved, entry.address, outcome.cause)); break;
        }
        host.stageProgress(i + 1, total);
        if (outcome.diskFull) {
            fetcher.stopWriting();
            showDiskFull(folder, host);
            break;
        }
    }
    showAmbient();
    return savedNames;
}

}  // namespace

QStringList fetchImages(const QStringList& addresses, const QStringList& names, const QString& folder, HttpClient& http,
                        StageHost& host, const QList<SavedPage>& savedPages) {
    std::vector<Entry> entries;
    std::vector<Job> jobs;
    std::vector<Server> servers;
    plan(addresses, names, folder, savedPages, entries, jobs, servers);
    host.stageProgress(0, int(entries.size()));
    QStringList ambient;
    const EventsAside aside(http, ambient);
    Fetcher fetcher(jobs, servers, http);
    return settleEntries(entries, fetcher, ambient, folder, host);
}

}  // namespace pagrove
