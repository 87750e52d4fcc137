/*
 * Builds a fixed-size dialog with three check boxes and carries out the choices when its button is
 * pressed. The constructor loads no stored values: the boxes start unticked and bStartUp starts
 * false, so whoever opens the dialog fills them in first. Button1Click then passes the choices to
 * the main window, the autostart entry and the settings file, in that order, and closes the dialog
 * last.
 */
#include "ui/opt.h"

#include <QCheckBox>
#include <QFrame>
#include <QPushButton>

#include "shell/app_paths.h"
#include "shell/autostart.h"
#include "shell/settings.h"
#include "ui/main.h"
#include "ui/message_box.h"

// Set by the constructor to the newest dialog; being a QPointer, it turns null by itself when that
// dialog is destroyed.
QPointer<TF_opt> F_opt;

namespace {

QCheckBox* addCheckBox(QWidget* parent, const char* name, const QString& caption, const QString& hint,
                       const QRect& place) {
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(QLatin1String(name));
    box->setGeometry(place);
    box->setToolTip(hint);
    return box;
}

}  // namespace

TF_opt::TF_opt(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("F_opt"));
    F_opt = this;
    setWindowTitle(QStringLiteral("設定"));
    setFixedSize(288, 158);
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    setFont(font);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Button));
    setPalette(pal);

    CheckBox2 = addCheckBox(this, "CheckBox2", QStringLiteral("ログを出力する"),
                            QStringLiteral("ログはアプリと同じフォルダへ直前の１回分しか出力しません。"),
                            QRect(56, 18, 97, 17));
    CheckBox3 = addCheckBox(this, "CheckBox3", QStringLiteral("システムトレイで起動する"),
                            QStringLiteral("チェックを外すとタスクトレイで起動します"), QRect(56, 48, 180, 17));
    CheckBox4 = addCheckBox(this, "CheckBox4", QStringLiteral("スタートアップ登録"),
                            QStringLiteral("Windows起動時に自動起動します。"), QRect(56, 78, 180, 17));

    Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameShape(QFrame::HLine);
    Bevel1->setFrameShadow(QFrame::Sunken);
    Bevel1->setGeometry(19, 110, 250, 3);

    Button1 = new QPushButton(QStringLiteral("設定"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(194, 120, 75, 25);
    // accept() is the last step of Button1Click, so if an earlier step throws, the error box
    // appears and the dialog stays open.
    connect(Button1, &QPushButton::clicked, this, [this] { pagrove::guardHandler(this, [this] { Button1Click(); }); });
}

void TF_opt::Button1Click() {
    // F_main is tested before each use, so without a main window the autostart entry and the
    // settings file are still handled.
    if (F_main) F_main->bLogOutput = CheckBox2->isChecked();
    if (CheckBox3->isChecked()) {
        if (F_main) F_main->bAppStyle = true;
        // This call returns only once the message has been dealt with, so the autostart and
        // settings steps below wait until the user has closed the box.
        pagrove::showMessageBox(
            this, pagrove::MessageKind::Warning,
            QStringLiteral("「システムトレイ起動」の設定でアプリを終了させるには、システムトレイアイコンで右クリックし「終了」を選んでください。"
                           "\r\n\r\nメイン画面を終了してもアプリは終了しません！"));
    } else if (F_main) {
        F_main->bAppStyle = false;
    }

    // Only a change touches the autostart entry. With bStartUp true, a ticked box does nothing and
    // an unticked one removes the entry; with bStartUp false, a ticked box creates it.
    if (CheckBox4->isChecked() != bStartUp) {
        if (CheckBox4->isChecked()) {
            pagrove::createAutostartEntry(pagrove::executablePath(), pagrove::executableFolder());
        } else if (!pagrove::removeAutostartEntry()) {
            pagrove::showMessageBox(this, pagrove::MessageKind::Error, QStringLiteral("スタートアップ削除失敗！"));
        }
    }

    pagrove::Settings settings;
    settings.logOutput = CheckBox2->isChecked();
    settings.appStyle = CheckBox3->isChecked();
    settings.startUp = CheckBox4->isChecked();
    const QString notice =
        pagrove::writeSettings(pagrove::settingsFilePath(), settings, pagrove::SettingsWriter::OptionsDialog);
    // A notice does not stop the save: it is shown as a warning and the dialog closes all the
    // same.
    if (!notice.isEmpty()) pagrove::showMessageBox(this, pagrove::MessageKind::Warning, notice);
    accept();
}
