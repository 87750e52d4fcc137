#include <QApplication>
#include <QTest>

#include "engine/common/error.h"
#include "ui/message_box.h"

using namespace pagrove;

class MessageBoxTest : public QObject {
    Q_OBJECT
private slots:
    void fullStopRule_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("letter") << QStringLiteral("abc") << QStringLiteral("abc.");
        QTest::newRow("full stop") << QStringLiteral("abc.") << QStringLiteral("abc.");
        QTest::newRow("hyphen (45)") << QStringLiteral("abc-") << QStringLiteral("abc-");
        QTest::newRow("slash (47)") << QStringLiteral("abc/") << QStringLiteral("abc/.");
        QTest::newRow("japanese") << QStringLiteral("書き込めません") << QStringLiteral("書き込めません.");
        QTest::newRow("blank") << QStringLiteral("abc ") << QStringLiteral("abc ");
        QTest::newRow("empty") << QString() << QString();
    }
    void fullStopRule() {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QCOMPARE(defaultErrorText(message), shown);
    }

    void guardShowsErrorInDefaultBox() {
        QList<ShownMessage> seen;
        setMessageSink([&](const ShownMessage& m) { seen.append(m); });
        const bool ok = guardHandler(nullptr, [] { throw Error(QStringLiteral("失敗")); });
        setMessageSink(nullptr);
        QVERIFY(!ok);
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen[0].title, QStringLiteral("Pagrove"));
        QCOMPARE(seen[0].text, QStringLiteral("失敗."));
        QVERIFY(seen[0].kind == MessageKind::Error);
    }

    void boxTitlesByKind() {
        QList<ShownMessage> seen;
        setMessageSink([&](const ShownMessage& m) { seen.append(m); });
        showMessageBox(nullptr, MessageKind::Error, QStringLiteral("e"));
        showMessageBox(nullptr, MessageKind::Warning, QStringLiteral("w"));
        showMessageBox(nullptr, MessageKind::Information, QStringLiteral("i"));
        setMessageSink(nullptr);
        QCOMPARE(seen.size(), 3);
        QCOMPARE(seen[0].title, QStringLiteral("エラー"));
        QCOMPARE(seen[1].title, QStringLiteral("警告"));
        QCOMPARE(seen[2].title, QStringLiteral("情報"));
        QCOMPARE(seen[2].text, QStringLiteral("i"));
    }
};

QTEST_MAIN(MessageBoxTest)
#include "test_message_box.moc"
