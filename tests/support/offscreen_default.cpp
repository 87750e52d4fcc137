// Linked into every test program: a widget test run by hand, like one run by CTest, uses Qt's
// offscreen platform unless QT_QPA_PLATFORM says otherwise (set it to xcb to watch the window).
#include <QByteArray>
#include <QtGlobal>

namespace {

const bool kPlatformChosen = [] {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    return true;
}();

}  // namespace
