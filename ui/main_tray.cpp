// Tray mode: the icon, its menu and the close rule.
#include <QMenu>
#include <QSystemTrayIcon>

#include "ui/artwork.h"
#include "ui/main.h"

void TF_main::buildTrayMenu() {
    TrayIcon1 = new QSystemTrayIcon(this);
    TrayIcon1->setObjectName(QStringLiteral("TrayIcon1"));
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
}

void TF_main::traySetUp(bool atStart) {
    if (atStart) m_showMainWindow = false;
}

void TF_main::FormCloseQuery(bool& CanClose) { CanClose = true; }

void TF_main::N1Click() {}

void TF_main::N3Click() { close(); }
