#include "ui/run_view.h"

#include <QEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>

#include "ui/form_look.h"
#include "ui/message_box.h"

namespace pagrove {

namespace {

constexpr int kDesignClientHeight = 572;
constexpr int kBarRight = 585;
constexpr int kLabelGap = 6;
const QString kShowDetails = QStringLiteral("↓詳細↓");
const QString kHideDetails = QStringLiteral("↑隠す↑");
// The widest texts the stage label takes: during a run, and how a run ended.
const QStringList kWidestStages{QStringLiteral("[10]Imageダウンロード"),
                                QStringLiteral("中止：保存 10 件、失敗 10 件")};

}  // namespace

RunView::RunView(QWidget& window) : QObject(&window), m_window(window) {
    m_detailsButton = new QPushButton(kShowDetails, &window);
    m_detailsButton->setObjectName(QStringLiteral("Button1"));
    m_detailsButton->setGeometry(16, 388, 75, 20);
    connect(m_detailsButton, &QPushButton::clicked, this,
            [this] { guardHandler(&m_window, [this] { toggleDetails(); }); });

    m_log = new QPlainTextEdit(&window);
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

    m_overallLabel = addLabel(&window, QStringLiteral("全体進捗"));
    m_overallLabel->setObjectName(QStringLiteral("Label1"));
    m_overallLabel->setAlignment(Qt::AlignRight | Qt::AlignTop);
    m_overallProgress = new QProgressBar(&window);
    m_overallProgress->setObjectName(QStringLiteral("ProgressBar2"));
    m_overallProgress->setTextVisible(false);
    m_stageLabel = addLabel(&window, QStringLiteral("ダウンロード"));
    m_stageLabel->setObjectName(QStringLiteral("Label42"));
    m_stageLabel->setAlignment(Qt::AlignRight | Qt::AlignTop);
    m_transferProgress = new QProgressBar(&window);
    m_transferProgress->setObjectName(QStringLiteral("ProgressBar1"));
    m_transferProgress->setTextVisible(false);
    for (QProgressBar* bar : {m_transferProgress, m_overallProgress}) {
        bar->setRange(0, 100);
        bar->setValue(0);
    }
}

bool RunView::logShown() const { return !m_log->isHidden(); }
void RunView::setLogShown(bool shown) { m_log->setVisible(shown); }
QString RunView::detailsCaption() const { return m_detailsButton->text(); }
void RunView::setDetailsCaption(const QString& caption) { m_detailsButton->setText(caption); }

void RunView::toggleDetails() {
    const bool open = m_detailsButton->text() == kShowDetails;
    emit detailsToggled(open);
    m_detailsButton->setText(open ? kHideDetails : kShowDetails);
    m_log->setVisible(open);
}

void RunView::appendLog(const QString& line) {
    m_logLines.append(line);
    m_unshownLogLines.append(line);
    if (m_log->isVisible()) showLogLines();
}

void RunView::clearLog() {
    m_logLines.clear();
    m_unshownLogLines.clear();
    m_shownLineCount = 0;
    m_log->clear();
}

// Laying out a line in the log view costs more than fetching a small image, so lines that
// arrive while the log cannot be seen (unattended runs, log folded away) go in together once
// it shows.
void RunView::showLogLines() {
    if (m_unshownLogLines.isEmpty()) return;
    QString text = m_unshownLogLines.join(u'\n');
    // appendPlainText starts no paragraph in a document without text, so after nothing but an
    // empty line the next one would take that line's place.
    if (m_shownLineCount > 0 && m_log->document()->isEmpty()) text.prepend(u'\n');
    // Qt follows only when the last line's whole block, margins and all, is in view; a view
    // that the keyboard took to the end can stand a few pixels short of that.
    QScrollBar* bar = m_log->verticalScrollBar();
    const bool atEnd = bar->value() >= bar->maximum() || lastLineInView();
    m_log->appendPlainText(text);
    if (atEnd) bar->setValue(bar->maximum());
    m_shownLineCount += m_unshownLogLines.size();
    m_unshownLogLines.clear();
}

bool RunView::lastLineInView() const {
    QTextCursor end(m_log->document());
    end.movePosition(QTextCursor::End);
    const QRect line = m_log->cursorRect(end);
    return line.top() >= 0 && line.bottom() <= m_log->viewport()->height();
}

bool RunView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_log && event->type() == QEvent::Show) showLogLines();
    return QObject::eventFilter(watched, event);
}

void RunView::setStageLabel(const QString& text) {
    m_stageLabel->setText(text);
    m_stageLabel->adjustSize();
    placeBars();
}

void RunView::emptyBars() {
    m_transferProgress->setValue(0);
    m_overallProgress->setValue(0);
}

void RunView::fillBars() {
    m_transferProgress->setValue(m_transferProgress->maximum());
    m_overallProgress->setValue(m_overallProgress->maximum());
}

void RunView::setOverallRange(int stages) { m_overallProgress->setMaximum(stages); }
void RunView::setOverallDone(int stages) { m_overallProgress->setValue(stages); }

void RunView::setTransferRange(int maximum) {
    // Qt shows an empty range as a moving busy bar; an unknown size stays an empty bar instead.
    m_transferProgress->setMaximum(qMax(1, maximum));
}

void RunView::setTransferDone(int value) { m_transferProgress->setValue(value); }

// Their labels end at 114 unless the widest stage text needs more; then the bars start
// further right, the same distance whatever the label says.
void RunView::placeBars() {
    const int shift = m_window.height() - kDesignClientHeight;
    int labelRight = 114;
    for (const QString& widest : kWidestStages)
        labelRight = qMax(labelRight, 8 + m_stageLabel->fontMetrics().horizontalAdvance(widest));
    const int barLeft = labelRight + kLabelGap;
    m_overallLabel->move(labelRight - m_overallLabel->width(), 530 + shift);
    m_overallProgress->setGeometry(barLeft, 530 + shift, kBarRight - barLeft, 17);
    m_stageLabel->move(labelRight - m_stageLabel->width(), 551 + shift);
    m_transferProgress->setGeometry(barLeft, 551 + shift, kBarRight - barLeft, 17);
}

}  // namespace pagrove
