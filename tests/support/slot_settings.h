#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace pagrove::test {

// One switched-on slot as Pagrove.ini holds it.
struct IniSlot {
    int num = 1;
    QString url;
    QString saveFolder;
    QString fileName;
    bool withImages = false;
};

// The text of a Pagrove.ini that switches these switchedOn on: [OnOff], then a section for each,
// then more (an [OPTION] section, say).
QByteArray slotSettings(const QList<IniSlot>& switchedOn, const QByteArray& more = {});

}  // namespace pagrove::test
