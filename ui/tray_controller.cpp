#include "ui/tray_controller.h"

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include "ui/artwork.h"
#include "ui/message_box.h"

namespace pagrove {

namespace {

// The X11 focus change that turns the application inactive after a hide comes well within this.
constexpr qint64 kLongestDeactivationMs = 1000;

}  // namespace

const QString TrayController::kNoTrayNotice =
    QStringLiteral("システムトレイが見つからないため、メイン画面を表示しています（システムトレイで起動する）。");

TrayController::TrayController(QWidget& window) : QObject(&window), m_window(window) {
    m_trayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };

    m_icon = new QSystemTrayIcon(&window);
    m_icon->setObjectName(QStringLiteral("TrayIcon1"));
    m_menu = new QMenu(&window);
    m_menu->setObjectName(QStringLiteral("PopupMenu1"));
    m_menu->addAction(QStringLiteral("Pagrove"));
    m_menu->addSeparator()->setObjectName(QStringLiteral("N4"));
    QAction* showAction = m_menu->addAction(QStringLiteral("メイン画面の表示"));
    showAction->setObjectName(QStringLiteral("N1"));
    m_menu->addSeparator()->setObjectName(QStringLiteral("N2"));
    QAction* quitAction = m_menu->addAction(QStringLiteral("終了"));
    quitAction->setObjectName(QStringLiteral("N3"));
    connect(showAction, &QAction::triggered, this, [this] { guardHandler(&m_window, [this] { showFromTray(); }); });
    connect(quitAction, &QAction::triggered, this, &TrayController::quitRequested);

    m_menuDelay = new QTimer(this);
    m_menuDelay->setSingleShot(true);
    connect(m_menuDelay, &QTimer::timeout, this, [this] { guardHandler(&m_window, [this] { openMenu(m_menuAt); }); });
    const auto settled = [this] {
        if (m_menuDelay->isActive() && !deactivationPending()) guardHandler(&m_window, [this] { openMenu(m_menuAt); });
    };
    connect(qApp, &QGuiApplication::applicationStateChanged, this, settled);
    connect(qApp, &QGuiApplication::focusWindowChanged, this, settled);

    // The menu is opened here rather than through setContextMenu(), which on some
    // platforms opens it for the left button as well.
    connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Context) guardHandler(&m_window, [this] { openMenuOnRelease(); });
    });
}

void TrayController::enterTrayMode() {
    const Qt::WindowFlags flags = m_window.windowFlags();
    const Qt::WindowFlags dialogFrame = flags & ~(Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    if (flags != dialogFrame) m_window.setWindowFlags(dialogFrame);
    m_icon->setIcon(programIcon());
    m_icon->setVisible(true);
    m_icon->setToolTip(QStringLiteral("Pagrove"));
    m_activeMenu = m_menu;
    qApp->installEventFilter(this);  // once: installing again keeps a single entry
}

bool TrayController::hideIntoTray() {
    if (!m_trayAvailable()) return false;
    enterTrayMode();
    m_window.hide();
    m_sinceHiddenIntoTray.start();
    return true;
}

void TrayController::notify(const QString& text) {
    if (m_icon->isVisible()) m_icon->showMessage(QStringLiteral("Pagrove"), text, programIcon());
}

void TrayController::showFromTray() {
    if (!m_window.isVisible()) m_window.show();
}

bool TrayController::eventFilter(QObject* watched, QEvent* event) {
    if (m_activeMenu) watchButton(watched, event);
    return QObject::eventFilter(watched, event);
}

// The icon reports the right button when it goes down; the menu opens when it comes up.
// Where the tray reports it otherwise (no button held), the menu opens at once.
void TrayController::openMenuOnRelease() {
    if (!m_activeMenu) return;
    if (!QGuiApplication::mouseButtons().testFlag(Qt::RightButton)) {
        openMenu(QCursor::pos());
        return;
    }
    m_menuPending = true;
}

// Watches the whole application's mouse buttons while the icon is set up.
// A second right press on the icon within the double-click time of the one before (a quick
// right click after the menu was used) reaches Qt's X11 icon window only as a double click,
// which it does not report for the right button: no activated(Context), no menu. Such a
// press is taken for what it is here, a right press on the icon.
void TrayController::watchButton(QObject* watched, QEvent* event) {
    const auto type = event->type();
    if (type != QEvent::MouseButtonDblClick && type != QEvent::MouseButtonRelease) return;
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::RightButton) return;
    if (type == QEvent::MouseButtonDblClick) {
        if (watched->inherits("QSystemTrayIconSys")) guardHandler(&m_window, [this] { openMenuOnRelease(); });
        return;
    }
    if (!m_menuPending) return;
    const QPoint where = mouse->globalPosition().toPoint();
    guardHandler(&m_window, [this, where] {
        m_menuPending = false;
        openMenu(where);
    });
}

// Qt closes every pop-up when the application turns inactive. After the active window was
// hidden into the tray the application stays active until the window system's focus change
// arrives, a moment later, and a menu opened in between closed at once. It waits for that
// change instead (until a second after the hiding at most: the change does not always come).
void TrayController::openMenu(QPoint where) {
    m_menuAt = where;
    if (deactivationPending()) {
        m_menuDelay->start(static_cast<int>(qMax<qint64>(1, kLongestDeactivationMs - m_sinceHiddenIntoTray.elapsed())));
        return;
    }
    m_menuDelay->stop();
    m_activeMenu->popup(where);
}

// Only the X11 platform turns the application inactive once its last window is hidden.
bool TrayController::deactivationPending() const {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return false;
    if (!m_sinceHiddenIntoTray.isValid() || m_sinceHiddenIntoTray.hasExpired(kLongestDeactivationMs)) return false;
    const QWidget* active = QApplication::activeWindow();
    return QGuiApplication::applicationState() == Qt::ApplicationActive && !(active && active->isVisible());
}

}  // namespace pagrove
