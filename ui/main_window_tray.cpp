// Tray mode: the icon, its menu and the close rule.
#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWindow>

#include "ui/artwork.h"
#include "ui/main_window.h"
#include "ui/message_box.h"

namespace pagrove {

namespace {

// The X11 focus change that turns the application inactive after a hide comes well within this.
constexpr qint64 kLongestDeactivationMs = 1000;

}  // namespace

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

    m_trayMenuDelay = new QTimer(this);
    m_trayMenuDelay->setSingleShot(true);
    connect(m_trayMenuDelay, &QTimer::timeout, this,
            [this] { guardHandler(this, [this] { openTrayMenu(m_trayMenuAt); }); });
    const auto settled = [this] {
        if (m_trayMenuDelay->isActive() && !deactivationPending())
            guardHandler(this, [this] { openTrayMenu(m_trayMenuAt); });
    };
    connect(qApp, &QGuiApplication::applicationStateChanged, this, settled);
    connect(qApp, &QGuiApplication::focusWindowChanged, this, settled);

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
        openTrayMenu(QCursor::pos());
        return;
    }
    m_trayMenuPending = true;
}

// Watches the whole application's mouse buttons while the icon is set up.
// A second right press on the icon within the double-click time of the one before (a quick
// right click after the menu was used) reaches Qt's X11 icon window only as a double click,
// which it does not report for the right button: no activated(Context), no menu. Such a
// press is taken for what it is here, a right press on the icon.
void MainWindow::watchTrayButton(QObject* watched, QEvent* event) {
    const auto type = event->type();
    if (type != QEvent::MouseButtonDblClick && type != QEvent::MouseButtonRelease) return;
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::RightButton) return;
    if (type == QEvent::MouseButtonDblClick) {
        if (watched->inherits("QSystemTrayIconSys")) guardHandler(this, [this] { openTrayMenuOnRelease(); });
        return;
    }
    if (!m_trayMenuPending) return;
    const QPoint where = mouse->globalPosition().toPoint();
    guardHandler(this, [this, where] {
        m_trayMenuPending = false;
        openTrayMenu(where);
    });
}

// Qt closes every pop-up when the application turns inactive. After the active window was
// hidden into the tray the application stays active until the window system's focus change
// arrives, a moment later, and a menu opened in between closed at once. It waits for that
// change instead (until a second after the hiding at most: the change does not always come).
void MainWindow::openTrayMenu(QPoint where) {
    m_trayMenuAt = where;
    if (deactivationPending()) {
        m_trayMenuDelay->start(
            static_cast<int>(qMax<qint64>(1, kLongestDeactivationMs - m_sinceHiddenIntoTray.elapsed())));
        return;
    }
    m_trayMenuDelay->stop();
    m_activeTrayMenu->popup(where);
}

// Only the X11 platform turns the application inactive once its last window is hidden.
bool MainWindow::deactivationPending() const {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return false;
    if (!m_sinceHiddenIntoTray.isValid() || m_sinceHiddenIntoTray.hasExpired(kLongestDeactivationMs)) return false;
    const QWidget* active = QApplication::activeWindow();
    return QGuiApplication::applicationState() == Qt::ApplicationActive && !(active && active->isVisible());
}

void MainWindow::enterTrayMode(bool atStart) {
    const Qt::WindowFlags dialogFrame = windowFlags() & ~(Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    if (windowFlags() != dialogFrame) setWindowFlags(dialogFrame);
    m_trayIcon->setIcon(programIcon());
    m_trayIcon->setVisible(true);
    m_trayIcon->setToolTip(QStringLiteral("Pagrove"));
    m_activeTrayMenu = m_trayMenu;
    qApp->installEventFilter(this);  // once: installing again keeps a single entry
    // Without a tray the hidden window could never be reached again.
    if (atStart) m_showsAtStart = !m_trayAvailable();
}

// The close rule: in tray mode a shown window hides into the tray instead of closing.
bool MainWindow::mayClose() {
    if (!isVisible() || !m_trayMode || !m_trayAvailable()) return true;
    enterTrayMode(false);
    hide();
    m_sinceHiddenIntoTray.start();
    return false;
}

void MainWindow::showFromTray() {
    if (!isVisible()) show();
}

void MainWindow::quitFromTray() { close(); }

}  // namespace pagrove
