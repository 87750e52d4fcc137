#pragma once

#include <memory>

#include <QObject>
#include <QString>

class QLocalServer;

namespace pagrove {

// One window per settings file: the first start listens on a local socket named after the
// file's canonical path, in the user's private runtime folder; a later start finds it, asks it
// to show its window and ends. Unattended runs never take part.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(const QString& settingsFile, QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when another copy holds the settings file: it has been asked to show its window.
    bool handedOver() const { return m_handedOver; }

    // The socket's path for a settings file (empty when there is no private runtime folder).
    static QString socketPath(const QString& settingsFile);

signals:
    // A later start asked for the window.
    void showRequested();

private:
    void takeConnection();

    std::unique_ptr<QLocalServer> m_server;
    bool m_handedOver = false;
};

}  // namespace pagrove
