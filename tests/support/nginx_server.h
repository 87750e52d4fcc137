#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace pagrove::test {

struct NginxOptions {
    QString extraConfig;                         // goes into the server block (locations, redirects, ...)
    QString host = QStringLiteral("127.0.0.1");  // any loopback address
    bool defaultPortToo = false;                 // also listen on port 80 of host
    QString certificate = QString();             // with its key: the port speaks https (PEM files)
    QString certificateKey = QString();
    // With a certificate: HTTP/2 offered (ALPN) beside HTTP/1.1, and each access log line begins
    // with the connection's number and the protocol ("12 HTTP/2.0 \"GET /a.png HTTP/2.0\" 200").
    bool http2 = false;
};

// A real nginx serving a folder on a loopback address, on a free port, for end-to-end runs.
class NginxServer {
public:
    explicit NginxServer(const QString& rootFolder, const QString& extraConfig = QString());
    NginxServer(const QString& rootFolder, const NginxOptions& options);
    ~NginxServer();
    NginxServer(const NginxServer&) = delete;
    NginxServer& operator=(const NginxServer&) = delete;

    bool isRunning() const { return m_port != 0; }
    QString errorText() const { return m_error; }
    quint16 port() const { return m_port; }
    QString host() const { return m_options.host; }
    QString baseUrl() const;  // "http://<host>:<port>", "https://..." with a certificate
    QString accessLog() const;

private:
    bool tryStart(const QString& rootFolder, quint16 port);

    NginxOptions m_options;

    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
    QString m_error;
};

// Whether nginx can be started here at all.
QString nginxBinary();

}  // namespace pagrove::test
