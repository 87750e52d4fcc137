#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>

#include <QElapsedTimer>
#include <QPoint>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include "engine/run_host.h"
#include "ui/window_placement.h"

class QAction;
class QCheckBox;
class QCloseEvent;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QSystemTrayIcon;
class QTimer;

namespace pagrove {

class BatchRun;
class RunRelay;
class RunReport;
struct OptionValues;

// The main window: ten download slots, the run controls, the activity log and the tray icon.
// Controls keep the object names the settings, tests and the desktop check know them by
// ("CheckBox3", "Edit28", "Button1000", "Memo1", ...).
class MainWindow : public QWidget, public RunHost {
    Q_OBJECT
public:
    static constexpr int kSlotCount = pagrove::kSlotCount;
    static constexpr int kExpandedHeight = 600;
    static constexpr int kCollapsedHeight = 483;
    // The log line of a start in tray mode on a desktop without a tray.
    static const QString kNoTrayNotice;

    using FolderPicker = std::function<std::optional<QString>()>;
    using ProgramStarter = std::function<void(const QString& program, const QStringList& arguments)>;
    using TrayProbe = std::function<bool()>;

    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // Start-up: settings, tray set-up, row synchronisation, log and bars, "-auto".
    // Returns false when an error left it (it has then been shown). The arguments are the
    // command line as given, before the toolkit took its own options out.
    bool start(const QStringList& arguments);

    // Whether the window is to be shown when the event loop starts (off in tray mode).
    bool showsAtStart() const { return m_showsAtStart; }

    // The controls of slot num (1 to 10).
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

    void loadSettings();
    void saveSettings();

    bool logToFile() const { return m_logToFile; }
    void setLogToFile(bool on) { m_logToFile = on; }
    bool trayMode() const { return m_trayMode; }
    void setTrayMode(bool on) { m_trayMode = on; }
    // What the options dialog saved takes effect at once.
    void applyOptions(const OptionValues& values);

    // The batch run over the switched-on slots, the log file written when that is on. It runs
    // on a worker thread while this one goes on painting; the controls that could change the
    // run are disabled until it returns. Its error passes out here.
    void runDownloads();
    bool isRunning() const { return m_running; }
    BatchRun& batchRun() { return *m_batch; }

    void clearLog();
    const QStringList& logLines() const { return m_logLines; }
    // An unattended run hands every log line and every failure shown in a box to its report
    // (none: an ordinary start).
    void setRunReport(RunReport* report) { m_runReport = report; }

    // Tray icon, its menu and the dialog frame; atStart also decides whether the window shows.
    void enterTrayMode(bool atStart);

    // Replaceable in tests: the folder picker, the browser start, whether there is a tray.
    void setFolderPicker(FolderPicker picker) { m_pickFolder = std::move(picker); }
    void setProgramStarter(ProgramStarter starter) { m_startDetached = std::move(starter); }
    void setTrayProbe(TrayProbe probe) { m_trayAvailable = std::move(probe); }

    // RunHost: only the widgets change.
    void appendLog(const QString& line) override;
    void showMessage(MessageKind kind, const QString& text) override;
    Slot slot(int num) const override;
    void runStarted() override;
    void stageStarted(const QString& label) override;
    void overallRange(int stages) override;
    void overallDone(int stages) override;
    void transferRange(int maximum) override;
    void transferDone(int value) override;
    void runEnded() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // The controls of one download slot.
    struct SlotRow {
        QGroupBox* box = nullptr;
        QCheckBox* mainSwitch = nullptr;
        QLineEdit* url = nullptr;
        QLineEdit* saveFolder = nullptr;
        QLineEdit* fileName = nullptr;
        QPushButton* browse = nullptr;
        QPushButton* confirm = nullptr;
        QCheckBox* imageSwitch = nullptr;
    };

    void buildWindow();
    void buildSlotRow(int index, QWidget* scrollContent);
    void buildTrayMenu();
    void placeMainSwitches();
    void setTabOrderAsOnScreen();
    // Return or keypad Enter on the focused download button presses it, as Space does.
    bool startsRunOnKey(QObject* watched, QEvent* event);
    void placeBottomControls();
    void fitFrame();
    void keepTitleBarOnScreen();

    // Row handlers, each given its row index (0 to 9).
    void applyRowState(int index);
    void synchroniseRows();
    void browseFolder(int index);
    void openInBrowser(int index);

    void setRunControlsEnabled(bool enabled);
    void toggleDetails();
    void openOptions();
    void openAbout();
    void setStageLabel(const QString& text);
    void showLogLines();

    // Tray mode.
    bool mayClose();
    void showFromTray();
    void openTrayMenuOnRelease();
    void watchTrayButton(QObject* watched, QEvent* event);
    void openTrayMenu(QPoint where);
    bool deactivationPending() const;
    void quitFromTray();

    std::array<SlotRow, kSlotCount> m_rows;
    QLabel* m_banner = nullptr;
    QPushButton* m_downloadButton = nullptr;
    QPushButton* m_optionsButton = nullptr;
    QPushButton* m_aboutButton = nullptr;
    QGroupBox* m_switchBox = nullptr;
    QScrollArea* m_slotArea = nullptr;
    QPushButton* m_detailsButton = nullptr;
    QPlainTextEdit* m_log = nullptr;
    QLabel* m_overallLabel = nullptr;
    QProgressBar* m_overallProgress = nullptr;
    QLabel* m_stageLabel = nullptr;
    QProgressBar* m_transferProgress = nullptr;
    QSystemTrayIcon* m_trayIcon = nullptr;
    QMenu* m_trayMenu = nullptr;
    QAction* m_showAction = nullptr;
    QAction* m_quitAction = nullptr;
    QMenu* m_activeTrayMenu = nullptr;  // the tray icon's menu once the set-up has assigned it
    bool m_trayMenuPending = false;     // right button pressed on the icon, menu opens on release
    QTimer* m_trayMenuDelay = nullptr;  // runs while the menu waits for the application to turn inactive
    QPoint m_trayMenuAt;
    QElapsedTimer m_sinceHiddenIntoTray;

    std::unique_ptr<RunRelay> m_relay;  // the batch run's host; passes its reports on to this window
    std::unique_ptr<BatchRun> m_batch;
    FolderPicker m_pickFolder;
    ProgramStarter m_startDetached;
    TrayProbe m_trayAvailable;

    RunReport* m_runReport = nullptr;
    bool m_logToFile = false;
    bool m_trayMode = false;
    bool m_showsAtStart = true;
    bool m_unattendedRun = false;  // a "-auto" run that did not end in an error
    bool m_shownBefore = false;
    bool m_running = false;
    bool m_closeAfterRun = false;  // closed during a run: the run stops, then the window closes
    QSize m_requestedOuter;
    FrameWatch m_frameWatch;  // fits the client area to the frame once the window manager tells it

    QStringList m_logLines;
    QStringList m_unshownLogLines;  // not yet in the log view
    int m_shownLineCount = 0;       // lines in the log view
};

}  // namespace pagrove
