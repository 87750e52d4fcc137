#include "engine/run/image_fetcher.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <sys/stat.h>

#include <QFile>
#include <QHash>

#include "engine/common/error.h"
#include "engine/common/log_text.h"
#include "engine/common/url_resolution.h"
#include "engine/net/address_probe.h"
#include "engine/net/http_client.h"
#include "engine/page/image_refs.h"
#include "engine/page/uri_parts.h"
#include "engine/run/page_download.h"
#include "engine/run/stage_host.h"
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

// What became of one distinct request.
struct Outcome {
    enum class Kind { Saved, Kept, NotFound, NoName, Failed };
    Kind kind = Kind::Failed;
    int responseCode = -1;
    QString cause;
    QStringList connectionLines;          // the client's events while it worked on this request
    std::unique_ptr<ReplacingFile> file;  // Saved: complete, renamed when its entry's turn comes
    std::exception_ptr fault;             // no single image's fault: passes out at its entry
};

// One distinct pair of request address and file name, probed and fetched once.
struct Job {
    QString request;  // encoded
    QString name;     // empty when the address names no file
    QString path;
    // No other job saves under its name, so the file on disk is the one to compare with.
    bool mayKeep = false;
    Outcome outcome;
    bool done = false;  // guarded by the workers' lock until seen done
    bool linesShown = false;
};

// One entry of the page's list.
struct Entry {
    QString address;
    QString name;
    int job = -1;             // -1: refused without a request
    QString refusal;          // its line then
    bool lastOfName = false;  // no later entry is saved under the same name
};

void plan(const QStringList& addresses, const QStringList& names, const QString& folder,
          const QList<SavedPage>& savedPages, std::vector<Entry>& entries, std::vector<Job>& jobs) {
    QHash<std::pair<QString, QString>, int> jobOf;
    QHash<QString, int> lastEntryOf;
    QHash<QString, int> jobsNamed;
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
            QString reason = imageNameRefusal(folder, name);
            if (reason.isEmpty()) reason = savedPageRefusal(folder, name, savedPages);
            // The guard's reason names the file: it goes first, like a line's summary.
            if (!reason.isEmpty()) entry.refusal = failureLine(reason, address);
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
            jobs.push_back(std::move(job));
            found = jobOf.insert({request, name}, int(jobs.size() - 1));
            if (!name.isEmpty()) ++jobsNamed[name];
        }
        entry.job = *found;
        if (!name.isEmpty()) lastEntryOf.insert(name, int(entries.size()));
        entries.push_back(std::move(entry));
    }
    for (Job& job : jobs) job.mayKeep = !job.name.isEmpty() && jobsNamed.value(job.name) == 1;
    for (const int index : std::as_const(lastEntryOf)) entries[size_t(index)].lastOfName = true;
}

bool unchangedOnDisk(const QString& path, const HttpResponse& response) {
    if (response.contentLength < 0 || response.lastModified < 0) return false;
    struct stat local {};
    if (::lstat(QFile::encodeName(path).constData(), &local) != 0 || !S_ISREG(local.st_mode)) return false;
    return local.st_size == response.contentLength && local.st_mtim.tv_sec == response.lastModified;
}

// One image by the per-image rules: HEAD probe (with its retry after a 302), then a GET of
// the address it reached into a file that waits, complete but not yet renamed.
Outcome fetchOne(const Job& job, HttpClient& http) {
    Outcome outcome;
    try {
        bool firstAttempt = false;
        bool found = false;
        QString failure;
        try {
            found = probeAddress(http, job.request, &firstAttempt, &failure);
        } catch (const Error& error) {  // the retry after a 302 failed as well
            failure = error.message();
        }
        outcome.responseCode = http.responseCode();
        if (!found) {
            outcome.kind = Outcome::Kind::NotFound;
            outcome.cause = failure;
            return outcome;
        }
        if (job.name.isEmpty()) {
            outcome.kind = Outcome::Kind::NoName;
            return outcome;
        }
        if (job.mayKeep && unchangedOnDisk(job.path, http.response())) {
            outcome.kind = Outcome::Kind::Kept;
            return outcome;
        }
        const QString request = http.url();
        auto file = std::make_unique<ReplacingFile>(job.path);
        http.get(request, file->device());
        file->setModificationTime(http.response().lastModified);
        file->finishWriting();
        outcome.file = std::move(file);
        outcome.kind = Outcome::Kind::Saved;
    } catch (const Error& error) {
        outcome.kind = Outcome::Kind::Failed;
        outcome.cause = error.message();
    } catch (...) {
        outcome.fault = std::current_exception();
    }
    return outcome;
}

// Takes the jobs in the list's order, one thread per client; the caller awaits each outcome.
class Workers {
public:
    Workers(std::vector<Job>& jobs, const std::vector<HttpClient*>& clients) : m_jobs(jobs) {
        try {
            for (HttpClient* client : clients) m_threads.emplace_back([this, client] { work(*client); });
        } catch (...) {
            stop();
            throw;
        }
    }
    // Takes no further job and waits for the ones under way.
    ~Workers() { stop(); }
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;

    Job& await(int index) {
        Job& job = m_jobs[size_t(index)];
        std::unique_lock lock(m_mutex);
        if (size_t(index) > m_awaited) {
            m_awaited = size_t(index);
            m_mayTake.notify_all();
        }
        m_changed.wait(lock, [&] { return job.done; });
        return job;
    }

private:
    void stop() {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_mayTake.notify_all();
        for (std::thread& thread : m_threads) thread.join();
        m_threads.clear();
    }

    void work(HttpClient& client) {
        QStringList lines;
        client.statusChanged = [&lines](const QString& text) { lines.append(text); };
        for (;;) {
            size_t index = 0;
            {
                // Finished files wait for their turn; so that only a few wait at a time (each
                // holds its lock), no job runs far ahead of the one the log waits for.
                std::unique_lock lock(m_mutex);
                m_mayTake.wait(
                    lock, [&] { return m_stopping || m_next == m_jobs.size() || m_next < m_awaited + kLookahead; });
                if (m_stopping || m_next == m_jobs.size()) break;
                index = m_next++;
            }
            Outcome outcome = fetchOne(m_jobs[index], client);
            outcome.connectionLines = std::exchange(lines, {});
            {
                std::lock_guard lock(m_mutex);
                m_jobs[index].outcome = std::move(outcome);
                m_jobs[index].done = true;
            }
            m_changed.notify_all();
        }
        client.statusChanged = nullptr;
    }

    std::vector<Job>& m_jobs;
    std::mutex m_mutex;
    static constexpr size_t kLookahead = 64;

    std::condition_variable m_changed;
    std::condition_variable m_mayTake;
    size_t m_next = 0;
    size_t m_awaited = 0;  // the highest job index the log has waited for
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};

// Keeps the shared client's events (which go to the host) aside while a worker uses it.
class EventsAside {
public:
    explicit EventsAside(HttpClient& http)
        : m_http(http),
          m_begins(std::exchange(http.workBegins, nullptr)),
          m_advanced(std::exchange(http.workAdvanced, nullptr)),
          m_status(std::exchange(http.statusChanged, nullptr)) {}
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

// Renames a job's waiting file over its target: empty, or why that failed. Either way the
// file is done with.
QString commitFile(Job& job) {
    QString failure;
    try {
        job.outcome.file->commit();
    } catch (const Error& error) {
        failure = error.message();
    }
    job.outcome.file.reset();
    return failure;
}

// Logs the entries in order as their outcomes arrive; renames each file when no later entry
// of the same name can replace it any more.
QStringList settleEntries(const std::vector<Entry>& entries, Workers& workers, StageHost& host) {
    QStringList savedNames(qsizetype(entries.size()));
    struct Waiting {
        Job* job = nullptr;
        QString address;  // of the entry that saved it last
    };
    QHash<QString, Waiting> latestSaved;  // by name: the last success so far, not yet renamed
    const int total = int(entries.size());
    for (int i = 0; i < total; ++i) {
        const Entry& entry = entries[size_t(i)];
        if (entry.job < 0) {
            host.appendLog(entry.refusal);
            host.stageProgress(i + 1, total);
            continue;
        }
        Job& job = workers.await(entry.job);
        const Outcome& outcome = job.outcome;
        if (!job.linesShown) {
            job.linesShown = true;
            for (const QString& line : outcome.connectionLines) host.appendLog(line);
        }
        if (outcome.fault) std::rethrow_exception(outcome.fault);
        switch (outcome.kind) {
        case Outcome::Kind::Saved:
            if (entry.lastOfName) {
                latestSaved.remove(job.name);
                const QString failure = commitFile(job);
                if (failure.isEmpty()) savedNames[i] = entry.name;
                host.appendLog(failure.isEmpty() ? successLine(entry.address, entry.name)
                                                 : failureLine(kNotSaved, entry.address, failure));
            } else {
                latestSaved.insert(job.name, {&job, entry.address});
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
        // The last entry of a name failed: the latest success before it is what remains.
        if (entry.lastOfName && latestSaved.contains(job.name)) {
            const Waiting waiting = latestSaved.take(job.name);
            const QString failure = commitFile(*waiting.job);
            if (!failure.isEmpty()) host.appendLog(failureLine(kNotSaved, waiting.address, failure));
        }
        host.stageProgress(i + 1, total);
    }
    return savedNames;
}

}  // namespace

QStringList fetchImages(const QStringList& addresses, const QStringList& names, const QString& folder, HttpClient& http,
                        StageHost& host, const QList<SavedPage>& savedPages) {
    std::vector<Entry> entries;
    std::vector<Job> jobs;
    plan(addresses, names, folder, savedPages, entries, jobs);
    host.stageProgress(0, int(entries.size()));

    const size_t connections = std::min(size_t(http.connectionLimit()), jobs.size());
    std::vector<std::unique_ptr<HttpClient>> siblings;
    std::vector<HttpClient*> clients;
    if (connections > 0) clients.push_back(&http);
    while (clients.size() < connections) {
        siblings.push_back(http.sibling());
        clients.push_back(siblings.back().get());
    }
    QStringList savedNames;
    {
        const EventsAside aside(http);
        Workers workers(jobs, clients);
        savedNames = settleEntries(entries, workers, host);
    }
    // The shared client keeps its connection for the next slot; the others close theirs.
    for (const std::unique_ptr<HttpClient>& sibling : siblings) {
        sibling->statusChanged = [&host](const QString& text) { host.appendLog(text); };
        sibling->disconnect();
    }
    return savedNames;
}

}  // namespace pagrove
