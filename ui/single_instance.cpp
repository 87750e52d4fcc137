#include "ui/single_instance.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>

namespace pagrove {

namespace {

constexpr int kAnswerMs = 2000;
const QByteArray kShowRequest = "show\n";

// The settings file as the file system names it, also before it exists.
QString canonicalSettingsPath(const QString& settingsFile) {
    const QFileInfo file(settingsFile);
    if (QString canonical = file.canonicalFilePath(); !canonical.isEmpty()) return canonical;
    const QString folder = QFileInfo(file.absolutePath()).canonicalFilePath();
    return (folder.isEmpty() ? file.absolutePath() : folder) + QLatin1Char('/') + file.fileName();
}

// The user's own runtime folder: owned by the user and closed to everyone else, so no other
// user can take the name or talk to the socket.
QString privateRuntimeFolder() {
    const QByteArray given = qgetenv("XDG_RUNTIME_DIR");
    QString folder = given.isEmpty() ? QDir::tempPath() + QStringLiteral("/pagrove-%1").arg(::getuid())
                                     : QString::fromLocal8Bit(given);
    if (given.isEmpty()) ::mkdir(QFile::encodeName(folder).constData(), 0700);
    struct stat info {};
    if (::lstat(QFile::encodeName(folder).constData(), &info) != 0) return {};
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid() || (info.st_mode & 077) != 0) return {};
    return folder;
}

bool askRunningCopy(const QString& path) {
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(kAnswerMs)) return false;
    socket.write(kShowRequest);
    socket.waitForBytesWritten(kAnswerMs);
    // The running copy closes the connection once it has taken the request.
    if (socket.state() == QLocalSocket::ConnectedState) socket.waitForDisconnected(kAnswerMs);
    return true;
}

}  // namespace

QString SingleInstance::socketPath(const QString& settingsFile) {
    const QString folder = privateRuntimeFolder();
    if (folder.isEmpty()) return {};
    const QByteArray key =
        QCryptographicHash::hash(canonicalSettingsPath(settingsFile).toUtf8(), QCryptographicHash::Sha256).toHex();
    return folder + QStringLiteral("/pagrove-") + QString::fromLatin1(key.left(32));
}

SingleInstance::SingleInstance(const QString& settingsFile, QObject* parent) : QObject(parent) {
    const QString path = socketPath(settingsFile);
    if (path.isEmpty()) return;  // no private place for the socket: every start is on its own
    // Two starts at once: one listens, the other finds it.
    QLockFile lock(path + QStringLiteral(".lock"));
    lock.tryLock(kAnswerMs);
    if (askRunningCopy(path)) {
        m_handedOver = true;
        return;
    }
    QLocalServer::removeServer(path);  // left by a copy that did not end normally
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server.get(), &QLocalServer::newConnection, this, &SingleInstance::takeConnection);
    if (!m_server->listen(path)) m_server.reset();
}

SingleInstance::~SingleInstance() = default;

void SingleInstance::takeConnection() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > 64) socket->abort();
                return;
            }
            const bool show = socket->readLine(64) == kShowRequest;
            socket->disconnectFromServer();
            if (show) emit showRequested();
        });
    }
}

}  // namespace pagrove
