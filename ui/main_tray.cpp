// Tray mode: the icon, its menu and the close rule.
#include <QCursor>
#include <QMenu>
#include <QSystemTrayIcon>

#include "ui/artwork.h"
#include "ui/main.h"
#include "ui/message_box.h"

void TF_main::buildTrayMenu() {
    trayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };

    TrayIcon1 = new QSystemTrayIcon(this);
    TrayIcon1->setObjectName(QStringLiteral("TrayIcon1"));
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    PopupMenu1->addAction(QStringLiteral("Pagrove"));
    N4 = PopupMenu1->addSeparator();
    N4->setObjectName(QStringLiteral("N4"));
    N1 = PopupMenu1->addAction(QStringLiteral("メイン画面の表示"));
    N1->setObjectName(QStringLiteral("N1"));
    N2 = PopupMenu1->addSeparator();
    N2->setObjectName(QStringLiteral("N2"));
    N3 = PopupMenu1->addAction(QStringLiteral("終了"));
    N3->setObjectName(QStringLiteral("N3"));
    connect(N1, &QAction::triggered, this, [this] { pagrove::guardHandler(this, [this] { N1Click(); }); });
    connect(N3, &QAction::triggered, this, [this] { pagrove::guardHandler(this, [this] { N3Click(); }); });

    // The menu is opened here rather than through setContextMenu(), which on some
    // platforms opens it for the left button as well.
    connect(TrayIcon1, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Context && m_trayMenu) m_trayMenu->popup(QCursor::pos());
    });
}

void TF_main::traySetUp(bool atStart) {
    const Qt::WindowFlags dialogFrame = windowFlags() & ~(Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    if (windowFlags() != dialogFrame) setWindowFlags(dialogFrame);
    TrayIcon1->setIcon(pagrove::programIcon());
    TrayIcon1->setVisible(true);
    TrayIcon1->setToolTip(QStringLiteral("Pagrove"));
    m_trayMenu = PopupMenu1;
    // Without a tray the hidden window could never be reached again.
    if (atStart) m_showMainWindow = !trayAvailable();
}

void TF_main::FormCloseQuery(bool& CanClose) {
    if (!isVisible() || !bAppStyle || !trayAvailable()) return;
    traySetUp(false);
    hide();
    CanClose = false;
}

void TF_main::N1Click() {
    if (!isVisible()) show();
}

void TF_main::N3Click() { close(); }
