#include "ui/window_placement.h"

#include <QEvent>
#include <QWidget>

namespace pagrove {

QSize frameExtent(const QWidget* window) {
    const QRect frame = window->frameGeometry();
    const QRect client = window->geometry();
    return {frame.width() - client.width(), frame.height() - client.height()};
}

CentreOnParent::CentreOnParent(QWidget* dialog) : QObject(dialog), m_dialog(dialog) {
    dialog->installEventFilter(this);
}

bool CentreOnParent::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_dialog && !m_frameKnown && m_dialog->isVisible()) {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Move:
        case QEvent::Expose:
        case QEvent::UpdateRequest: centre(); break;
        default: break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void CentreOnParent::centre() {
    const QWidget* parent = m_dialog->parentWidget();
    if (!parent || !parent->isVisible()) return;
    const QSize frame = frameExtent(m_dialog);
    m_frameKnown = !frame.isNull();
    const QRect over = parent->window()->frameGeometry();
    const QSize outer = m_dialog->size() + frame;
    const QPoint topLeft(over.x() + (over.width() - outer.width()) / 2,
                         over.y() + (over.height() - outer.height()) / 2);
    // move() places the frame's top-left corner of a top-level window.
    if (m_dialog->frameGeometry().topLeft() != topLeft) m_dialog->move(topLeft);
}

}  // namespace pagrove
