// A data race planted in a test slot, run only to show that ThreadSanitizer reports it with the
// suppressions in force: every test slot is called through Qt, so suppressing a Qt library
// as a whole would hide every race of the program.
#include <thread>

#include <QTest>

class RaceCanary : public QObject {
    Q_OBJECT
private slots:
    void races() {
        int shared = 0;
        std::thread writer([&shared] { shared = 1; });
        shared = 2;
        writer.join();
        QVERIFY(shared != 0);
    }
};

QTEST_GUILESS_MAIN(RaceCanary)
#include "tsan_canary.moc"
