/*
 * Checks which error texts gain a full stop, how a thrown error and each message kind turn into a
 * title and text, and where the label of a real box breaks Japanese lines. Two tests install a
 * sink that collects the messages in a list, act, take the sink out again and then compare. The
 * wrapping test shows a real box and repeats its line breaking with a QTextLayout of its own.
 */
#include <memory>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <QTextLayout>

#include "engine/common/error.h"
#include "ui/message_box.h"

using namespace pagrove;

class MessageBoxTest : public QObject {
    Q_OBJECT
private slots:
    void fullStopRule_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        // The full stop has code 46 and the rows stand on both sides of it: texts ending in a
        // blank (32), a hyphen (45) or the full stop itself stay as they are, while a slash (47),
        // a letter or kana gains one.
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
        // The sink holds a reference to the local list, so it must be taken out before this
        // function returns.
        setMessageSink([&](const ShownMessage& m) { seen.append(m); });
        const bool ok = guardHandler(nullptr, [] { throw Error(QStringLiteral("失敗")); });
        // Comes before the checks because a failing QVERIFY or QCOMPARE returns at once and would
        // leave the sink pointing at a dead list.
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
        // No full stop is added on this path: under the rule for error texts "i" would have become
        // "i.".
        QCOMPARE(seen[2].text, QStringLiteral("i"));
    }

    // The tray warning as its box lays it out: the label wraps it, yet no line ends inside a
    // katakana word (アイコン, システムトレイ, クリック), and the text reads as given.
    void wrappingKeepsKatakanaWordsWhole() {
        const QString warning =
            "「システムトレイ起動」の設定でアプリを終了させるには、システムトレイアイコンで右クリックし「終了」を選んでください。"
            "\r\n\r\nメイン画面を終了してもアプリは終了しません！";
        std::unique_ptr<QMessageBox> box = makeMessageBox(nullptr, MessageKind::Warning, warning);
        box->show();
        // The label's width is read further down, so the box must have been laid out and shown
        // first.
        QVERIFY(QTest::qWaitForWindowExposed(box.get()));
        // Qt gives the text label of a QMessageBox this object name.
        auto* label = box->findChild<QLabel*>("qt_msgbox_label");
        QVERIFY(label && label->wordWrap());
        const QString shown = label->text();
        // U+2060, the word joiner, is invisible and forbids a line break beside it. With the
        // joiners removed the text must equal the one given.
        QCOMPARE(QString(shown).remove(QChar(0x2060)), warning);

        // The range runs from the small ァ to the long vowel mark ー. Joiners count as part of a
        // word, so a break next to one is caught as well.
        const auto inWord = [](QChar c) {
            return (c.unicode() >= 0x30A1 && c.unicode() <= 0x30FC) || c == QChar(0x2060);
        };
        // At the label's width and at every narrower one (other fonts, other screens).
        for (int width = label->contentsRect().width(); width >= 120; --width) {
            // QTextLayout breaks a line at a line separator, not at "\r\n". Two characters become
            // one here, so the positions below are valid in layout.text() but not in shown.
            QTextLayout layout(QString(shown).replace("\r\n", QString(QChar::LineSeparator)), label->font());
            QTextOption option;
            option.setWrapMode(QTextOption::WordWrap);
            layout.setTextOption(option);
            layout.beginLayout();
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                // The width decides how much text the line takes, so textLength() means something
                // only after this call.
                line.setLineWidth(width);
                const int end = line.textStart() + line.textLength();
                // end is the index of the next line's first character. The last line ends at the
                // text's size and has no character after it to compare.
                if (end > 0 && end < layout.text().size())
                    QVERIFY2(!(inWord(layout.text()[end - 1]) && inWord(layout.text()[end])),
                             qPrintable(QStringLiteral("%1: ").arg(width) +
                                        layout.text().mid(line.textStart(), line.textLength())));
            }
            layout.endLayout();
        }
    }
};

QTEST_MAIN(MessageBoxTest)
#include "test_message_box.moc"
