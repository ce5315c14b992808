/*
 * Checks that an ElevatedModeScope sets the mode it is given and, when destroyed, puts back the
 * mode it found, whether the block simply ends, scopes nest or a function returns early. The mode
 * outlives the scope objects and is read with isElevatedMode(), so the tests share it and
 * cleanup() resets it between them.
 */
#include "appstate.h"
#include "elevatedmodescope.h"

#include <QtTest>

class TestElevatedModeScope : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void restoresTheModeItFound_data();
    void restoresTheModeItFound();
    void nestedScopesUnwindInOrder();
    void earlyReturnRestores();
};

void TestElevatedModeScope::cleanup()
{
    // Runs after each data row too. The tests without data rely on starting from false, which is
    // what their last checks expect.
    setElevatedMode(false);
}

void TestElevatedModeScope::restoresTheModeItFound_data()
{
    QTest::addColumn<bool>("before");
    QTest::addColumn<bool>("inside");
    QTest::newRow("off, elevated inside") << false << true;
    QTest::newRow("on, elevated inside") << true << true;
    QTest::newRow("on, plain inside") << true << false;
    QTest::newRow("off, plain inside") << false << false;
}

void TestElevatedModeScope::restoresTheModeItFound()
{
    QFETCH(bool, before);
    QFETCH(bool, inside);
    setElevatedMode(before);
    {
        const ElevatedModeScope scope(inside);
        QCOMPARE(isElevatedMode(), inside);
    }
    QCOMPARE(isElevatedMode(), before);
}

void TestElevatedModeScope::nestedScopesUnwindInOrder()
{
    {
        const ElevatedModeScope outer(true);
        {
            const ElevatedModeScope inner(false);
            QVERIFY(!isElevatedMode());
        }
        // The inner scope found true, so true must come back here, not the false from before both.
        QVERIFY(isElevatedMode());
    }
    QVERIFY(!isElevatedMode());
}

void TestElevatedModeScope::earlyReturnRestores()
{
    const auto sizeThroughAdministrator = [](bool fails) -> int {
        const ElevatedModeScope scope(true);
        if (fails)
            return -1;
        return isElevatedMode() ? 1 : 0;
    };
    QCOMPARE(sizeThroughAdministrator(false), 1);
    QVERIFY(!isElevatedMode());
    QCOMPARE(sizeThroughAdministrator(true), -1);
    QVERIFY(!isElevatedMode());
}

QTEST_GUILESS_MAIN(TestElevatedModeScope)
#include "tst_elevatedmodescope.moc"
