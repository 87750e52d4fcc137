/*
 * Builds settings text for tests from a list of slots, going through the list twice: once for the
 * switches, once for the sections.
 */
#include "tests/support/slot_settings.h"

namespace pagrove::test {

QByteArray slotSettings(const QList<IniSlot>& switchedOn, const QByteArray& more) {
    QByteArray text = "[OnOff]\n";
    // Numbers are padded to two digits, so slot 3 gives "03=1" here and "[03]" below.
    for (const IniSlot& slot : switchedOn) text += QString::asprintf("%02d=1\n", slot.num).toLatin1();
    for (const IniSlot& slot : switchedOn)
        text += QString::asprintf("[%02d]\n", slot.num).toLatin1() + "URL=" + slot.url.toUtf8() +
                "\nSavePath=" + slot.saveFolder.toUtf8() + "\nFileName=" + slot.fileName.toUtf8() +
                "\nGetImage=" + (slot.withImages ? "1" : "0") + "\n";
    return text + more;
}

}  // namespace pagrove::test
