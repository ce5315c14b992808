/*
 * Checks which conflict answers survive the file, item and skip resets, and when an answer counts
 * as given for all. The answers are static pairs of the flags chosen and forAll, reached by name
 * or by index through ConflictChoices::at(), and the elevated mode is kept next to them as
 * process-wide state. Because nothing is created per test, init() clears both before every row.
 * The tables set one pair, run a reset or a query, and compare the flags with the expected ones.
 * The order of the indexes is itself tested, since the row names rely on it.
 */
#include "appstate.h"
#include "conflictchoices.h"

#include <QtTest>

#include <functional>

// How long each answer lives under the three resets.
class ConflictChoicesTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void resets_data();
    void resets();
    void allChosen_data();
    void allChosen();
    void indexOrder();
    void elevatedModeAfterItemReset_data();
    void elevatedModeAfterItemReset();
};

namespace {

// Stored in the test table as an int and cast back in resets(), so the enum needs no meta type
// declaration.
enum class Reset
{
    File,
    Item,
    Skip,
};

void runReset(Reset reset)
{
    switch (reset) {
    case Reset::File:
        resetFileDecisions();
        break;
    case Reset::Item:
        resetItemDecisions();
        break;
    case Reset::Skip:
        resetSkipDecision();
        break;
    }
}

// Used only for row names. It needs one entry for each index below ConflictChoices::Count, in
// index order, because resets_data() reads it by index; a new pair needs a new name here.
const char *const pairNames[] = {"withConfirmation", "replace",         "skip",  "rename",
                                 "renameExisting",   "asAdministrator", "retry", "cancel"};

} // namespace

// QtTest calls this before each test function and, for those with a table, before each row.
void ConflictChoicesTest::init()
{
    for (int i = 0; i < ConflictChoices::Count; ++i)
        ConflictChoices::at(i).set(false, false);
    setElevatedMode(false);
}

void ConflictChoicesTest::resets_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("chosen");
    QTest::addColumn<bool>("forAll");
    QTest::addColumn<int>("reset");
    QTest::addColumn<bool>("chosenAfter");
    QTest::addColumn<bool>("forAllAfter");

    // The pairs whose single answer ends at each item: replace, skip, rename, asAdministrator.
    const QList<int> endsPerItem{ConflictChoices::Replace, ConflictChoices::Skip, ConflictChoices::Rename,
                                 ConflictChoices::AsAdministrator};
    for (int index = 0; index < ConflictChoices::Count; ++index) {
        // Nine rows follow for each pair: three combinations of flags under each of the three
        // resets. QtTest copies the row name, so the temporary strings built from it may go away.
        const QByteArray name = pairNames[index];
        // Each of the 16 flags alone, and both flags of the pair together.
        QTest::newRow(name + " chosen, file reset")
            << index << true << false << int(Reset::File) << false << false;
        QTest::newRow(name + " forAll, file reset")
            << index << false << true << int(Reset::File) << false << false;
        // The file reset is the strongest: it clears even an answer given for all.
        QTest::newRow(name + " both, file reset")
            << index << true << true << int(Reset::File) << false << false;
        // A single answer ends here only for the listed pairs: "replace chosen" becomes false,
        // while "retry chosen" stays true.
        QTest::newRow(name + " chosen, item reset")
            << index << true << false << int(Reset::Item) << !endsPerItem.contains(index) << false;
        // The forAll flag survives on its own, and the reset does not turn chosen on to go with
        // it.
        QTest::newRow(name + " forAll, item reset")
            << index << false << true << int(Reset::Item) << false << true;
        // An answer given for all outlives the item, also for the four pairs whose single answer
        // does not.
        QTest::newRow(name + " both, item reset")
            << index << true << true << int(Reset::Item) << true << true;
        // Only the skip pair loses its single answer; the other pairs are left as they were.
        QTest::newRow(name + " chosen, skip reset")
            << index << true << false << int(Reset::Skip) << (index != ConflictChoices::Skip) << false;
        QTest::newRow(name + " forAll, skip reset")
            << index << false << true << int(Reset::Skip) << false << true;
        QTest::newRow(name + " both, skip reset")
            << index << true << true << int(Reset::Skip) << true << true;
    }
}

void ConflictChoicesTest::resets()
{
    QFETCH(int, index);
    QFETCH(bool, chosen);
    QFETCH(bool, forAll);
    QFETCH(int, reset);
    QFETCH(bool, chosenAfter);
    QFETCH(bool, forAllAfter);

    ConflictChoices::at(index).set(chosen, forAll);
    runReset(Reset(reset));
    // The cast gives QCOMPARE a plain bool on both sides, as it needs matching types.
    QCOMPARE(bool(ConflictChoices::at(index).chosen), chosenAfter);
    QCOMPARE(bool(ConflictChoices::at(index).forAll), forAllAfter);
    // No other pair is touched into being set.
    for (int other = 0; other < ConflictChoices::Count; ++other) {
        // The pair under test was set on purpose and is already compared above.
        if (other == index)
            continue;
        QVERIFY(!ConflictChoices::at(other).chosen);
        QVERIFY(!ConflictChoices::at(other).forAll);
    }
}

void ConflictChoicesTest::allChosen_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("chosen");
    QTest::addColumn<bool>("forAll");
    // replace, rename, skip, elevation
    QTest::addColumn<QList<bool>>("expected");

    QTest::newRow("replace both") << int(ConflictChoices::Replace) << true << true
                                  << QList<bool>{true, false, false, false};
    // Neither flag is enough alone: a single "replace" must not be taken as consent for the files
    // that follow, and forAll without chosen names no answer.
    QTest::newRow("replace chosen only")
        << int(ConflictChoices::Replace) << true << false << QList<bool>{false, false, false, false};
    QTest::newRow("replace forAll only")
        << int(ConflictChoices::Replace) << false << true << QList<bool>{false, false, false, false};
    QTest::newRow("rename both") << int(ConflictChoices::Rename) << true << true
                                 << QList<bool>{false, true, false, false};
    QTest::newRow("skip both") << int(ConflictChoices::Skip) << true << true
                               << QList<bool>{false, false, true, false};
    QTest::newRow("skip chosen only")
        << int(ConflictChoices::Skip) << true << false << QList<bool>{false, false, false, false};
    QTest::newRow("asAdministrator both")
        << int(ConflictChoices::AsAdministrator) << true << true << QList<bool>{false, false, false, true};
    QTest::newRow("asAdministrator chosen only")
        << int(ConflictChoices::AsAdministrator) << true << false << QList<bool>{false, false, false, false};
    // Renaming the existing file is a separate answer, so isRenameAllChosen() stays false for it.
    QTest::newRow("renameExisting both")
        << int(ConflictChoices::RenameExisting) << true << true << QList<bool>{false, false, false, false};
}

void ConflictChoicesTest::allChosen()
{
    QFETCH(int, index);
    QFETCH(bool, chosen);
    QFETCH(bool, forAll);
    QFETCH(QList<bool>, expected);
    ConflictChoices::at(index).set(chosen, forAll);
    // The order has to match the lists in the table. Asking all four queries each time also shows
    // that one answer does not switch on another.
    const QList<bool> actual{isReplaceAllChosen(), isRenameAllChosen(), isSkipAllChosen(),
                             isElevationChosenForAll()};
    QCOMPARE(actual, expected);
}

void ConflictChoicesTest::indexOrder()
{
    // Addresses are compared and not values, since after init() all pairs look alike. This proves
    // that at() returns the named object itself, so setting a pair by index changes what the named
    // member shows.
    QCOMPARE(&ConflictChoices::at(0), &ConflictChoices::withConfirmation);
    QCOMPARE(&ConflictChoices::at(1), &ConflictChoices::replace);
    QCOMPARE(&ConflictChoices::at(2), &ConflictChoices::skip);
    QCOMPARE(&ConflictChoices::at(3), &ConflictChoices::rename);
    QCOMPARE(&ConflictChoices::at(4), &ConflictChoices::renameExisting);
    QCOMPARE(&ConflictChoices::at(5), &ConflictChoices::asAdministrator);
    QCOMPARE(&ConflictChoices::at(6), &ConflictChoices::retry);
    QCOMPARE(&ConflictChoices::at(7), &ConflictChoices::cancel);
}

void ConflictChoicesTest::elevatedModeAfterItemReset_data()
{
    QTest::addColumn<bool>("forAll");
    QTest::addColumn<bool>("elevatedAfterItem");
    QTest::newRow("single answer") << false << false;
    QTest::newRow("answer for all") << true << true;
}

// Follows the elevated mode through the resets in one run: a single answer loses it at the item
// reset, an answer for all keeps it until the file reset.
void ConflictChoicesTest::elevatedModeAfterItemReset()
{
    QFETCH(bool, forAll);
    QFETCH(bool, elevatedAfterItem);
    ConflictChoices::asAdministrator.set(true, forAll);
    // The mode is switched on separately from the answer, so the item reset has something to end.
    setElevatedMode(true);
    resetItemDecisions();
    QCOMPARE(isElevatedMode(), elevatedAfterItem);
    // The skip reset must neither end the mode nor bring it back.
    resetSkipDecision();
    QCOMPARE(isElevatedMode(), elevatedAfterItem);
    resetFileDecisions();
    // The file reset ends the mode and the answer in both rows, even when it was given for all.
    QVERIFY(!isElevatedMode());
    QVERIFY(!ConflictChoices::asAdministrator.chosen);
}

// No widgets are used, so the test runs with a QCoreApplication and needs no display.
QTEST_GUILESS_MAIN(ConflictChoicesTest)
#include "tst_conflictchoices.moc"
