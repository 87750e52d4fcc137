#include "ui/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include "engine/run/batch_run.h"
#include "ui/artwork.h"
#include "ui/form_look.h"
#include "ui/maximise_guard.h"
#include "ui/message_box.h"
#include "ui/run_relay.h"
#include "ui/run_view.h"
#include "ui/window_run_host.h"

namespace pagrove {

namespace {

const QString kWindowHint = QStringLiteral("ブラウザを起動します");
const QString kCloseDuringRunQuestion = QStringLiteral("実行中です。中止して終了しますか？");

}  // namespace

MainWindow::MainWindow(QWidget* parent) : QWidget(parent), m_frameWatch(this, [this](QSize) { fitFrame(); }) {
    setObjectName(QStringLiteral("F_main"));
    setWindowTitle(QStringLiteral("Pagrove"));
    setWindowIcon(programIcon());
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    applyFormLook(this, formFont());
    setToolTip(kWindowHint);

    buildTopStrip();
    // The panel and the run view must exist before the size and the tab order are set, because
    // both steps use them.
    m_slots = new SlotPanel(*this);
    m_runView = new RunView(*this);
    connect(m_runView, &RunView::detailsToggled, this,
            [this](bool open) { setOuterSize(outerSize().width(), open ? kExpandedHeight : kCollapsedHeight); });
    setOuterSize(600, kExpandedHeight);
    setTabOrderAsOnScreen();

    m_tray = new TrayController(*this);
    // Quitting from the tray goes through close(), so it meets the same checks in closeEvent() as
    // the title bar's button.
    connect(m_tray, &TrayController::quitRequested, this, [this] { guardHandler(this, [this] { close(); }); });
    guardFixedSizeAgainstMaximise(this);

    // Each object holds on to the one before it, so the order matters. The members are declared in
    // this order too, and are therefore destroyed in reverse, the batch first.
    m_runHost = std::make_unique<WindowRunHost>(*this, *m_slots, *m_runView);
    m_relay = std::make_unique<RunRelay>(*m_runHost, this);
    m_batch = std::make_unique<BatchRun>(*m_relay);
}

// Defined here, where the types held by unique_ptr are complete; the header only declares them.
MainWindow::~MainWindow() = default;

void MainWindow::buildTopStrip() {
    m_banner = new QLabel(this);
    m_banner->setObjectName(QStringLiteral("Image1"));
    m_banner->setPixmap(titleBanner());
    m_banner->setGeometry(10, 3, 310, 40);

    m_downloadButton = new QPushButton(QStringLiteral("ダウンロード"), this);
    m_downloadButton->setObjectName(QStringLiteral("BitBtn1"));
    m_downloadButton->setGeometry(405, 3, 150, 40);
    m_downloadButton->setIcon(QIcon(downloadGlyph()));
    m_downloadButton->setIconSize(QSize(31, 31));
    m_downloadButton->setToolTip(QStringLiteral("ダウンロードを実行します。"));
    connect(m_downloadButton, &QPushButton::clicked, this, [this] {
        guardHandler(this, [this] {
            if (m_running) {
                stopRun();
            } else {
                runDownloads();
            }
        });
    });
    m_downloadButton->installEventFilter(this);
    qApp->installEventFilter(this);  // mouse presses anywhere in the window

    m_optionsButton = new QPushButton(QStringLiteral("opt"), this);
    m_optionsButton->setObjectName(QStringLiteral("Button2"));
    m_optionsButton->setGeometry(561, 3, 30, 20);
    m_optionsButton->setToolTip(QStringLiteral("設定"));
    connect(m_optionsButton, &QPushButton::clicked, this, [this] { guardHandler(this, [this] { openOptions(); }); });

    m_aboutButton = new QPushButton(QStringLiteral("info"), this);
    m_aboutButton->setObjectName(QStringLiteral("Button3"));
    m_aboutButton->setGeometry(561, 23, 30, 20);
    m_aboutButton->setToolTip(QStringLiteral("バージョン情報"));
    connect(m_aboutButton, &QPushButton::clicked, this, [this] { guardHandler(this, [this] { openAbout(); }); });
}

// Top to bottom, left to right: the buttons of the top strip, the ten main switches, each
// slot row, then the log's button and the log.
void MainWindow::setTabOrderAsOnScreen() {
    QList<QWidget*> order{m_downloadButton, m_optionsButton, m_aboutButton};
    order << m_slots->tabOrder() << m_runView->detailsButton() << m_runView->logView();
    for (qsizetype i = 1; i < order.size(); ++i) setTabOrder(order[i - 1], order[i]);
}

// Auto-repeat is refused so that a held key does not start run after run. Shift, Ctrl or Alt also
// rule the key out, while the keypad modifier is let through because keypad Enter carries it.
bool MainWindow::startsRunOnKey(QObject* watched, QEvent* event) {
    if (watched != m_downloadButton || event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) || key->isAutoRepeat()) return false;
    if (key->modifiers() & ~Qt::KeypadModifier) return false;
    m_downloadButton->click();
    return true;
}

QString MainWindow::effectiveHint(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (!w->toolTip().isEmpty()) return w->toolTip();
    }
    return {};
}

void MainWindow::appendLog(const QString& line) { m_runHost->appendLog(line); }
void MainWindow::showMessage(MessageKind kind, const QString& text) { m_runHost->showMessage(kind, text); }
void MainWindow::clearLog() { m_runView->clearLog(); }
const QStringList& MainWindow::logLines() const { return m_runView->logLines(); }
void MainWindow::setRunReport(RunReport* report) { m_runHost->setRunReport(report); }

void MainWindow::enterTrayMode(bool atStart) {
    m_tray->enterTrayMode();
    // The probe decides the first show only at start; a later call leaves m_showsAtStart as it
    // was.
    if (atStart) m_showsAtStart = !m_tray->trayAvailable();
}

void MainWindow::showOnRequest() {
    if (isMinimized()) {
        showNormal();
    } else {
        show();
    }
    raise();
    activateWindow();
}

bool MainWindow::mayClose() {
    // A window already hidden may close, which lets the tray's quit command through in tray mode.
    if (!isVisible() || !m_trayMode) return true;
    return !m_tray->hideIntoTray();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (startsRunOnKey(watched, event)) return true;
    // The focus frame shown at start is for the keyboard; the mouse puts it away until Tab
    // brings it back, as in a browser.
    if (event->type() == QEvent::MouseButtonPress && testAttribute(Qt::WA_KeyboardFocusChange) &&
        watched->isWidgetType() && static_cast<QWidget*>(watched)->window() == this) {
        setAttribute(Qt::WA_KeyboardFocusChange, false);
        if (QWidget* focused = focusWidget()) focused->update();
    }
    return QWidget::eventFilter(watched, event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    bool canClose = false;
    if (!guardHandler(this, [&] { canClose = mayClose(); }) || !canClose) {
        event->ignore();
        return;
    }
    if (m_running) {
        // Asked first; then the run stops at its next safe point and runDownloads() closes the
        // window after it.
        event->ignore();
        if (m_closeAfterRun || !askOkCancel(this, kCloseDuringRunQuestion)) return;
        m_closeAfterRun = true;
        stopRun();
        return;
    }
    if (!guardHandler(this, [this] { saveSettings(); })) {
        event->ignore();
        return;
    }
    event->accept();
    QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

}  // namespace pagrove
