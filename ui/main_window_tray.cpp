// Tray mode: the icon, its menu and the close rule.
#include <QApplication>
#include <QMenu>
#include <QSystemTrayIcon>

#include "ui/artwork.h"
#include "ui/main_window.h"
#include "ui/message_box.h"

namespace pagrove {

void MainWindow::buildTrayMenu() {
    m_trayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };

    m_trayIcon = new QSystemTrayIcon(this);
    m_trayIcon->setObjectName(QStringLiteral("TrayIcon1"));
    m_trayMenu = new QMenu(this);
    m_trayMenu->setObjectName(QStringLiteral("PopupMenu1"));
    m_trayMenu->addAction(QStringLiteral("Pagrove"));
    m_trayMenu->addSeparator()->setObjectName(QStringLiteral("N4"));
    m_showAction = m_trayMenu->addAction(QStringLiteral("メイン画面の表示"));
    m_showAction->setObjectName(QStringLiteral("N1"));
    m_trayMenu->addSeparator()->setObjectName(QStringLiteral("N2"));
    m_quitAction = m_trayMenu->addAction(QStringLiteral("終了"));
    m_quitAction->setObjectName(QStringLiteral("N3"));
    connect(m_showAction, &QAction::triggered, this, [this] { guardHandler(this, [this] { showFromTray(); }); });
    connect(m_quitAction, &QAction::triggered, this, [this] { guardHandler(this, [this] { quitFromTray(); }); });

    // The menu is opened here rather than through setContextMenu(), which on some
    // platforms opens it for the left button as well.
    connect(m_trayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Context) guardHandler(this, [this] { openTrayMenuOnRelease(); });
    });
}

// The icon reports the right button when it goes down; the menu opens when it comes up.
// Where the tray reports it otherwise (no button held), the menu opens at once.
void MainWindow::openTrayMenuOnRelease() {
    if (!m_activeTrayMenu) return;
    if (!QGuiApplication::mouseButtons().testFlag(Qt::RightButton)) {
        m_activeTrayMenu->popup(QCursor::pos());
        return;
    }
    if (!m_trayMenuPending) qApp->installEventFilter(this);
    m_trayMenuPending = true;
}

void MainWindow::enterTrayMode(bool atStart) {
    const Qt::WindowFlags dialogFrame = windowFlags() & ~(Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    if (windowFlags() != dialogFrame) setWindowFlags(dialogFrame);
    m_trayIcon->setIcon(programIcon());
    m_trayIcon->setVisible(true);
    m_trayIcon->setToolTip(QStringLiteral("Pagrove"));
    m_activeTrayMenu = m_trayMenu;
    // Without a tray the hidden window could never be reached again.
    if (atStart) m_showsAtStart = !m_trayAvailable();
}

// The close rule: in tray mode a shown window hides into the tray instead of closing.
bool MainWindow::mayClose() {
    if (!isVisible() || !m_trayMode || !m_trayAvailable()) return true;
    enterTrayMode(false);
    hide();
    return false;
}

void MainWindow::showFromTray() {
    if (!isVisible()) show();
}

void MainWindow::quitFromTray() { close(); }

}  // namespace pagrove
