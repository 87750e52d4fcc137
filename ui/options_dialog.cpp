/*
 * Builds the options dialog from stored values and carries out its save. The constructor places
 * the check boxes at fixed positions, then derives the dialog's size, the line and the button from
 * them once their captions have been measured. Pressing the button runs save(), which announces
 * the values, warns about tray mode, changes the sign-in entry if needed, writes the settings and
 * closes. An exception on the way ends in guardHandler(), and accept() is not reached.
 */
#include "ui/options_dialog.h"

#include <QCheckBox>
#include <QDir>
#include <QFrame>
#include <QPushButton>

#include "shell/app_paths.h"
#include "shell/autostart.h"
#include "shell/settings.h"
#include "ui/form_look.h"
#include "ui/maximise_guard.h"
#include "ui/message_box.h"
#include "ui/window_placement.h"

namespace pagrove {

namespace {

constexpr int kDesignWidth = 288;
constexpr int kRightMargin = 19;

// Where the log file goes on this system, the home folder shown as "~".
QString logHint() {
    QString folder = settingsFolder();
    const QString home = QDir::homePath();
    // The slash after the home path keeps /home/user from matching /home/user2. With home
    // /home/user, the folder /home/user/.config/app becomes ~/.config/app.
    if (!home.isEmpty() && home != QStringLiteral("/") && folder.startsWith(home + QLatin1Char('/')))
        folder = QStringLiteral("~") + folder.mid(home.size());
    return QStringLiteral("ログは %1 へ直前の１回分しか出力しません。").arg(folder);
}

// The box is widened by what its caption needs beyond the given place, and never narrowed: a size
// hint of 130 against a width of 97 adds 33.
QCheckBox* addCheckBox(QWidget* parent, const char* name, const QString& caption, const QString& hint,
                       const QRect& place) {
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(QLatin1String(name));
    // The caption wins over the designed width.
    box->setGeometry(place.adjusted(0, 0, qMax(0, box->sizeHint().width() - place.width()), 0));
    box->setToolTip(hint);
    return box;
}

}  // namespace

const QString OptionsDialog::kNoTrayWarning = QStringLiteral(
    "システムトレイが見つからないため、「システムトレイで起動する」は働きません。"
    "メイン画面を閉じるとアプリは終了します。");

OptionsDialog::OptionsDialog(const OptionValues& stored, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      m_stored(stored) {
    setObjectName(QStringLiteral("F_opt"));
    setWindowTitle(QStringLiteral("設定"));
    applyFormLook(this, formFont());
    new CentreOnParent(this);

    m_logBox = addCheckBox(this, "CheckBox2", QStringLiteral("ログを出力する"), logHint(), QRect(56, 18, 97, 17));
    m_trayBox =
        addCheckBox(this, "CheckBox3", QStringLiteral("システムトレイで起動する"),
                    QStringLiteral("チェックすると、メイン画面を出さずにシステムトレイのアイコンだけで起動します。"
                                   "メイン画面を閉じてもトレイに残ります。"),
                    QRect(56, 48, 180, 17));
    m_startAtSignInBox = addCheckBox(this, "CheckBox4", QStringLiteral("スタートアップ登録"),
                                     QStringLiteral("サインイン時に自動起動します。"), QRect(56, 78, 180, 17));
    m_httpsBox = addCheckBox(this, "CheckBox5", QStringLiteral("httpsのページも取得する"),
                             QStringLiteral("外すと、httpsのページと画像は取得しません（証明書は常に確認します）。"),
                             QRect(56, 108, 180, 17));
    m_offlineBox = addCheckBox(
        this, "CheckBox6", QStringLiteral("画像とスタイルシートも保存してオフラインで表示する"),
        QStringLiteral(
            "画像・スタイルシート・フォント・アイコンを同じフォルダに保存し、ページの参照先をそれらに変えます。"),
        QRect(56, 138, 180, 17));
    m_logBox->setChecked(stored.logToFile);
    m_trayBox->setChecked(stored.trayMode);
    m_startAtSignInBox->setChecked(stored.startAtSignIn);
    m_httpsBox->setChecked(stored.https);
    m_offlineBox->setChecked(stored.offlineImages);

    // The line and the button sit under the last box; the dialog grows to the widest caption.
    int widest = 0;
    // right() is the last pixel inside a QRect, hence the + 1. A box at 56 that is 180 wide ends
    // at 236; with the margin that makes 255, so the design width of 288 would stand.
    for (const QCheckBox* box : {m_logBox, m_trayBox, m_startAtSignInBox, m_httpsBox, m_offlineBox})
        widest = qMax(widest, box->geometry().right() + 1);
    const int width = qMax(kDesignWidth, widest + kRightMargin);
    // The last box starts at 138 and is 17 high, so the line comes at 170, the button at 180, and
    // the dialog is 218 high.
    const int lineTop = m_offlineBox->geometry().bottom() + 1 + 15;

    m_line = new QFrame(this);
    m_line->setObjectName(QStringLiteral("Bevel1"));
    m_line->setFrameShape(QFrame::HLine);
    m_line->setFrameShadow(QFrame::Sunken);
    m_line->setGeometry(19, lineTop, width - 2 * 19, 3);

    m_saveButton = new QPushButton(QStringLiteral("設定"), this);
    m_saveButton->setObjectName(QStringLiteral("Button1"));
    m_saveButton->setGeometry(width - 19 - 75, lineTop + 10, 75, 25);
    connect(m_saveButton, &QPushButton::clicked, this, [this] { guardHandler(this, [this] { save(); }); });
    setFixedSize(width, lineTop + 10 + 25 + 13);
    guardFixedSizeAgainstMaximise(this);
}

OptionValues OptionsDialog::values() const {
    // Filled by position: the order here has to follow the fields of OptionValues.
    return {m_logBox->isChecked(), m_trayBox->isChecked(), m_startAtSignInBox->isChecked(), m_httpsBox->isChecked(),
            m_offlineBox->isChecked()};
}

void OptionsDialog::save() {
    const OptionValues chosen = values();
    emit optionsApplied(chosen);
    // Both branches only inform; the save goes on whichever box was shown.
    if (chosen.trayMode && !m_trayAvailable) {
        showMessageBox(this, MessageKind::Warning, kNoTrayWarning);
    } else if (chosen.trayMode) {
        showMessageBox(
            this, MessageKind::Warning,
            QStringLiteral(
                "「システムトレイ起動」の設定でアプリを終了させるには、システムトレイアイコンで右クリックし「終了」を選んでください。"
                "\r\n\r\nメイン画面を終了してもアプリは終了しません！"));
    }

    // Compared with the values the dialog opened with, so an unchanged tick leaves the entry
    // untouched. A failed removal is reported, yet the choice is still written below.
    if (chosen.startAtSignIn != m_stored.startAtSignIn) {
        if (chosen.startAtSignIn) {
            createAutostartEntry(executablePath(), executableFolder());
        } else if (!removeAutostartEntry()) {
            showMessageBox(this, MessageKind::Error, QStringLiteral("スタートアップ削除失敗！"));
        }
    }

    // Everything but the options keeps its default here; SettingsWriter::OptionsDialog tells
    // writeSettings() that this save comes from the dialog and not from the closing window.
    Settings settings;
    settings.options = chosen;
    const QString notice = writeSettings(settingsFilePath(), settings, SettingsWriter::OptionsDialog);
    // A notice from writing does not keep the dialog open: accept() follows either way.
    if (!notice.isEmpty()) showMessageBox(this, MessageKind::Warning, notice);
    accept();
}

}  // namespace pagrove
