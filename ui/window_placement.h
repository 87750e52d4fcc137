#pragma once

#include <QObject>
#include <QSize>

class QWidget;

namespace pagrove {

// What the window manager's frame adds to a top-level window's client area (none until the
// window manager has told it).
QSize frameExtent(const QWidget* window);

// Keeps a dialog centred on its parent window, frames included: once when it shows and once
// more when the window manager has told the dialog's frame.
class CentreOnParent : public QObject {
public:
    explicit CentreOnParent(QWidget* dialog);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void centre();

    QWidget* m_dialog;
    bool m_frameKnown = false;
};

}  // namespace pagrove
