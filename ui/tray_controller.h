#pragma once

#include <functional>

#include <QElapsedTimer>
#include <QObject>
#include <QPoint>
#include <QString>

class QAction;
class QEvent;
class QMenu;
class QSystemTrayIcon;
class QTimer;
class QWidget;

namespace pagrove {

// Tray mode for one window: the icon, its menu, hiding the window into the tray and showing it
// from there, with the timing X11 needs for the menu to stay open.
class TrayController : public QObject {
    Q_OBJECT
public:
    // The log line of a start in tray mode on a desktop without a tray.
    static const QString kNoTrayNotice;

    using TrayProbe = std::function<bool()>;

    // The menu is a child of window, which it shows and hides.
    explicit TrayController(QWidget& window);

    // Replaceable in tests: whether there is a tray.
    void setTrayProbe(TrayProbe probe) { m_trayAvailable = std::move(probe); }
    bool trayAvailable() const { return m_trayAvailable(); }

    // The icon with its menu, and the dialog frame for the window.
    void enterTrayMode();
    // The window, shown, hides into the tray instead of closing; false (nothing done) without
    // a tray, where the hidden window could never be reached again.
    bool hideIntoTray();
    // A message from the icon, once it is shown ("Pagrove" over the text).
    void notify(const QString& text);

signals:
    // "終了" in the menu.
    void quitRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showFromTray();
    void openMenuOnRelease();
    void watchButton(QObject* watched, QEvent* event);
    void openMenu(QPoint where);
    bool deactivationPending() const;

    QWidget& m_window;
    TrayProbe m_trayAvailable;
    QSystemTrayIcon* m_icon = nullptr;
    QMenu* m_menu = nullptr;
    QMenu* m_activeMenu = nullptr;  // the icon's menu once the set-up has assigned it
    bool m_menuPending = false;     // right button pressed on the icon, menu opens on release
    QTimer* m_menuDelay = nullptr;  // runs while the menu waits for the application to turn inactive
    QPoint m_menuAt;
    QElapsedTimer m_sinceHiddenIntoTray;
};

}  // namespace pagrove
