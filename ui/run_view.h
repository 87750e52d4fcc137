#pragma once

#include <QObject>
#include <QStringList>

class QEvent;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QWidget;

namespace pagrove {

// The lower part of the main window: the log with the button that folds it away, the overall
// and transfer bars with their labels. Its controls are children of the window.
class RunView : public QObject {
    Q_OBJECT
public:
    explicit RunView(QWidget& window);

    QPushButton* detailsButton() const { return m_detailsButton; }
    QPlainTextEdit* logView() const { return m_log; }

    // The log as the settings file keeps it: shown or folded away, and the button's caption.
    bool logShown() const;
    void setLogShown(bool shown);
    QString detailsCaption() const;
    void setDetailsCaption(const QString& caption);

    void appendLog(const QString& line);
    void clearLog();
    const QStringList& logLines() const { return m_logLines; }

    // The text that says what the run is doing.
    void setStageLabel(const QString& text);
    void emptyBars();
    void fillBars();
    void setOverallRange(int stages);
    void setOverallDone(int stages);
    void setTransferRange(int maximum);
    void setTransferDone(int value);

    // The bars keep their distance from the window's bottom edge.
    void placeBars();

signals:
    // The log button was pressed: the window takes the height for an open or a folded log.
    void detailsToggled(bool open);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void toggleDetails();
    void showLogLines();
    bool lastLineInView() const;

    QWidget& m_window;
    QPushButton* m_detailsButton = nullptr;
    QPlainTextEdit* m_log = nullptr;
    QLabel* m_overallLabel = nullptr;
    QProgressBar* m_overallProgress = nullptr;
    QLabel* m_stageLabel = nullptr;
    QProgressBar* m_transferProgress = nullptr;

    QStringList m_logLines;
    QStringList m_unshownLogLines;  // not yet in the log view
    int m_shownLineCount = 0;       // lines in the log view
};

}  // namespace pagrove
