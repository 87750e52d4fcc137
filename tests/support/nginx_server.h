#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace pagrove::test {

// A real nginx on 127.0.0.1 serving a folder, on a free port, for end-to-end runs.
class NginxServer {
public:
    // extraConfig goes into the server block (locations, redirects, ...).
    explicit NginxServer(const QString& rootFolder, const QString& extraConfig = QString());
    ~NginxServer();
    NginxServer(const NginxServer&) = delete;
    NginxServer& operator=(const NginxServer&) = delete;

    bool isRunning() const { return m_port != 0; }
    QString errorText() const { return m_error; }
    quint16 port() const { return m_port; }
    QString baseUrl() const;  // "http://127.0.0.1:<port>"
    QString accessLog() const;

private:
    bool tryStart(const QString& rootFolder, const QString& extraConfig, quint16 port);

    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
    QString m_error;
};

// Whether nginx can be started here at all.
QString nginxBinary();

}  // namespace pagrove::test
