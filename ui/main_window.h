#pragma once

#include <memory>

#include <QSize>
#include <QStringList>
#include <QWidget>

#include "engine/run/slot.h"
#include "ui/slot_panel.h"
#include "ui/tray_controller.h"
#include "ui/window_placement.h"

class QCheckBox;
class QCloseEvent;
class QLabel;
class QLineEdit;
class QTimer;
class QPushButton;

namespace pagrove {

class BatchRun;
class RunRelay;
class RunReport;
class RunView;
class WindowRunHost;
enum class MessageKind;
struct OptionValues;

// The main window: the top strip (banner, run, options and information buttons) over the
// slot panel and the run view, with the tray controller beside it. It keeps the start-up, the
// settings and the run. Controls keep the object names the settings, tests and the desktop
// check know them by ("CheckBox3", "Edit28", "Button1000", "Memo1", ...).
class MainWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSlotCount = pagrove::kSlotCount;
    static constexpr int kExpandedHeight = 600;
    static constexpr int kCollapsedHeight = 483;
    static inline const QString& kNoTrayNotice = TrayController::kNoTrayNotice;

    using FolderPicker = SlotPanel::FolderPicker;
    using ProgramStarter = SlotPanel::ProgramStarter;
    using TrayProbe = TrayController::TrayProbe;

    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // Start-up: settings, tray set-up, row synchronisation, log and bars, "-auto".
    // Returns false when an error left it (it has then been shown). The arguments are the
    // command line as given, before the toolkit took its own options out.
    bool start(const QStringList& arguments);

    // Whether the window is to be shown when the event loop starts (off in tray mode).
    bool showsAtStart() const { return m_showsAtStart; }

    // The controls of slot num (1 to 10).
    QCheckBox* mainSwitch(int num) const { return m_slots->mainSwitch(num); }
    QLineEdit* urlField(int num) const { return m_slots->urlField(num); }
    QLineEdit* saveFolderField(int num) const { return m_slots->saveFolderField(num); }
    QLineEdit* fileNameField(int num) const { return m_slots->fileNameField(num); }
    QCheckBox* imageSwitch(int num) const { return m_slots->imageSwitch(num); }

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
    // The download button during a run ("中止"): the run stops at its next safe point, keeping
    // the earlier copy of the file under way.
    void stopRun();
    BatchRun& batchRun() { return *m_batch; }

    // A line of the activity log, as the run adds it.
    void appendLog(const QString& line);
    void clearLog();
    const QStringList& logLines() const;
    // An unattended run hands every log line and every failure shown in a box to its report
    // (none: an ordinary start).
    void setRunReport(RunReport* report);

    // Another start asked for the window: shown (from the tray too), raised and activated.
    void showOnRequest();

    // Tray icon, its menu and the dialog frame; atStart also decides whether the window shows.
    void enterTrayMode(bool atStart);

    // Replaceable in tests: the folder picker, the browser start, whether there is a tray.
    void setFolderPicker(FolderPicker picker) { m_slots->setFolderPicker(std::move(picker)); }
    void setProgramStarter(ProgramStarter starter) { m_slots->setProgramStarter(std::move(starter)); }
    void setTrayProbe(TrayProbe probe) { m_tray->setTrayProbe(std::move(probe)); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildTopStrip();
    void setTabOrderAsOnScreen();
    // Return or keypad Enter on the focused download button presses it, as Space does.
    bool startsRunOnKey(QObject* watched, QEvent* event);
    void placeBottomControls();
    void fitFrame();
    void keepTitleBarOnScreen();
    void holdFirstPlacement();
    void checkFirstPlacement();

    void showMessage(MessageKind kind, const QString& text);
    void setRunControlsEnabled(bool enabled);
    // The download button as it reads during a run (stops it) and after it (starts one).
    void showDownloadButtonRunning(bool running);
    // Slot 1's address (its main switch while the row is off) takes the keyboard, visibly.
    void focusFirstSlot();
    // In the tray with the window hidden, how the run ended comes as the tray's message.
    void tellOutcomeFromTray();
    void openOptions();
    void openAbout();
    // The close rule: in tray mode a shown window hides into the tray instead of closing.
    bool mayClose();

    QLabel* m_banner = nullptr;
    QPushButton* m_downloadButton = nullptr;
    QPushButton* m_optionsButton = nullptr;
    QPushButton* m_aboutButton = nullptr;
    SlotPanel* m_slots = nullptr;
    RunView* m_runView = nullptr;
    TrayController* m_tray = nullptr;

    std::unique_ptr<WindowRunHost> m_runHost;
    std::unique_ptr<RunRelay> m_relay;  // the batch run's host; passes its reports on to m_runHost
    std::unique_ptr<BatchRun> m_batch;

    bool m_logToFile = false;
    bool m_trayMode = false;
    bool m_showsAtStart = true;
    bool m_unattendedRun = false;  // a "-auto" run that did not end in an error
    bool m_shownBefore = false;
    bool m_noTraySaid = false;  // the log has said that tray mode finds no tray
    bool m_running = false;
    bool m_closeAfterRun = false;  // closed during a run: the run stops, then the window closes
    QSize m_requestedOuter;
    QTimer* m_placementTimer = nullptr;  // runs while the first placement is held
    int m_placementTicks = 0;
    int m_placedTicks = 0;
    FrameWatch m_frameWatch;  // fits the client area to the frame once the window manager tells it
};

}  // namespace pagrove
