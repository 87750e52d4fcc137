/*
 * Lays out one row of fields and buttons per slot in a scrolling area, with a main switch for each
 * row in a box above it, and keeps the two in step. The widgets hold the slot values themselves:
 * slot() reads them and showValues() writes them. A click reaches its handler through guardHandler
 * with the row index, and applyRowState() then enables or greys that row. The constructor does not
 * apply the switches, so synchroniseRows() has to run once before the rows match them.
 */
#include "ui/slot_panel.h"

#include <limits>

#include <QCheckBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include "ui/about_dialog.h"
#include "ui/form_look.h"
#include "ui/message_box.h"

namespace pagrove {

namespace {

// The URL and folder fields end short of the confirm (477) and browse (478) buttons.
constexpr int kFieldRight = 475;

// Pads with a zero to two digits: 1 gives "01", 10 stays "10".
QString twoDigits(int num) { return QStringLiteral("%1").arg(num, 2, 10, QLatin1Char('0')); }

QLineEdit* addField(QWidget* parent, const QString& name, const QString& hint) {
    auto* field = new QLineEdit(parent);
    field->setObjectName(name);
    field->setToolTip(hint);
    // QLineEdit cuts text at 32767 characters by default; this lifts that limit for long addresses
    // and paths.
    field->setMaxLength(std::numeric_limits<int>::max());
    return field;
}

}  // namespace

SlotPanel::SlotPanel(QWidget& window) : QObject(&window), m_window(window) {
    // A cancelled dialog returns an empty string; turning it into nullopt lets browseFolder()
    // leave the field as it was.
    m_pickFolder = [this]() -> std::optional<QString> {
        const QString folder = QFileDialog::getExistingDirectory(&m_window);
        if (folder.isEmpty()) return std::nullopt;
        return folder;
    };
    // Only a program that cannot be started brings up the message; what it does after starting is
    // not seen here.
    m_startDetached = [this](const QString& program, const QStringList& arguments) {
        if (!QProcess::startDetached(program, arguments))
            showMessageBox(&m_window, MessageKind::Error, AboutDialog::kBrowserFailed);
    };

    m_switchBox = new QGroupBox(QStringLiteral("メインスイッチ"), &window);
    m_switchBox->setObjectName(QStringLiteral("GroupBox11"));
    m_switchBox->setGeometry(8, 42, 578, 35);

    m_slotArea = new QScrollArea(&window);
    m_slotArea->setObjectName(QStringLiteral("ScrollBox1"));
    m_slotArea->setGeometry(7, 80, 580, 310);
    m_slotArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_slotArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_slotArea->setWidgetResizable(false);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("ScrollBox1Content"));
    // The rows come first because the width below is read from the first box: 3 + 540 + 3 = 546.
    // The tenth box ends at 5 + 110 * 10 = 1105, ten pixels above the content's bottom.
    for (int index = 0; index < kSlotCount; ++index) buildRow(index, content);
    // Wide enough for the boxes' right border.
    content->setFixedSize(m_rows[0].box->geometry().right() + 1 + 3, 1115);
    // The area takes ownership of the content here; until now it had no parent.
    m_slotArea->setWidget(content);
    // Only its rows take the focus; the area scrolls to the focused one.
    m_slotArea->setFocusPolicy(Qt::NoFocus);
    m_slotArea->verticalScrollBar()->setTracking(true);
    // A row is 110 high, so eleven steps move the view by one slot.
    m_slotArea->verticalScrollBar()->setSingleStep(10);

    for (int index = 0; index < kSlotCount; ++index) {
        auto* box = new QCheckBox(twoDigits(index + 1), m_switchBox);
        box->setObjectName(QStringLiteral("CheckBox%1").arg(index + 1));
        // The switches stand 56 apart, from 15 to 463 for the ninth; the last is set at 520, where
        // the formula would give 519.
        box->setGeometry(index == kSlotCount - 1 ? 520 : 15 + 56 * index, 16, 35, 15);
        m_rows[index].mainSwitch = box;
        // clicked comes from the user and not from setChecked(), so code that sets a switch must
        // apply the row state itself, as setSwitchedOn() does.
        connect(box, &QCheckBox::clicked, this,
                [this, index] { guardHandler(&m_window, [this, index] { applyRowState(index); }); });
    }
    // Needs the switches to exist, since it measures the first one.
    placeMainSwitches();
}

// Fills every control of the row except mainSwitch, which the constructor adds afterwards. Object
// names are derived from the slot number and stay distinct: slot 3 has Edit7 to Edit9, Button300
// to confirm, Button03 to browse and CheckBox300 for images, beside the main switch CheckBox3.
void SlotPanel::buildRow(int index, QWidget* scrollContent) {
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
    // The file name label starts at 10 and sets the column. Up to 68 wide, it leaves the fields at
    // 85; at 80 wide the labels end at 90 and the fields start at 97.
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
    // A default name per slot, index01.html to index10.html, until showValues() or the user
    // replaces it.
    row.fileName->setText(QStringLiteral("index%1.html").arg(twoDigits(num)));

    row.confirm = new QPushButton(QStringLiteral("確認"), row.box);
    row.confirm->setObjectName(QStringLiteral("Button%1").arg(100 * num));
    row.confirm->setGeometry(477, 19, 41, 25);
    row.confirm->setToolTip(QStringLiteral("ブラウザ起動"));
    connect(row.confirm, &QPushButton::clicked, this,
            [this, index] { guardHandler(&m_window, [this, index] { openInBrowser(index); }); });

    row.browse = new QPushButton(QStringLiteral("参照"), row.box);
    row.browse->setObjectName(QStringLiteral("Button") + twoDigits(num));
    row.browse->setGeometry(478, 46, 41, 25);
    connect(row.browse, &QPushButton::clicked, this,
            [this, index] { guardHandler(&m_window, [this, index] { browseFolder(index); }); });

    row.imageSwitch = new QCheckBox(QStringLiteral("画像取得"), row.box);
    row.imageSwitch->setObjectName(QStringLiteral("CheckBox%1").arg(100 * num));
    // A wider caption grows to the left, the right end staying at 518, level with the confirm
    // button's.
    const int imageWidth = qMax(68, row.imageSwitch->sizeHint().width());
    row.imageSwitch->setGeometry(518 - imageWidth, 74, imageWidth, 17);
}

// The switches sit inside the frame, below the title. A title taller than the design's
// takes the box down to the slot area's top (80) and the switches to the frame's middle.
void SlotPanel::placeMainSwitches() {
    // Applies style and font first; the size hint and margins read below depend on them.
    m_switchBox->ensurePolished();
    const int switchHeight = m_rows[0].mainSwitch->sizeHint().height();
    const QMargins margins = m_switchBox->contentsMargins();
    // The box starts at 42 and the slot area at 80, so 38 is the most it can take: margins of 20
    // and 3 around a switch of 17 ask for 40 and get 38.
    const int boxHeight = qBound(35, margins.top() + switchHeight + margins.bottom(), 80 - 42);
    m_switchBox->resize(m_switchBox->width(), boxHeight);
    // Read after the resize, so that it describes the new height.
    const QRect inside = m_switchBox->contentsRect();
    const int height = qMin(switchHeight, inside.height());
    if (inside.top() <= 16 && 16 + 15 <= inside.bottom() + 1) return;  // the designed place fits
    for (const SlotRow& row : m_rows) {
        QCheckBox* box = row.mainSwitch;
        box->setGeometry(box->x(), inside.top() + (inside.height() - height) / 2, qMax(35, box->sizeHint().width()),
                         height);
    }
}

// These accessors count from 1, the rows from 0. A number outside 1 to 10 makes at() throw
// std::out_of_range.
QCheckBox* SlotPanel::mainSwitch(int num) const { return m_rows.at(num - 1).mainSwitch; }
QLineEdit* SlotPanel::urlField(int num) const { return m_rows.at(num - 1).url; }
QLineEdit* SlotPanel::saveFolderField(int num) const { return m_rows.at(num - 1).saveFolder; }
QLineEdit* SlotPanel::fileNameField(int num) const { return m_rows.at(num - 1).fileName; }
QCheckBox* SlotPanel::imageSwitch(int num) const { return m_rows.at(num - 1).imageSwitch; }

Slot SlotPanel::slot(int num) const {
    // The values go by position, and the three texts share a type: swapping two of them would
    // still compile.
    return {urlField(num)->text(), saveFolderField(num)->text(), fileNameField(num)->text(),
            mainSwitch(num)->isChecked(), imageSwitch(num)->isChecked()};
}

// Leaves the main switch alone, whatever the slot says; setSwitchedOn() is the call for that.
void SlotPanel::showValues(int index, const Slot& slot) {
    const SlotRow& row = m_rows.at(index);
    row.url->setText(slot.url);
    row.saveFolder->setText(slot.saveFolder);
    row.fileName->setText(slot.fileName);
    row.imageSwitch->setChecked(slot.withImages);
}

QList<QWidget*> SlotPanel::tabOrder() const {
    QList<QWidget*> order;
    for (const SlotRow& row : m_rows) order << row.mainSwitch;
    // Each button follows the field it belongs to, so the focus moves through a row line by line.
    for (const SlotRow& row : m_rows)
        order << row.url << row.confirm << row.saveFolder << row.browse << row.fileName << row.imageSwitch;
    return order;
}

void SlotPanel::setEnabled(bool enabled) {
    m_switchBox->setEnabled(enabled);
    // Disables the content and not the area, which keeps the scroll bar usable. Qt remembers which
    // children were disabled on their own, so switched-off rows stay off when the panel is enabled
    // again.
    m_slotArea->widget()->setEnabled(enabled);
}

void SlotPanel::setSwitchedOn(int index, bool on) {
    QCheckBox* box = m_rows.at(index).mainSwitch;
    // A switch already in the wanted state returns without touching its row, so this cannot stand
    // in for synchroniseRows() on a fresh panel.
    if (box->isChecked() == on) return;
    box->setChecked(on);
    applyRowState(index);
}

void SlotPanel::applyRowState(int index) {
    const SlotRow& row = m_rows.at(index);
    const bool on = row.mainSwitch->isChecked();
    // A switched-off row takes the window's button colour, so its fields blend into the form.
    const QColor colour = on ? QColor(255, 255, 255) : m_window.palette().color(QPalette::Button);
    const std::array fields{row.url, row.saveFolder, row.fileName};
    for (QLineEdit* field : fields) field->setEnabled(on);
    for (QLineEdit* field : fields) {
        QPalette pal = field->palette();
        // Without a colour group this sets the base for all of them, so a switched-on field stays
        // white even while the whole panel is disabled.
        pal.setColor(QPalette::Base, colour);
        field->setPalette(pal);
    }
    row.browse->setEnabled(on);
    row.confirm->setEnabled(on);
    row.imageSwitch->setEnabled(on);
}

// Safe to repeat: each row is worked out from its switch alone.
void SlotPanel::synchroniseRows() {
    for (int index = 0; index < kSlotCount; ++index) applyRowState(index);
}

void SlotPanel::browseFolder(int index) {
    if (const std::optional<QString> folder = m_pickFolder()) m_rows.at(index).saveFolder->setText(*folder);
}

void SlotPanel::openInBrowser(int index) {
    // The starter reports a failed start itself, so there is no result to check.
    m_startDetached(QStringLiteral("xdg-open"), {m_rows.at(index).url->text()});
}

}  // namespace pagrove
