#include "ui/main_window.h"

#include <limits>

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileDialog>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextDocument>

#include "engine/batch_run.h"
#include "shell/run_report.h"
#include "ui/about_dialog.h"
#include "ui/artwork.h"
#include "ui/form_look.h"
#include "ui/maximise_guard.h"
#include "ui/message_box.h"
#include "ui/run_relay.h"
#include "ui/window_placement.h"
#include "ui/x11_frame.h"

namespace pagrove {

namespace {

constexpr int kDesignClientHeight = 572;
constexpr int kBarRight = 585;
constexpr int kLabelGap = 6;
// The URL and folder fields end short of the confirm (477) and browse (478) buttons.
constexpr int kFieldRight = 475;
const QString kWindowHint = QStringLiteral("ブラウザを起動します");
const QString kShowDetails = QStringLiteral("↓詳細↓");
const QString kHideDetails = QStringLiteral("↑隠す↑");
// The widest text the stage label takes during a run.
const QString kWidestStage = QStringLiteral("[10]Imageダウンロード");

// Where a window's frame goes to stand in the middle of the area; a window larger than the
// area starts at its top left, so that its title bar stays reachable.
QPoint centredOn(const QRect& area, const QSize& outer) {
    return {qMax(area.left(), area.center().x() + 1 - outer.width() / 2),
            qMax(area.top(), area.center().y() + 1 - outer.height() / 2)};
}

QString twoDigits(int num) { return QStringLiteral("%1").arg(num, 2, 10, QLatin1Char('0')); }

QLabel* addLabel(QWidget* parent, const QString& text) {
    auto* label = new QLabel(text, parent);
    label->adjustSize();
    return label;
}

QLineEdit* addField(QWidget* parent, const QString& name, const QString& hint) {
    auto* field = new QLineEdit(parent);
    field->setObjectName(name);
    field->setToolTip(hint);
    field->setMaxLength(std::numeric_limits<int>::max());
    return field;
}

}  // namespace

MainWindow::MainWindow(QWidget* parent)
    : QWidget(parent),
      m_relay(std::make_unique<RunRelay>(*this, this)),
      m_batch(std::make_unique<BatchRun>(*m_relay)),
      m_frameWatch(this, [this](QSize) { fitFrame(); }) {
    setObjectName(QStringLiteral("F_main"));
    m_pickFolder = [this]() -> std::optional<QString> {
        const QString folder = QFileDialog::getExistingDirectory(this);
        if (folder.isEmpty()) return std::nullopt;
        return folder;
    };
    m_startDetached = [this](const QString& program, const QStringList& arguments) {
        if (!QProcess::startDetached(program, arguments))
            showMessageBox(this, MessageKind::Error, AboutDialog::kBrowserFailed);
    };
    buildWindow();
    buildTrayMenu();
    guardFixedSizeAgainstMaximise(this);
}

MainWindow::~MainWindow() = default;

void MainWindow::buildWindow() {
    setWindowTitle(QStringLiteral("Pagrove"));
    setWindowIcon(programIcon());
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    applyFormLook(this, formFont());
    setToolTip(kWindowHint);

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
    connect(m_downloadButton, &QPushButton::clicked, this, [this] { guardHandler(this, [this] { runDownloads(); }); });
    m_downloadButton->installEventFilter(this);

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

    m_switchBox = new QGroupBox(QStringLiteral("メインスイッチ"), this);
    m_switchBox->setObjectName(QStringLiteral("GroupBox11"));
    m_switchBox->setGeometry(8, 42, 578, 35);

    m_slotArea = new QScrollArea(this);
    m_slotArea->setObjectName(QStringLiteral("ScrollBox1"));
    m_slotArea->setGeometry(7, 80, 580, 310);
    m_slotArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_slotArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_slotArea->setWidgetResizable(false);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("ScrollBox1Content"));
    for (int index = 0; index < kSlotCount; ++index) buildSlotRow(index, content);
    // Wide enough for the boxes' right border.
    content->setFixedSize(m_rows[0].box->geometry().right() + 1 + 3, 1115);
    m_slotArea->setWidget(content);
    // Only its rows take the focus; the area scrolls to the focused one.
    m_slotArea->setFocusPolicy(Qt::NoFocus);
    m_slotArea->verticalScrollBar()->setTracking(true);
    m_slotArea->verticalScrollBar()->setSingleStep(10);

    for (int index = 0; index < kSlotCount; ++index) {
        auto* box = new QCheckBox(twoDigits(index + 1), m_switchBox);
        box->setObjectName(QStringLiteral("CheckBox%1").arg(index + 1));
        box->setGeometry(index == kSlotCount - 1 ? 520 : 15 + 56 * index, 16, 35, 15);
        m_rows[index].mainSwitch = box;
        connect(box, &QCheckBox::clicked, this,
                [this, index] { guardHandler(this, [this, index] { applyRowState(index); }); });
    }
    placeMainSwitches();

    m_detailsButton = new QPushButton(kShowDetails, this);
    m_detailsButton->setObjectName(QStringLiteral("Button1"));
    m_detailsButton->setGeometry(16, 388, 75, 20);
    connect(m_detailsButton, &QPushButton::clicked, this, [this] { guardHandler(this, [this] { toggleDetails(); }); });

    m_log = new QPlainTextEdit(this);
    m_log->setObjectName(QStringLiteral("Memo1"));
    m_log->setGeometry(7, 408, 580, 117);
    m_log->setReadOnly(true);
    // Read-only, yet the keyboard moves through it (Ctrl+Home, Ctrl+End, Page Up/Down).
    m_log->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_log->installEventFilter(this);
    m_log->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_log->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    QPalette logPalette = m_log->palette();
    logPalette.setColor(QPalette::Inactive, QPalette::Highlight,
                        logPalette.color(QPalette::Active, QPalette::Highlight));
    logPalette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                        logPalette.color(QPalette::Active, QPalette::HighlightedText));
    m_log->setPalette(logPalette);

    m_overallLabel = addLabel(this, QStringLiteral("全体進捗"));
    m_overallLabel->setObjectName(QStringLiteral("Label1"));
    m_overallLabel->setAlignment(Qt::AlignRight | Qt::AlignTop);
    m_overallProgress = new QProgressBar(this);
    m_overallProgress->setObjectName(QStringLiteral("ProgressBar2"));
    m_overallProgress->setTextVisible(false);
    m_stageLabel = addLabel(this, QStringLiteral("ダウンロード"));
    m_stageLabel->setObjectName(QStringLiteral("Label42"));
    m_stageLabel->setAlignment(Qt::AlignRight | Qt::AlignTop);
    m_transferProgress = new QProgressBar(this);
    m_transferProgress->setObjectName(QStringLiteral("ProgressBar1"));
    m_transferProgress->setTextVisible(false);
    for (QProgressBar* bar : {m_transferProgress, m_overallProgress}) {
        bar->setRange(0, 100);
        bar->setValue(0);
    }

    setOuterSize(600, kExpandedHeight);
    setTabOrderAsOnScreen();
}

// Top to bottom, left to right: the buttons of the top strip, the ten main switches, each
// slot row, then the log's button and the log.
void MainWindow::setTabOrderAsOnScreen() {
    QList<QWidget*> order{m_downloadButton, m_optionsButton, m_aboutButton};
    for (const SlotRow& row : m_rows) order << row.mainSwitch;
    for (const SlotRow& row : m_rows)
        order << row.url << row.confirm << row.saveFolder << row.browse << row.fileName << row.imageSwitch;
    order << m_detailsButton << m_log;
    for (qsizetype i = 1; i < order.size(); ++i) setTabOrder(order[i - 1], order[i]);
}

void MainWindow::buildSlotRow(int index, QWidget* scrollContent) {
    const int num = index + 1;
    SlotRow& row = m_rows[index];
    row.box = new QGroupBox(twoDigits(num), scrollContent);
    row.box->setObjectName(QStringLiteral("GroupBox%1").arg(num));
    row.box->setGeometry(3, 5 + 110 * index, 540, 110);

    // The labels end at 77/78 and the fields start at 85 where the font allows; a wider
    // font moves the fields right, keeping their right ends.
    QLabel* urlLabel = addLabel(row.box, QStringLiteral("ターゲットURL"));
    QLabel* folderLabel = addLabel(row.box, QStringLiteral("保存フォルダ"));
    QLabel* fileLabel = addLabel(row.box, QStringLiteral("保存ファイル名"));
    const int labelRight = qMax(78, 10 + fileLabel->width());
    const int fieldLeft = qMax(85, labelRight + 7);
    urlLabel->move(qMax(77, labelRight) - urlLabel->width(), 23);
    folderLabel->move(labelRight - folderLabel->width(), 50);
    fileLabel->move(10, 77);

    row.url = addField(row.box, QStringLiteral("Edit%1").arg(3 * num - 2),
                       QStringLiteral("ダウンロードするURLを入力してください"));
    row.url->setGeometry(fieldLeft, 20, kFieldRight - fieldLeft, 21);
    row.saveFolder =
        addField(row.box, QStringLiteral("Edit%1").arg(3 * num - 1),
                 QStringLiteral("ダウンロードしたファイルを保存するフォルダを指定してください。　末尾の/は不要です。"));
    row.saveFolder->setGeometry(fieldLeft, 47, kFieldRight - fieldLeft, 21);
    row.fileName = addField(
        row.box, QStringLiteral("Edit%1").arg(3 * num),
        QStringLiteral("ダウンロードしたファイルにファイル名を付けてください。　拡張子は自動で付加されません。"));
    row.fileName->setGeometry(fieldLeft + 1, 74, 121, 21);
    row.fileName->setText(QStringLiteral("index%1.html").arg(twoDigits(num)));

    row.confirm = new QPushButton(QStringLiteral("確認"), row.box);
    row.confirm->setObjectName(QStringLiteral("Button%1").arg(100 * num));
    row.confirm->setGeometry(477, 19, 41, 25);
    row.confirm->setToolTip(QStringLiteral("ブラウザ起動"));
    connect(row.confirm, &QPushButton::clicked, this,
            [this, index] { guardHandler(this, [this, index] { openInBrowser(index); }); });

    row.browse = new QPushButton(QStringLiteral("参照"), row.box);
    row.browse->setObjectName(QStringLiteral("Button") + twoDigits(num));
    row.browse->setGeometry(478, 46, 41, 25);
    connect(row.browse, &QPushButton::clicked, this,
            [this, index] { guardHandler(this, [this, index] { browseFolder(index); }); });

    row.imageSwitch = new QCheckBox(QStringLiteral("画像取得"), row.box);
    row.imageSwitch->setObjectName(QStringLiteral("CheckBox%1").arg(100 * num));
    const int imageWidth = qMax(68, row.imageSwitch->sizeHint().width());
    row.imageSwitch->setGeometry(518 - imageWidth, 74, imageWidth, 17);
}

// The switches sit inside the frame, below the title. A title taller than the design's
// takes the box down to the slot area's top (80) and the switches to the frame's middle.
void MainWindow::placeMainSwitches() {
    m_switchBox->ensurePolished();
    const int switchHeight = m_rows[0].mainSwitch->sizeHint().height();
    const QMargins margins = m_switchBox->contentsMargins();
    const int boxHeight = qBound(35, margins.top() + switchHeight + margins.bottom(), 80 - 42);
    m_switchBox->resize(m_switchBox->width(), boxHeight);
    const QRect inside = m_switchBox->contentsRect();
    const int height = qMin(switchHeight, inside.height());
    if (inside.top() <= 16 && 16 + 15 <= inside.bottom() + 1) return;  // the designed place fits
    for (const SlotRow& row : m_rows) {
        QCheckBox* box = row.mainSwitch;
        box->setGeometry(box->x(), inside.top() + (inside.height() - height) / 2, qMax(35, box->sizeHint().width()),
                         height);
    }
}

QCheckBox* MainWindow::mainSwitch(int num) const { return m_rows.at(num - 1).mainSwitch; }
QLineEdit* MainWindow::urlField(int num) const { return m_rows.at(num - 1).url; }
QLineEdit* MainWindow::saveFolderField(int num) const { return m_rows.at(num - 1).saveFolder; }
QLineEdit* MainWindow::fileNameField(int num) const { return m_rows.at(num - 1).fileName; }
QCheckBox* MainWindow::imageSwitch(int num) const { return m_rows.at(num - 1).imageSwitch; }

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

// The window cannot be resized by the user, so its outer size is the one last set; a frame
// that the window manager reports only after the first show must not make it grow.
QSize MainWindow::outerSize() const { return m_requestedOuter; }

void MainWindow::setOuterSize(int width, int height) {
    m_requestedOuter = QSize(width, height);
    const QSize extra = frameExtent(this);
    setFixedSize(qMax(0, width - extra.width()), qMax(0, height - extra.height()));
    placeBottomControls();
}

// The bars keep their distance from the bottom edge. Their labels end at 114 unless the
// widest stage text needs more; then the bars start further right.
void MainWindow::placeBottomControls() {
    if (!m_transferProgress) return;
    const int shift = height() - kDesignClientHeight;
    const int labelRight = qMax(114, 8 + m_stageLabel->fontMetrics().horizontalAdvance(kWidestStage));
    const int barLeft = labelRight + kLabelGap;
    m_overallLabel->move(labelRight - m_overallLabel->width(), 530 + shift);
    m_overallProgress->setGeometry(barLeft, 530 + shift, kBarRight - barLeft, 17);
    m_stageLabel->move(labelRight - m_stageLabel->width(), 551 + shift);
    m_transferProgress->setGeometry(barLeft, 551 + shift, kBarRight - barLeft, 17);
}

void MainWindow::setStageLabel(const QString& text) {
    m_stageLabel->setText(text);
    m_stageLabel->adjustSize();
    placeBottomControls();
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeBottomControls();
}

void MainWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!m_shownBefore && parentWidget() == nullptr) {
        if (const QScreen* s = screen()) move(centredOn(s->availableGeometry(), outerSize()));
    }
    m_shownBefore = true;
}

// The window manager tells the frame only after the window is mapped; once it is known the
// client area shrinks so that the outer size is the one asked for.
void MainWindow::fitFrame() {
    if (frameExtent(this).isNull()) return;
    setOuterSize(m_requestedOuter.width(), m_requestedOuter.height());
    // Scaled, the outer size counts in device pixels: the frame's own, and the client area's.
    const qreal ratio = devicePixelRatioF();
    if (const std::optional<QMargins> frame = announcedFrame(this); frame && ratio != 1.0) {
        fixDeviceClientSize(this, QSize(qRound(m_requestedOuter.width() * ratio) - frame->left() - frame->right(),
                                        qRound(m_requestedOuter.height() * ratio) - frame->top() - frame->bottom()));
    }
    keepTitleBarOnScreen();
}

// A window taller or wider than the screen keeps its title bar's left end on the screen.
void MainWindow::keepTitleBarOnScreen() {
    const QScreen* s = screen();
    if (!s) return;
    const QRect available = s->availableGeometry();
    const QRect outer = outerGeometry(this);
    const QPoint shift(qMax(0, available.left() - outer.left()), qMax(0, available.top() - outer.top()));
    if (!shift.isNull()) move(pos() + shift);
}

void MainWindow::applyRowState(int index) {
    const SlotRow& row = m_rows.at(index);
    const bool on = row.mainSwitch->isChecked();
    const QColor colour = on ? QColor(255, 255, 255) : palette().color(QPalette::Button);
    const std::array fields{row.url, row.saveFolder, row.fileName};
    for (QLineEdit* field : fields) field->setEnabled(on);
    for (QLineEdit* field : fields) {
        QPalette pal = field->palette();
        pal.setColor(QPalette::Base, colour);
        field->setPalette(pal);
    }
    row.browse->setEnabled(on);
    row.confirm->setEnabled(on);
    row.imageSwitch->setEnabled(on);
}

void MainWindow::synchroniseRows() {
    for (int index = 0; index < kSlotCount; ++index) applyRowState(index);
}

void MainWindow::browseFolder(int index) {
    if (const std::optional<QString> folder = m_pickFolder()) m_rows.at(index).saveFolder->setText(*folder);
}

void MainWindow::openInBrowser(int index) {
    m_startDetached(QStringLiteral("xdg-open"), {m_rows.at(index).url->text()});
}

void MainWindow::toggleDetails() {
    const QSize outer = outerSize();
    const bool open = m_detailsButton->text() == kShowDetails;
    setOuterSize(outer.width(), open ? kExpandedHeight : kCollapsedHeight);
    m_detailsButton->setText(open ? kHideDetails : kShowDetails);
    m_log->setVisible(open);
}

void MainWindow::appendLog(const QString& line) {
    m_logLines.append(line);
    m_unshownLogLines.append(line);
    if (m_log->isVisible()) showLogLines();
    if (m_runReport) m_runReport->logLine(line);
}

void MainWindow::showMessage(MessageKind kind, const QString& text) {
    if (m_runReport) m_runReport->stageFailed();
    showMessageBox(this, kind, text);
}

void MainWindow::clearLog() {
    m_logLines.clear();
    m_unshownLogLines.clear();
    m_shownLineCount = 0;
    m_log->clear();
}

// Laying out a line in the log view costs more than fetching a small image, so lines that
// arrive while the log cannot be seen (unattended runs, log folded away) go in together once
// it shows.
void MainWindow::showLogLines() {
    if (m_unshownLogLines.isEmpty()) return;
    QString text = m_unshownLogLines.join(u'\n');
    // appendPlainText starts no paragraph in a document without text, so after nothing but an
    // empty line the next one would take that line's place.
    if (m_shownLineCount > 0 && m_log->document()->isEmpty()) text.prepend(u'\n');
    m_log->appendPlainText(text);
    m_shownLineCount += m_unshownLogLines.size();
    m_unshownLogLines.clear();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (startsRunOnKey(watched, event)) return true;
    if (watched == m_log && event->type() == QEvent::Show) showLogLines();
    if (m_activeTrayMenu) watchTrayButton(watched, event);
    return QWidget::eventFilter(watched, event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    bool canClose = false;
    if (!guardHandler(this, [&] { canClose = mayClose(); }) || !canClose) {
        event->ignore();
        return;
    }
    if (m_running) {
        // The run stops at its next safe point; runDownloads() closes the window after it.
        m_closeAfterRun = true;
        m_batch->requestCancel();
        event->ignore();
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
