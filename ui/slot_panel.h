#pragma once

#include <array>
#include <functional>
#include <optional>

#include <QList>
#include <QObject>
#include <QStringList>

#include "engine/run/slot.h"

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QWidget;

namespace pagrove {

// The ten download slots of the main window: the box of main switches and the scrolling area
// with one row of fields and buttons per slot. Its controls are children of the window.
class SlotPanel : public QObject {
    Q_OBJECT
public:
    using FolderPicker = std::function<std::optional<QString>()>;
    using ProgramStarter = std::function<void(const QString& program, const QStringList& arguments)>;

    explicit SlotPanel(QWidget& window);

    // The controls of slot num (1 to 10).
    QCheckBox* mainSwitch(int num) const;
    QLineEdit* urlField(int num) const;
    QLineEdit* saveFolderField(int num) const;
    QLineEdit* fileNameField(int num) const;
    QCheckBox* imageSwitch(int num) const;

    // The slot's values and switches as its row shows them now.
    Slot slot(int num) const;
    // Row index (0 to 9) shows the slot's address, folder, file name and image switch.
    void showValues(int index, const Slot& slot);

    // The main switch of row index (0 to 9), the row's fields following it.
    void setSwitchedOn(int index, bool on);
    // Every row's fields enabled as its main switch says.
    void synchroniseRows();
    // Whether the slots can be changed (not during a run); the area still scrolls.
    void setEnabled(bool enabled);

    // The controls in the order the keyboard takes them: the main switches, then each row.
    QList<QWidget*> tabOrder() const;

    // Replaceable in tests: the folder picker, the browser start.
    void setFolderPicker(FolderPicker picker) { m_pickFolder = std::move(picker); }
    void setProgramStarter(ProgramStarter starter) { m_startDetached = std::move(starter); }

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

    void buildRow(int index, QWidget* scrollContent);
    void placeMainSwitches();

    // Row handlers, each given its row index (0 to 9).
    void applyRowState(int index);
    void browseFolder(int index);
    void openInBrowser(int index);

    QWidget& m_window;
    std::array<SlotRow, kSlotCount> m_rows;
    QGroupBox* m_switchBox = nullptr;
    QScrollArea* m_slotArea = nullptr;
    FolderPicker m_pickFolder;
    ProgramStarter m_startDetached;
};

}  // namespace pagrove
