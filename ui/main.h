#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include "engine/run_host.h"

namespace pagrove {
class HttpClient;
}

class QAction;
class QCheckBox;
class QCloseEvent;
class QFileDevice;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QSystemTrayIcon;

// The main window: ten download slots, the run controls, the activity log and the tray icon.
class TF_main : public QWidget, public pagrove::RunHost {
    Q_OBJECT
public:
    static constexpr int kSlotCount = 10;
    static constexpr int kExpandedHeight = 600;
    static constexpr int kCollapsedHeight = 483;

    explicit TF_main(QWidget* parent = nullptr);
    ~TF_main() override;

    // Start-up: settings, tray set-up, row synchronisation, log and bars, "-auto".
    // Returns false when an error left it (it has then been shown). The arguments are the
    // command line as given, before the toolkit took its own options out.
    bool FormCreate(const QStringList& arguments);

    // Whether a message box was shown or a "[失敗]" line logged: something a run did not save.
    bool somethingFailed() const { return m_somethingFailed; }

    // Whether the window is to be shown when the event loop starts (off in tray mode).
    bool showMainWindowFlag() const { return m_showMainWindow; }

    // Slot access by number, read from the controls at the moment of use.
    template <class T>
    T* control(const QString& name) const { return findChild<T*>(name); }
    QCheckBox* mainSwitch(int num) const;
    QLineEdit* urlField(int num) const;
    QLineEdit* saveFolderField(int num) const;
    QLineEdit* fileNameField(int num) const;
    QCheckBox* imageSwitch(int num) const;

    // The hint a control shows: its own, else the nearest enclosing one.
    static QString effectiveHint(const QWidget* widget);

    // Outer (frame) size of the window; what the settings file keeps.
    QSize outerSize() const;
    void setOuterSize(int width, int height);

    // Settings file (load at start, save at close).
    void loadSettings();
    void saveSettings();

    // Row handlers.
    void CheckBoxClick(QObject* sender);
    void ButtonClick(QObject* sender);
    void BrowserStartup(QObject* sender);
    void Button1Click();
    void synchroniseRows();

    // Dialogs.
    void Button2Click();
    void Button3Click();

    // Batch run.
    void StartClick();
    bool HTMLDownLoad(int Num);
    void ImgDownLoad(int Num);
    void IdHTTP1WorkBegin(qint64 AWorkCountMax);
    void IdHTTP1Work(qint64 AWorkCount);
    void IdHTTP1Status(const QString& AStatusText);
    void clearLog();
    const QStringList& logLines() const { return m_logLines; }
    // Memo1 holds the log lines only once it has been shown (it takes them in one go then).
    void showLogLines();

    // Tray mode.
    void traySetUp(bool atStart);
    void FormCloseQuery(bool& CanClose);
    void FormClose();
    void N1Click();
    void N3Click();

    // RunHost
    void appendLog(const QString& line) override;
    void showMessage(pagrove::MessageKind kind, const QString& text) override;
    void repaintNow() override;

    // Replaceable in tests: the folder picker and the browser start.
    std::function<std::optional<QString>()> pickFolder;
    std::function<void(const QString& program, const QStringList& arguments)> startDetached;
    // Replaceable in tests: whether the desktop offers a system tray.
    std::function<bool()> trayAvailable;

    // Unattended runs also print every log line on standard output.
    bool echoLogToStdout = false;

    bool bLogOutput = false;
    bool bAppStyle = false;
    QFileDevice* AStream = nullptr;
    std::unique_ptr<pagrove::HttpClient> IdHTTP1;

    QLabel* Image1 = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    QPushButton* Button3 = nullptr;
    QGroupBox* GroupBox11 = nullptr;
    QScrollArea* ScrollBox1 = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label42 = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QProgressBar* ProgressBar2 = nullptr;
    QSystemTrayIcon* TrayIcon1 = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* N1 = nullptr;
    QAction* N2 = nullptr;
    QAction* N3 = nullptr;
    QAction* N4 = nullptr;

    void setStageLabel(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildWindow();
    void buildSlotRow(int num, QWidget* scrollContent);
    void buildTrayMenu();
    void placeBottomControls();

    void imageStage(int num);

    QStringList m_logLines;
    QStringList m_unshownLogLines;  // not yet in Memo1
    int m_memoLineCount = 0;        // lines in Memo1
    int m_progressShift = 0;  // keeps transfers of 2 GiB and more within the 32-bit bar
    bool m_showMainWindow = true;
    QMenu* m_trayMenu = nullptr;  // the tray icon's menu once the set-up has assigned it
    bool m_firstShowDone = false;
    bool m_unattendedRun = false;  // a "-auto" run that did not end in an error
    bool m_somethingFailed = false;
    QSize m_requestedOuter;
};

extern QPointer<TF_main> F_main;
