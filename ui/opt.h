#pragma once

#include <QDialog>
#include <QPointer>

class QCheckBox;
class QFrame;
class QPushButton;

// The options dialog: log file, tray mode and start at sign-in.
class TF_opt : public QDialog {
    Q_OBJECT
public:
    explicit TF_opt(QWidget* parent = nullptr);

    // Applies the options to the main window, registers or unregisters the start at
    // sign-in, writes OPTION/LogOutput, AppStyle and StartUp, then closes the dialog.
    void Button1Click();

    // Whether the start-up box was ticked when the dialog opened.
    bool bStartUp = false;

    QCheckBox* CheckBox2 = nullptr;
    QCheckBox* CheckBox3 = nullptr;
    QCheckBox* CheckBox4 = nullptr;
    QFrame* Bevel1 = nullptr;
    QPushButton* Button1 = nullptr;
};

extern QPointer<TF_opt> F_opt;
