// A leak planted in a test slot, run only to show that the leak checker reports it: every
// test slot is called through Qt Core, so a suppression of Qt Core would hide it.
#include <QTest>

class LeakCanary : public QObject {
    Q_OBJECT
private slots:
    void leaks() {
        int* volatile planted = new int[64];
        QVERIFY(planted != nullptr);
    }
};

QTEST_GUILESS_MAIN(LeakCanary)
#include "lsan_canary.moc"
