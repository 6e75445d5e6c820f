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

    // A message that no longer holds is closed by the editor, also when
    // another opened over it: that one stays until the user closes it.
    void aWithdrawnMessageCloses()
    {
        QtDialogs dialogs;
        bool outerReturned = false, innerStillOpen = false;
        QTimer::singleShot(0, [&] {
            QTimer::singleShot(0, [&] {
                dialogs.withdrawMessage("The link was lost.");
                QTimer::singleShot(50, [&] {
                    innerStillOpen = QApplication::activeModalWidget() != nullptr;
                    QTest::keyClick(QApplication::activeModalWidget(), Qt::Key_Return);
                });
            });
            dialogs.showMessage("Something else.");
        });
        dialogs.showMessage("The link was lost.");
        outerReturned = true;
        QVERIFY(innerStillOpen);
        QVERIFY(outerReturned);
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
    }
};

QTEST_MAIN(TestQtDialogs)
#include "tst_qt_dialogs.moc"
