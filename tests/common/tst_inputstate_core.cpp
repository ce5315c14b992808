#include "inputstate.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QtTest>

// Without a GUI application, as in the administrator program: no state, and no crash.
class TestInputStateCore : public QObject
{
    Q_OBJECT

private slots:
    void answersFalse();
};

void TestInputStateCore::answersFalse()
{
    QVERIFY(!qobject_cast<QGuiApplication *>(QCoreApplication::instance()));
    installInputStateFilter();
    QVERIFY(!isControlPressed());
    QVERIFY(!isLeftButtonPressed());
    QVERIFY(!isLeftButtonPressed());
}

QTEST_GUILESS_MAIN(TestInputStateCore)
#include "tst_inputstate_core.moc"
