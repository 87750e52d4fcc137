#include "ui/window_placement.h"

#include <QEvent>
#include <QWidget>

#include "ui/x11_frame.h"

namespace pagrove {

namespace {

constexpr int kTickMs = 50;
// The same outer size with a frame for this long: the window manager is done.
constexpr int kSettledTicks = 10;
// Without a frame (no window manager, or a slow one) the dialog is left alone after this long.
constexpr int kFramelessTicks = 60;
// Standing elsewhere than put for this long means someone moved it; a stale position report
// from before the last placement is gone much sooner.
constexpr int kMovedTicks = 3;

}  // namespace

QMargins frameMargins(const QWidget* window) {
    if (const std::optional<QMargins> announced = announcedFrame(window)) return *announced;
    const QRect frame = window->frameGeometry();
    const QRect client = window->geometry();
    const QMargins margins(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                           frame.bottom() - client.bottom());
    // While the window manager is still building the frame, Qt may measure it smaller than
    // the client area.
    if (margins.left() < 0 || margins.top() < 0 || margins.right() < 0 || margins.bottom() < 0) return {};
    return margins;
}

QSize frameExtent(const QWidget* window) {
    const QMargins m = frameMargins(window);
    return {m.left() + m.right(), m.top() + m.bottom()};
}

QRect outerGeometry(const QWidget* window) { return window->geometry().marginsAdded(frameMargins(window)); }

CentreOnParent::CentreOnParent(QWidget* dialog) : QObject(dialog), m_dialog(dialog) {
    m_watch.setInterval(kTickMs);
    connect(&m_watch, &QTimer::timeout, this, &CentreOnParent::tick);
    dialog->installEventFilter(this);
}

bool CentreOnParent::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_dialog) {
        switch (event->type()) {
        case QEvent::Show: start(); break;
        case QEvent::Hide: m_watch.stop(); break;
        case QEvent::Move:
        case QEvent::Resize:
            if (m_watch.isActive()) follow();
            break;
        default: break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void CentreOnParent::start() {
    m_outer = QSize();
    m_watch.start();
    follow();
}

// Re-centres when the outer size changed; true if it did.
bool CentreOnParent::follow() {
    const QSize outer = outerGeometry(m_dialog).size();
    if (outer == m_outer) return false;
    m_outer = outer;
    m_stableTicks = 0;
    m_awayTicks = 0;
    centre();
    return true;
}

void CentreOnParent::tick() {
    if (follow()) return;
    const bool framed = m_outer != m_dialog->size();
    ++m_stableTicks;
    m_awayTicks = m_dialog->geometry().topLeft() != m_placed ? m_awayTicks + 1 : 0;
    if (m_stableTicks >= (framed ? kSettledTicks : kFramelessTicks) || m_awayTicks >= kMovedTicks) m_watch.stop();
}

void CentreOnParent::centre() {
    const QWidget* parent = m_dialog->parentWidget();
    if (!parent || !parent->isVisible()) {
        m_placed = m_dialog->geometry().topLeft();
        return;
    }
    const QRect over = outerGeometry(parent->window());
    const QMargins frame = frameMargins(m_dialog);
    // The client area is placed: Qt's own idea of the frame may be out of date.
    m_placed = QPoint(over.x() + (over.width() - m_outer.width()) / 2 + frame.left(),
                      over.y() + (over.height() - m_outer.height()) / 2 + frame.top());
    if (m_dialog->geometry().topLeft() != m_placed) m_dialog->setGeometry(QRect(m_placed, m_dialog->size()));
}

}  // namespace pagrove
