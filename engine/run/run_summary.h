#pragma once

#include <vector>

#include <QString>
#include <QStringList>

namespace pagrove {

// How each slot of a batch run went, gathered from what its stages logged and showed, told at
// the end as one line per slot that ran ("[3] ページ保存・画像 120 件（失敗 2 件）",
// "[5] 保存フォルダが見つかりません") and one text for the whole ("完了：保存 4 件、失敗 1 件").
class RunSummary {
public:
    void clear();
    void pageStageStarted(int num);
    void pageSaved();
    void imageStageStarted();
    // What the current stage logs and shows in a box.
    void noteLine(const QString& line);
    void noteMessage(const QString& text);
    // The run was stopped in slot num: the one under way, or the next one before it began.
    void stoppedAt(int num);

    bool empty() const { return m_slots.empty(); }
    QStringList lines() const;
    QString total() const;

private:
    struct SlotResult {
        int num = 0;
        bool pageSaved = false;
        bool imageStage = false;
        bool stopped = false;
        int imagesSaved = 0;
        int imagesFailed = 0;
        QString problem;  // why the page or its image stage failed: the first line of what it said
    };

    static SlotResult resultFor(int num);
    QString lineOf(const SlotResult& slot) const;

    std::vector<SlotResult> m_slots;
    bool m_stopped = false;
};

}  // namespace pagrove
