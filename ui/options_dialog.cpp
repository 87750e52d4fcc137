#include "ui/options_dialog.h"

#include <QCheckBox>
#include <QFrame>
#include <QPushButton>

#include "shell/app_paths.h"
#include "shell/autostart.h"
#include "shell/settings.h"
#include "ui/form_look.h"
#include "ui/message_box.h"
#include "ui/window_placement.h"

namespace pagrove {

namespace {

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

OptionsDialog::OptionsDialog(const OptionValues& stored, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      m_stored(stored) {
    setObjectName(QStringLiteral("F_opt"));
    setWindowTitle(QStringLiteral("設定"));
    setFixedSize(288, 158);
    applyFormLook(this, formFont());
    new CentreOnParent(this);

    m_logBox = addCheckBox(this, "CheckBox2", QStringLiteral("ログを出力する"),
                           QStringLiteral("ログはアプリと同じフォルダへ直前の１回分しか出力しません。"),
                           QRect(56, 18, 97, 17));
    m_trayBox = addCheckBox(this, "CheckBox3", QStringLiteral("システムトレイで起動する"),
                            QStringLiteral("チェックを外すとタスクトレイで起動します"), QRect(56, 48, 180, 17));
    m_startUpBox = addCheckBox(this, "CheckBox4", QStringLiteral("スタートアップ登録"),
                               QStringLiteral("Windows起動時に自動起動します。"), QRect(56, 78, 180, 17));
    m_logBox->setChecked(stored.logToFile);
    m_trayBox->setChecked(stored.trayMode);
    m_startUpBox->setChecked(stored.startAtSignIn);

    m_line = new QFrame(this);
    m_line->setObjectName(QStringLiteral("Bevel1"));
    m_line->setFrameShape(QFrame::HLine);
    m_line->setFrameShadow(QFrame::Sunken);
    m_line->setGeometry(19, 110, 250, 3);

    m_saveButton = new QPushButton(QStringLiteral("設定"), this);
    m_saveButton->setObjectName(QStringLiteral("Button1"));
    m_saveButton->setGeometry(194, 120, 75, 25);
    connect(m_saveButton, &QPushButton::clicked, this, [this] { guardHandler(this, [this] { save(); }); });
}

OptionValues OptionsDialog::values() const {
    return {m_logBox->isChecked(), m_trayBox->isChecked(), m_startUpBox->isChecked()};
}

void OptionsDialog::save() {
    const OptionValues chosen = values();
    emit optionsApplied(chosen);
    if (chosen.trayMode) {
        showMessageBox(
            this, MessageKind::Warning,
            QStringLiteral(
                "「システムトレイ起動」の設定でアプリを終了させるには、システムトレイアイコンで右クリックし「終了」を選んでください。"
                "\r\n\r\nメイン画面を終了してもアプリは終了しません！"));
    }

    if (chosen.startAtSignIn != m_stored.startAtSignIn) {
        if (chosen.startAtSignIn) {
            createAutostartEntry(executablePath(), executableFolder());
        } else if (!removeAutostartEntry()) {
            showMessageBox(this, MessageKind::Error, QStringLiteral("スタートアップ削除失敗！"));
        }
    }

    Settings settings;
    settings.logOutput = chosen.logToFile;
    settings.appStyle = chosen.trayMode;
    settings.startUp = chosen.startAtSignIn;
    const QString notice = writeSettings(settingsFilePath(), settings, SettingsWriter::OptionsDialog);
    if (!notice.isEmpty()) showMessageBox(this, MessageKind::Warning, notice);
    accept();
}

}  // namespace pagrove
