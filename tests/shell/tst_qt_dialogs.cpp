#include "shell/qt_dialogs.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QtTest>

// The real message boxes: what Enter and Escape answer.
class TestQtDialogs : public QObject
{
    Q_OBJECT

    // Presses `key` in the question once it is open.
    static void pressInTheQuestion(Qt::Key key)
    {
        QTimer::singleShot(0, [key] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            QTest::keyClick(box, key);
        });
    }

private slots:
    void enterAndEscape_data()
    {
        QTest::addColumn<bool>("risky");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("answer");
        QTest::newRow("question, Enter") << false << int(Qt::Key_Return) << true;
        QTest::newRow("question, Escape") << false << int(Qt::Key_Escape) << false;
        // Enter or Escape never destroys.
        QTest::newRow("risky question, Enter") << true << int(Qt::Key_Return) << false;
        QTest::newRow("risky question, Escape") << true << int(Qt::Key_Escape) << false;
    }
    void enterAndEscape()
    {
        QFETCH(bool, risky);
        QFETCH(int, key);
        QFETCH(bool, answer);
        QtDialogs dialogs;
        pressInTheQuestion(Qt::Key(key));
        QCOMPARE(risky ? dialogs.confirmRisky("Erase?") : dialogs.confirm("Upload?"), answer);
    }
};

QTEST_MAIN(TestQtDialogs)
#include "tst_qt_dialogs.moc"
