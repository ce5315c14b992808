#include "inputstate.h"

#include <QApplication>
#include <QWidget>
#include <QtTest>

// Under the offscreen platform, with real mouse events on a real widget.
class TestInputState : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void leftPressIsSeenOnce();
    void otherButtonsDoNotCount();
    void buttonHeldDown();
    void controlKey();

private:
    QWidget widget;
};

void TestInputState::initTestCase()
{
    widget.resize(200, 100);
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
    // The first query from the GUI thread installs the filter; nothing was pressed yet.
    QVERIFY(!isLeftButtonPressed());
    QVERIFY(!isControlPressed());
}

void TestInputState::leftPressIsSeenOnce()
{
    QTest::mousePress(&widget, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    QTest::mouseRelease(&widget, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    QCOMPARE(QGuiApplication::mouseButtons(), Qt::NoButton);
    // The button is up again, but the press since the last query still counts, once.
    QVERIFY(isLeftButtonPressed());
    QVERIFY(!isLeftButtonPressed());
}

void TestInputState::otherButtonsDoNotCount()
{
    QTest::mousePress(&widget, Qt::RightButton, Qt::NoModifier, QPoint(10, 10));
    QTest::mouseRelease(&widget, Qt::RightButton, Qt::NoModifier, QPoint(10, 10));
    QVERIFY(!isLeftButtonPressed());
}

void TestInputState::buttonHeldDown()
{
    QTest::mousePress(&widget, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    QVERIFY(isLeftButtonPressed());
    // Still down: the current state answers, without the latch.
    QVERIFY(isLeftButtonPressed());
    QTest::mouseRelease(&widget, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    QVERIFY(!isLeftButtonPressed());
}

void TestInputState::controlKey()
{
    QVERIFY(!isControlPressed());
    QTest::keyPress(&widget, Qt::Key_Control, Qt::ControlModifier);
    QVERIFY(isControlPressed());
    QTest::keyRelease(&widget, Qt::Key_Control, Qt::NoModifier);
    QVERIFY(!isControlPressed());
}

QTEST_MAIN(TestInputState)
#include "tst_inputstate.moc"
