#include "ui/maximise_guard.h"

#include <QEvent>
#include <QGuiApplication>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace pagrove {

void guardFixedSizeAgainstMaximise(QWidget* window) {
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) new MaximiseGuard(window);
}

MaximiseGuard::MaximiseGuard(QWidget* window) : QObject(window), m_window(window) {
    window->installEventFilter(this);
    watchWindowHandle();
}

void MaximiseGuard::watchWindowHandle() {
    QWindow* handle = m_window->windowHandle();
    if (m_watching || !handle) return;
    m_watching = true;
    // Raised inside the title bar's request, before the compositor answers it: the size must
    // be free by the time the answer is applied.
    connect(handle, &QWindow::windowStateChanged, this, [this](Qt::WindowState state) {
        if (state == Qt::WindowMaximized || state == Qt::WindowFullScreen) release();
    });
}

void MaximiseGuard::release() {
    if (m_released) return;
    m_fixedSize = m_window->size();
    m_released = true;
    m_window->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
}

bool MaximiseGuard::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_window) return QObject::eventFilter(watched, event);
    if (event->type() == QEvent::Show || event->type() == QEvent::WinIdChange) watchWindowHandle();
    // Only the compositor's word counts (spontaneous): the window's own request to leave the
    // maximised state is not yet the compositor's.
    if (event->type() == QEvent::WindowStateChange && event->spontaneous()) {
        const Qt::WindowStates states = m_window->windowState();
        if (states & (Qt::WindowMaximized | Qt::WindowFullScreen)) {
            release();
            QTimer::singleShot(0, m_window, [window = m_window] {
                window->setWindowState(window->windowState() & ~(Qt::WindowMaximized | Qt::WindowFullScreen));
            });
        } else if (m_released) {
            m_released = false;
            m_window->setFixedSize(m_fixedSize);
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace pagrove
