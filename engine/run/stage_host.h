#pragma once

#include <QString>

#include "engine/run/message_kind.h"

namespace pagrove {

// What one stage (a page or its images) needs from whoever runs it.
// (Nothing inline: the type's one home is the core library.)
class StageHost {
public:
    virtual ~StageHost();
    virtual void appendLog(const QString& line) = 0;
    virtual void showMessage(MessageKind kind, const QString& text) = 0;
    // How far a stage of many items has come (the image stage: images done of all).
    virtual void stageProgress(int done, int total);
};

}  // namespace pagrove
