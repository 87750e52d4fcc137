#pragma once

#include <QObject>
#include <QSize>

class QWidget;

namespace pagrove {

// Keeps a fixed-size window alive when its title bar's maximise button is pressed under
// Wayland. There Qt draws the title bar itself, with a maximise button whatever the window
// asks for; the compositor then gives the window the screen's size, which a fixed size
// refuses, and ends the connection for the mismatch. The guard lets the window take that size
// while the compositor has it maximised, asks at once to have it back, and fixes the size
// again once the compositor has restored it. Elsewhere (X11) it does nothing: the window
// manager offers no maximise for such a window.
void guardFixedSizeAgainstMaximise(QWidget* window);

class MaximiseGuard : public QObject {
public:
    explicit MaximiseGuard(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watchWindowHandle();
    void release();

    QWidget* m_window;
    bool m_watching = false;
    bool m_released = false;  // the fixed size is lifted while the compositor maximises
    QSize m_fixedSize;
};

}  // namespace pagrove
