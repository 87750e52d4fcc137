/*
 * Lays out a window of ten download rows, a log and two progress bars, and handles its clicks,
 * sizing, logging and closing. Row controls have no member pointers: buildSlotRow names them by
 * row number, and the accessors and handlers compute the same names or read the number back. Log
 * lines go through appendLog into a full list and a waiting list, and reach Memo1 once it is
 * visible. The wanted outer size lives in m_requestedOuter, from which the client size and the
 * place of the bottom controls follow. Closing asks first, then saves, then quits.
 */
#include "ui/main.h"

#include <cstdio>

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextDocument>

#include "engine/http_client.h"
#include "ui/artwork.h"
#include "ui/message_box.h"

// Set by the constructor; a QPointer turns null by itself when the window is destroyed.
QPointer<TF_main> F_main;

namespace {

using pagrove::MessageKind;

constexpr int kDesignClientHeight = 572;
const QString kWindowHint = QStringLiteral("ブラウザを起動します");

// Pads to two digits: 3 gives "03", 10 gives "10". CheckBoxClick reads the row number back from
// this text, so it is data as well as a caption.
QString twoDigits(int num) { return QStringLiteral("%1").arg(num, 2, 10, QLatin1Char('0')); }

// Frame that the saved outer size includes when the window system does not tell us yet.
QSize frameExtra(const QWidget* w) {
    // Before the window system has added a frame both rectangles are equal and the result is 0 x
    // 0. A frame 600 high around a client area 572 high gives 28.
    const QRect frame = w->frameGeometry();
    const QRect client = w->geometry();
    return {frame.width() - client.width(), frame.height() - client.height()};
}

QLabel* addLabel(QWidget* parent, const QString& text, int x, int y) {
    auto* label = new QLabel(text, parent);
    label->adjustSize();
    label->move(x, y);
    return label;
}

// Places the label by its right edge: with right = 77 and a width of 60 it starts at x = 17. The
// size must be adjusted before the move, which reads the width.
QLabel* addRightAlignedLabel(QWidget* parent, const QString& text, int right, int top) {
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignRight | Qt::AlignTop);
    label->adjustSize();
    label->move(right - label->width(), top);
    return label;
}

}  // namespace

TF_main::TF_main(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("F_main"));
    F_main = this;
    pickFolder = [this]() -> std::optional<QString> {
        const QString folder = QFileDialog::getExistingDirectory(this);
        // A cancelled dialog returns an empty string; nullopt lets ButtonClick leave the field as
        // it was.
        if (folder.isEmpty()) return std::nullopt;
        return folder;
    };
    startDetached = [](const QString& program, const QStringList& arguments) {
        QProcess::startDetached(program, arguments);
    };
    IdHTTP1 = std::make_unique<pagrove::HttpClient>();
    // The callbacks capture this, which holds because the window owns the client and destroys it
    // with itself.
    IdHTTP1->OnWorkBegin = [this](qint64 max) { IdHTTP1WorkBegin(max); };
    IdHTTP1->OnWork = [this](qint64 count) { IdHTTP1Work(count); };
    IdHTTP1->OnStatus = [this](const QString& text) { IdHTTP1Status(text); };
    buildWindow();
    buildTrayMenu();
}

// Defined here because main.h only forward-declares HttpClient, and the unique_ptr needs the
// complete type to delete it.
TF_main::~TF_main() = default;

// Creates the controls at fixed pixel positions. ProgressBar1 is the last of the bottom controls
// to be made, so its null check in placeBottomControls covers the other three, and setOuterSize
// comes at the end, when all of them exist.
void TF_main::buildWindow() {
    setWindowTitle(QStringLiteral("Pagrove"));
    setWindowIcon(pagrove::programIcon());
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    setFont(font);
    setToolTip(kWindowHint);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Button));
    setPalette(pal);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(pagrove::titleBanner());
    Image1->setGeometry(10, 3, 310, 40);

    BitBtn1 = new QPushButton(QStringLiteral("ダウンロード"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setGeometry(405, 3, 150, 40);
    BitBtn1->setIcon(QIcon(pagrove::downloadGlyph()));
    BitBtn1->setIconSize(QSize(31, 31));
    BitBtn1->setToolTip(QStringLiteral("ダウンロードを実行します。"));
    connect(BitBtn1, &QPushButton::clicked, this, [this] { pagrove::guardHandler(this, [this] { StartClick(); }); });

    Button2 = new QPushButton(QStringLiteral("opt"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setGeometry(561, 3, 30, 20);
    Button2->setToolTip(QStringLiteral("設定"));
    connect(Button2, &QPushButton::clicked, this, [this] { pagrove::guardHandler(this, [this] { Button2Click(); }); });

    Button3 = new QPushButton(QStringLiteral("info"), this);
    Button3->setObjectName(QStringLiteral("Button3"));
    Button3->setGeometry(561, 23, 30, 20);
    Button3->setToolTip(QStringLiteral("バージョン情報"));
    connect(Button3, &QPushButton::clicked, this, [this] { pagrove::guardHandler(this, [this] { Button3Click(); }); });

    GroupBox11 = new QGroupBox(QStringLiteral("メインスイッチ"), this);
    GroupBox11->setObjectName(QStringLiteral("GroupBox11"));
    GroupBox11->setGeometry(8, 42, 578, 35);
    for (int num = 1; num <= kSlotCount; ++num) {
        auto* box = new QCheckBox(twoDigits(num), GroupBox11);
        box->setObjectName(QStringLiteral("CheckBox%1").arg(num));
        // Boxes stand 56 px apart, so number 9 is at 463; the last one is set to 520 instead of
        // the 519 the formula would give.
        box->setGeometry(num == kSlotCount ? 520 : 15 + 56 * (num - 1), 16, 35, 15);
        // clicked is not emitted by setChecked(), so after switches are set from code
        // synchroniseRows has to bring the rows into line.
        connect(box, &QCheckBox::clicked, this, [this, box] {
            pagrove::guardHandler(this, [this, box] { CheckBoxClick(box); });
        });
    }

    ScrollBox1 = new QScrollArea(this);
    ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    ScrollBox1->setGeometry(7, 80, 580, 310);
    ScrollBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ScrollBox1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    ScrollBox1->setWidgetResizable(false);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("ScrollBox1Content"));
    // Row 10 starts at 5 + 110 * 9 = 995 and ends at 1105, which leaves 10 px below it. More or
    // taller rows need a larger height here.
    content->setFixedSize(537, 1115);
    for (int num = 1; num <= kSlotCount; ++num) buildSlotRow(num, content);
    ScrollBox1->setWidget(content);
    ScrollBox1->verticalScrollBar()->setTracking(true);
    ScrollBox1->verticalScrollBar()->setSingleStep(10);

    Button1 = new QPushButton(QStringLiteral("↓詳細↓"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(16, 388, 75, 20);
    connect(Button1, &QPushButton::clicked, this, [this] { pagrove::guardHandler(this, [this] { Button1Click(); }); });

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(7, 408, 580, 117);
    Memo1->setReadOnly(true);
    // The filter catches the moment the log becomes visible, when the waiting lines are put in.
    Memo1->installEventFilter(this);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    QPalette memoPalette = Memo1->palette();
    // Selected text keeps its active colours when the focus is elsewhere.
    memoPalette.setColor(QPalette::Inactive, QPalette::Highlight, memoPalette.color(QPalette::Active, QPalette::Highlight));
    memoPalette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                         memoPalette.color(QPalette::Active, QPalette::HighlightedText));
    Memo1->setPalette(memoPalette);

    Label1 = addRightAlignedLabel(this, QStringLiteral("全体進捗"), 114, 530);
    Label1->setObjectName(QStringLiteral("Label1"));
    ProgressBar2 = new QProgressBar(this);
    ProgressBar2->setObjectName(QStringLiteral("ProgressBar2"));
    ProgressBar2->setTextVisible(false);
    Label42 = addRightAlignedLabel(this, QStringLiteral("ダウンロード"), 114, 551);
    Label42->setObjectName(QStringLiteral("Label42"));
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setTextVisible(false);
    for (QProgressBar* bar : {ProgressBar1, ProgressBar2}) {
        bar->setRange(0, 100);
        bar->setValue(0);
    }

    setOuterSize(600, kExpandedHeight);
}

// Builds one row and gives its controls the names by which they are found later. Row 3 gets Edit7,
// Edit8 and Edit9 for URL, folder and file name, Button300 and Button03 for the browser and the
// folder picker, and CheckBox300 for images. A change to this scheme must also be made in the
// accessors, CheckBoxClick, ButtonClick and BrowserStartup.
void TF_main::buildSlotRow(int num, QWidget* scrollContent) {
    auto* group = new QGroupBox(twoDigits(num), scrollContent);
    group->setObjectName(QStringLiteral("GroupBox%1").arg(num));
    group->setGeometry(3, 5 + 110 * (num - 1), 540, 110);

    addRightAlignedLabel(group, QStringLiteral("ターゲットURL"), 77, 23);
    addRightAlignedLabel(group, QStringLiteral("保存フォルダ"), 78, 50);
    addLabel(group, QStringLiteral("保存ファイル名"), 10, 77);

    auto addField = [&](int number, const QRect& place, const QString& hint) {
        auto* edit = new QLineEdit(group);
        edit->setObjectName(QStringLiteral("Edit%1").arg(number));
        edit->setGeometry(place);
        edit->setToolTip(hint);
        return edit;
    };
    addField(3 * num - 2, QRect(85, 20, 394, 21), QStringLiteral("ダウンロードするURLを入力してください"));
    addField(3 * num - 1, QRect(85, 47, 394, 21),
             QStringLiteral("ダウンロードしたファイルを保存するフォルダを指定してください。　末尾\\は不要です。"));
    QLineEdit* fileName =
        addField(3 * num, QRect(86, 74, 121, 21),
                 QStringLiteral("ダウンロードしたファイルにファイル名を付けてください。　拡張子は自動で付加されません。"));
    fileName->setText(QStringLiteral("index%1.html").arg(twoDigits(num)));

    auto* confirm = new QPushButton(QStringLiteral("確認"), group);
    confirm->setObjectName(QStringLiteral("Button%1").arg(100 * num));
    confirm->setGeometry(477, 19, 41, 25);
    confirm->setToolTip(QStringLiteral("ブラウザ起動"));
    connect(confirm, &QPushButton::clicked, this, [this, confirm] {
        pagrove::guardHandler(this, [this, confirm] { BrowserStartup(confirm); });
    });

    auto* browse = new QPushButton(QStringLiteral("参照"), group);
    // Taking the last two characters gives "03" for 3 and "10" for 10 (from "010"). The zero also
    // keeps rows 1 to 3 apart from the window's own Button1, Button2 and Button3.
    browse->setObjectName(QStringLiteral("Button") + (QStringLiteral("0") + QString::number(num)).right(2));
    browse->setGeometry(478, 46, 41, 25);
    connect(browse, &QPushButton::clicked, this, [this, browse] {
        pagrove::guardHandler(this, [this, browse] { ButtonClick(browse); });
    });

    auto* image = new QCheckBox(QStringLiteral("画像取得"), group);
    image->setObjectName(QStringLiteral("CheckBox%1").arg(100 * num));
    image->setGeometry(450, 74, 68, 17);
}

// The accessors search the child tree by name on each call and return null when nothing matches.
// num must be 1 to kSlotCount: mainSwitch(100) would find the image switch of row 1.
QCheckBox* TF_main::mainSwitch(int num) const { return control<QCheckBox>(QStringLiteral("CheckBox%1").arg(num)); }
QLineEdit* TF_main::urlField(int num) const { return control<QLineEdit>(QStringLiteral("Edit%1").arg(3 * num - 2)); }
QLineEdit* TF_main::saveFolderField(int num) const {
    return control<QLineEdit>(QStringLiteral("Edit%1").arg(3 * num - 1));
}
QLineEdit* TF_main::fileNameField(int num) const { return control<QLineEdit>(QStringLiteral("Edit%1").arg(3 * num)); }
QCheckBox* TF_main::imageSwitch(int num) const { return control<QCheckBox>(QStringLiteral("CheckBox%1").arg(100 * num)); }

// Walks up from the widget itself and stops at the first hint that is not empty. A null widget, or
// a chain without hints, gives an empty string.
QString TF_main::effectiveHint(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (!w->toolTip().isEmpty()) return w->toolTip();
    }
    return {};
}

// The window cannot be resized by the user, so its outer size is the one last set; a frame
// that the window manager reports only after the first show must not make it grow.
QSize TF_main::outerSize() const { return m_requestedOuter; }

// Turns an outer size into a fixed client size: 600 x 600 with a frame that adds 28 px of height
// gives 600 x 572. The request is stored unreduced, so that showEvent can apply it again once the
// frame is known.
void TF_main::setOuterSize(int width, int height) {
    m_requestedOuter = QSize(width, height);
    const QSize extra = frameExtra(this);
    setFixedSize(qMax(0, width - extra.width()), qMax(0, height - extra.height()));
    // Called directly because a hidden widget gets its resize event only when it is shown.
    placeBottomControls();
}

void TF_main::placeBottomControls() {
    // Resizing may happen before buildWindow has made the bottom controls.
    if (!ProgressBar1) return;
    // The y values below are meant for a client height of 572. Collapsed to 483 with a 28 px
    // frame, the client height is 455 and the shift -117, so the bars move to 413 and 434, just
    // under Button1, which ends at 408.
    const int shift = height() - kDesignClientHeight;
    Label1->move(114 - Label1->width(), 530 + shift);
    ProgressBar2->setGeometry(120, 530 + shift, 465, 17);
    Label42->move(114 - Label42->width(), 551 + shift);
    ProgressBar1->setGeometry(120, 551 + shift, 465, 17);
}

void TF_main::setStageLabel(const QString& text) {
    Label42->setText(text);
    // The new width must be known first, since placeBottomControls aligns the label's right edge
    // to x = 114.
    Label42->adjustSize();
    placeBottomControls();
}

void TF_main::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeBottomControls();
}

void TF_main::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The frame is known only once the window system has shown the window.
    if (!m_firstShowDone) {
        m_firstShowDone = true;
        // Until now the frame counted as zero, so the window would be too large by its frame; the
        // stored size is applied again with the real one.
        if (!frameExtra(this).isNull()) setOuterSize(m_requestedOuter.width(), m_requestedOuter.height());
        // Centring belongs to the first show only; later shows leave the window where it is.
        if (parentWidget() == nullptr) {
            if (const QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
        }
    }
}

void TF_main::CheckBoxClick(QObject* sender) {
    auto* box = qobject_cast<QCheckBox*>(sender);
    if (!box) return;
    // The number comes from the caption: "03" gives 3. The lookups below are used without null
    // checks, so the caption must name an existing row.
    const int num = box->text().right(2).toInt();
    const bool on = box->isChecked();
    // A switched-off row takes the button colour, so its fields blend into the background.
    const QColor colour = on ? QColor(255, 255, 255) : palette().color(QPalette::Button);
    QLineEdit* fields[] = {urlField(num), saveFolderField(num), fileNameField(num)};
    for (QLineEdit* field : fields) field->setEnabled(on);
    for (QLineEdit* field : fields) {
        QPalette pal = field->palette();
        pal.setColor(QPalette::Base, colour);
        field->setPalette(pal);
    }
    control<QPushButton>(QStringLiteral("Button") + (QStringLiteral("0") + QString::number(num)).right(2))->setEnabled(on);
    control<QPushButton>(QStringLiteral("Button%1").arg(100 * num))->setEnabled(on);
    imageSwitch(num)->setEnabled(on);
}

// Runs the click handler for each row without clicking: the switches keep their state and the rows
// follow it.
void TF_main::synchroniseRows() {
    for (int num = 1; num <= kSlotCount; ++num) CheckBoxClick(mainSwitch(num));
}

void TF_main::ButtonClick(QObject* sender) {
    // The last two characters hold the row: "Button03" gives 3, "Button10" gives 10.
    const int num = sender->objectName().right(2).toInt();
    if (const std::optional<QString> folder = pickFolder()) saveFolderField(num)->setText(*folder);
}

void TF_main::BrowserStartup(QObject* sender) {
    // Skips the six letters of "Button" and divides by 100: "Button300" gives 3, "Button1000"
    // gives 10.
    const int num = sender->objectName().mid(6, 4).toInt() / 100;
    const QString url = urlField(num)->text();
    // The address is one element of the argument list and passes through no shell, so spaces or &
    // do not split it.
    startDetached(QStringLiteral("xdg-open"), {url});
}

void TF_main::Button1Click() {
    const QSize outer = outerSize();
    // The caption is the only record of the state, so a change to the text must be made in all the
    // places that use it.
    if (Button1->text() == QStringLiteral("↓詳細↓")) {
        setOuterSize(outer.width(), kExpandedHeight);
        Button1->setText(QStringLiteral("↑隠す↑"));
        // When the window itself is visible this sends Memo1 a Show event, and eventFilter then
        // fills in the lines that waited.
        Memo1->setVisible(true);
    } else {
        setOuterSize(outer.width(), kCollapsedHeight);
        Button1->setText(QStringLiteral("↓詳細↓"));
        Memo1->setVisible(false);
    }
}

void TF_main::appendLog(const QString& line) {
    // The flag stays set: clearLog does not reset it.
    if (line.startsWith(QStringLiteral("[失敗]"))) m_somethingFailed = true;
    m_logLines.append(line);
    m_unshownLogLines.append(line);
    // isVisible() is also false while a parent is hidden, so lines wait when the whole window is
    // out of sight.
    if (Memo1->isVisible()) showLogLines();
    if (echoLogToStdout) {
        const QByteArray bytes = line.toUtf8() + '\n';
        std::fwrite(bytes.constData(), 1, bytes.size(), stdout);
        // Flushed for each line, so a program reading through a pipe sees it at once.
        std::fflush(stdout);
    }
}

void TF_main::showMessage(MessageKind kind, const QString& text) {
    // Set before the box opens, so it holds even if showing the box fails.
    m_somethingFailed = true;
    pagrove::showMessageBox(this, kind, text);
}

// The lists, the count and Memo1 have to be emptied together. A count left above zero would make
// showLogLines put a blank line at the top of the next log.
void TF_main::clearLog() {
    m_logLines.clear();
    m_unshownLogLines.clear();
    m_memoLineCount = 0;
    Memo1->clear();
}

// Laying out a line in Memo1 costs more than fetching a small image, so lines that arrive
// while the log cannot be seen (unattended runs, log folded away) go in together once it shows.
void TF_main::showLogLines() {
    // The entries in m_logLines are those already counted in m_memoLineCount plus those waiting
    // here; this method moves the second group into the first.
    if (m_unshownLogLines.isEmpty()) return;
    QString text = m_unshownLogLines.join(u'\n');
    // appendPlainText starts no paragraph in a document without text, so after nothing but an
    // empty line the next one would take that line's place.
    if (m_memoLineCount > 0 && Memo1->document()->isEmpty()) text.prepend(u'\n');
    // appendPlainText adds the paragraph break before the text itself, so the joined lines carry
    // none at the end. If Memo1 holds one empty line and "a" arrives, the text is "\na" and both
    // lines remain.
    Memo1->appendPlainText(text);
    m_memoLineCount += m_unshownLogLines.size();
    m_unshownLogLines.clear();
}

bool TF_main::eventFilter(QObject* watched, QEvent* event) {
    // The base class result is returned afterwards, so Memo1 still handles the event itself.
    if (watched == Memo1 && event->type() == QEvent::Show) showLogLines();
    return QWidget::eventFilter(watched, event);
}

// Lets progress and log lines appear while a run keeps the event loop busy. Clicks stay queued, so
// none can start another handler in the middle of the run.
void TF_main::repaintNow() {
    // Only what is waiting to be painted, and no user input.
    if (isVisible()) QCoreApplication::sendPostedEvents(this, QEvent::UpdateRequest);
}

// Closes in two steps, first the question and then the saving. A refusal through canClose, or an
// error in either step, ignores the event and keeps the window open.
void TF_main::closeEvent(QCloseEvent* event) {
    bool canClose = true;
    const bool handled = pagrove::guardHandler(this, [&] { FormCloseQuery(canClose); });
    if (!handled || !canClose) {
        event->ignore();
        return;
    }
    if (!pagrove::guardHandler(this, [this] { FormClose(); })) {
        event->ignore();
        return;
    }
    event->accept();
    // Queued, so that the close event is finished before the event loop is told to end.
    QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

// An error while saving leaves through here and stops the close, so the window stays open.
void TF_main::FormClose() { saveSettings(); }
