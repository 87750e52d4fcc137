/*
 * Runs a private nginx process for as long as a NginxServer object lives. The constructor picks a
 * free port, and tryStart() writes a configuration into the object's temporary folder, starts the
 * process and waits until it accepts a connection; a failed attempt is repeated with a newly
 * chosen port. m_port stays 0 until an attempt succeeds, and isRunning() goes by that alone.
 * Configuration, pid file and logs share the temporary folder, from which accessLog() reads.
 */
#include "tests/support/nginx_server.h"

#include <unistd.h>

#include <QFile>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

namespace pagrove::test {

namespace {

// The probe gives the port up on return, so another process can take it before nginx binds it; the
// constructor's repeated attempts cover that. 0 means that the host could not be listened on.
quint16 freePort(const QString& host) {
    QTcpServer probe;
    if (!probe.listen(QHostAddress(host), 0)) return 0;
    return probe.serverPort();
}

bool acceptsConnections(const QString& host, quint16 port) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress(host), port);
    return socket.waitForConnected(200);
}

}  // namespace

// The fixed paths come first because an ordinary user's PATH often lacks /usr/sbin. Empty when
// nginx is found nowhere.
QString nginxBinary() {
    for (const QString& candidate : {QStringLiteral("/usr/sbin/nginx"), QStringLiteral("/usr/bin/nginx")}) {
        if (QFile::exists(candidate)) return candidate;
    }
    return QStandardPaths::findExecutable(QStringLiteral("nginx"));
}

NginxServer::NginxServer(const QString& rootFolder, const QString& extraConfig)
    : NginxServer(rootFolder, NginxOptions{extraConfig}) {}

NginxServer::NginxServer(const QString& rootFolder, const NginxOptions& options) : m_options(options) {
    if (nginxBinary().isEmpty()) {
        m_error = QStringLiteral("nginx is not installed (scripts/setup.sh installs it)");
        return;
    }
    // After a success m_error may still hold the output of an earlier attempt, so isRunning()
    // tells the outcome, not errorText().
    for (int attempt = 0; attempt < 5 && m_port == 0; ++attempt) {
        const quint16 port = freePort(m_options.host);
        if (port != 0 && tryStart(rootFolder, port)) m_port = port;
    }
}

bool NginxServer::tryStart(const QString& rootFolder, quint16 port) {
    const QString d = m_dir.path();
    const bool tls = !m_options.certificate.isEmpty();
    QString listen =
        QStringLiteral("    listen %1:%2%3;\n")
            .arg(m_options.host)
            .arg(port)
            .arg(tls ? (m_options.http2 ? QStringLiteral(" ssl http2") : QStringLiteral(" ssl")) : QString());
    if (tls)
        listen += QStringLiteral("    ssl_certificate %1;\n    ssl_certificate_key %2;\n")
                      .arg(m_options.certificate, m_options.certificateKey);
    if (m_options.defaultPortToo) listen += QStringLiteral("    listen %1:80;\n").arg(m_options.host);
    // With daemon and master process off, nginx stays the very process that m_process started, so
    // terminate() and kill() reach the server itself. The temporary paths point into the object's
    // folder, as the built-in ones may not be writable. The one arg() call fills all places in a
    // single pass, which leaves a "%1" inside extraConfig as it is.
    const QString config =
        QStringLiteral(
            "%1"
            "daemon off;\nmaster_process off;\nworker_processes 1;\n"
            "pid %2/nginx.pid;\nerror_log %2/error.log info;\n"
            "events { worker_connections 256; }\n"
            "http {\n"
            "%6"
            "  client_body_temp_path %2/body;\n  proxy_temp_path %2/proxy;\n"
            "  fastcgi_temp_path %2/fastcgi;\n  uwsgi_temp_path %2/uwsgi;\n  scgi_temp_path %2/scgi;\n"
            "  types { text/html html htm; image/png png; image/gif gif; image/jpeg jpg jpeg; "
            "application/octet-stream bin; }\n"
            "  default_type application/octet-stream;\n"
            "  sendfile on;\n  keepalive_requests 100000;\n"
            "  server {\n%3    server_name localhost;\n    root %4;\n"
            "%5\n  }\n}\n")
            .arg(::geteuid() == 0 ? QStringLiteral("user root;\n") : QString(), d, listen, rootFolder,
                 m_options.extraConfig,
                 tls && m_options.http2
                     ? QStringLiteral("  log_format connections '$connection $server_protocol \"$request\" $status';\n"
                                      "  access_log %1/access.log connections;\n")
                           .arg(d)
                     : QStringLiteral("  access_log %1/access.log;\n").arg(d));
    QFile file(d + QStringLiteral("/nginx.conf"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    file.write(config.toUtf8());
    file.close();

    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start(nginxBinary(), {QStringLiteral("-p"), d, QStringLiteral("-c"), d + QStringLiteral("/nginx.conf")});
    if (!m_process.waitForStarted(5000)) return false;
    // Up to 100 tries with 50 ms between them: about 5 seconds when each connection is refused at
    // once.
    for (int i = 0; i < 100; ++i) {
        if (m_process.state() != QProcess::Running) break;
        if (acceptsConnections(m_options.host, port)) return true;
        QThread::msleep(50);
    }
    m_error = QString::fromUtf8(m_process.readAll());
    // The process has to be gone before the next attempt, since a running QProcess cannot be
    // started again.
    m_process.kill();
    m_process.waitForFinished(2000);
    return false;
}

// Stops nginx before the members are destroyed, while the folder with its logs and pid file still
// exists. It gets 3 seconds to end by itself before it is killed.
NginxServer::~NginxServer() {
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(3000)) {
            m_process.kill();
            m_process.waitForFinished(2000);
        }
    }
}

QString NginxServer::baseUrl() const {
    const QString scheme = m_options.certificate.isEmpty() ? QStringLiteral("http") : QStringLiteral("https");
    return QStringLiteral("%1://%2:%3").arg(scheme, m_options.host).arg(m_port);
}

QString NginxServer::accessLog() const {
    QFile file(m_dir.path() + QStringLiteral("/access.log"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll());
}

}  // namespace pagrove::test
