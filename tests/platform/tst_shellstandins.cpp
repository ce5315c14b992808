/*
 * Checks the menu, global memory, drop list, storage medium and debug output calls against exact
 * expected answers, using Qt Test. The menu tests build small menus with InsertMenuW and read them
 * back as text through menuRows, or destroy them and look at how dead handles answer and are
 * counted. The drop list tests take a block from makeDropList, or fill one by hand, and read it
 * with DragQueryFileW. Functions ending in _data only fill tables; their partner runs once per row
 * and fetches the columns by name, so names and types must agree on both sides.
 */
#include "debugoutput.h"
#include "globalmemory.h"
#include "shellmenu.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

using namespace shell;

namespace {

// All bits set: what GetMenuItemID answers for a popup, a position past the end or a dead handle.
// It also serves as the largest possible insert position.
constexpr UINT noItem = 0xFFFFFFFFu;

// A menu read back as text: "id:text" for plain items, "[text]" for popups.
QStringList menuRows(HMENU menu)
{
    QStringList rows;
    // For a dead handle the count is -1, so the loop does not run and the result looks like that
    // of an empty menu. Callers that must tell the two apart need IsMenu.
    const int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        // Room for 63 characters and the zero; a longer caption would come back cut. Zeroing it
        // first gives fromUtf16 an end to find even if nothing is written.
        WCHAR text[64] = {};
        GetMenuStringW(menu, UINT(i), text, 64, MF_BYPOSITION);
        const QString caption = QString::fromUtf16(text);
        if (GetSubMenu(menu, i))
            rows << "[" + caption + "]";
        else
            rows << QString::number(GetMenuItemID(menu, i)) + ":" + caption;
    }
    return rows;
}

bool insertText(HMENU menu, UINT position, UINT id, const char16_t *text)
{
    // MF_BYPOSITION makes the second argument an index. Without it the argument would name a
    // command id, which InsertMenuW refuses here.
    return InsertMenuW(menu, position, MF_BYPOSITION | MF_STRING, id, text) != 0;
}

} // namespace

class ShellStandInsTest : public QObject
{
    Q_OBJECT

private slots:
    void insertByPosition_data();
    void insertByPosition();
    void popupItems();
    void popupsStayInOneMenu();
    void destroyReachesPopups();
    void staleHandleCalls_data();
    void staleHandleCalls();
    void menuStringLengths_data();
    void menuStringLengths();

    void dropListRoundTrip_data();
    void dropListRoundTrip();
    void dropListCopyIsCut_data();
    void dropListCopyIsCut();
    void dropListOutOfBlock();
    void lockCounts();
    void releaseMedium();

    void debugLines();
};

void ShellStandInsTest::insertByPosition_data()
{
    // clang-format off
    QTest::addColumn<QList<UINT>>("positions"); // item n (id 10 + n, text "n") goes to positions[n]
    QTest::addColumn<QStringList>("rows");

    QTest::newRow("appending") << QList<UINT>{0, 1, 2} << QStringList{"10:0", "11:1", "12:2"};
    // Each insert at 0 pushes the earlier items down: 0, then 1 0, then 2 1 0.
    QTest::newRow("always at the front") << QList<UINT>{0, 0, 0} << QStringList{"12:2", "11:1", "10:0"};
    QTest::newRow("into the middle") << QList<UINT>{0, 1, 1} << QStringList{"10:0", "12:2", "11:1"};
    // Position 5 in an empty menu lands at 0 and position 9 in a menu of one lands at 1. Item 2
    // then goes to 1 and moves item 1 down.
    QTest::newRow("past the end appends") << QList<UINT>{5, 9, 1} << QStringList{"10:0", "12:2", "11:1"};
    // Read as a signed number this position would be -1; it must still append.
    QTest::newRow("the largest position") << QList<UINT>{0, noItem, noItem}
                                          << QStringList{"10:0", "11:1", "12:2"};
    // clang-format on
}

void ShellStandInsTest::insertByPosition()
{
    QFETCH(QList<UINT>, positions);
    QFETCH(QStringList, rows);

    HMENU menu = CreatePopupMenu();
    QVERIFY(IsMenu(menu));
    for (int n = 0; n < positions.size(); ++n) {
        // One digit is the whole caption, so a row can hold at most ten positions.
        const std::u16string text(1, char16_t(u'0' + n));
        QVERIFY(insertText(menu, positions.at(n), UINT(10 + n), text.c_str()));
    }
    QCOMPARE(menuRows(menu), rows);
    // Only positions are understood: an insert by command is refused.
    QVERIFY(!InsertMenuW(menu, 10, MF_STRING, 99, u"by command"));
    // The refused insert must not leave an item behind.
    QCOMPARE(GetMenuItemCount(menu), int(rows.size()));
    QVERIFY(DestroyMenu(menu));
}

void ShellStandInsTest::popupItems()
{
    HMENU menu = CreatePopupMenu();
    HMENU popup = CreatePopupMenu();
    QVERIFY(insertText(popup, 0, 7, u"inner"));
    QVERIFY(insertText(menu, 0, 1, u"first"));
    // With MF_POPUP the fourth argument carries the popup's handle instead of a command id, hence
    // the cast.
    QVERIFY(InsertMenuW(menu, 1, MF_BYPOSITION | MF_POPUP, reinterpret_cast<UINT_PTR>(popup), u"Sub"));

    QCOMPARE(GetMenuItemID(menu, 1), noItem);
    QCOMPARE(GetSubMenu(menu, 1), popup);
    QCOMPARE(GetSubMenu(menu, 0), nullptr);
    QCOMPARE(GetMenuItemID(menu, 2), noItem);
    QCOMPARE(GetSubMenu(menu, -1), nullptr);
    QCOMPARE(menuRows(menu), (QStringList{"1:first", "[Sub]"}));
    QCOMPARE(menuRows(popup), QStringList{"7:inner"});

    // The text was copied.
    char16_t text[] = u"gone";
    QVERIFY(insertText(popup, 1, 8, text));
    text[0] = u'X';
    QCOMPARE(menuRows(popup), (QStringList{"7:inner", "8:gone"}));
    // This also destroys popup, which now belongs to menu, so popup must not be destroyed again
    // here.
    QVERIFY(DestroyMenu(menu));
}

void ShellStandInsTest::popupsStayInOneMenu()
{
    HMENU first = CreatePopupMenu();
    HMENU second = CreatePopupMenu();
    HMENU popup = CreatePopupMenu();
    const auto asItem = [](HMENU menu) { return reinterpret_cast<UINT_PTR>(menu); };
    QVERIFY(InsertMenuW(first, 0, MF_BYPOSITION | MF_POPUP, asItem(popup), u"P"));
    // A popup has one holder at most. With two, destroying both menus would reach the same popup
    // twice.
    QVERIFY(!InsertMenuW(second, 0, MF_BYPOSITION | MF_POPUP, asItem(popup), u"P again"));
    // A menu never holds itself or one of the menus it lies in.
    QVERIFY(!InsertMenuW(popup, 0, MF_BYPOSITION | MF_POPUP, asItem(popup), u"itself"));
    // popup already lies in first, so this would close a ring: a walk from first through its
    // popups would come back to first.
    QVERIFY(!InsertMenuW(popup, 0, MF_BYPOSITION | MF_POPUP, asItem(first), u"its holder"));
    QCOMPARE(GetMenuItemCount(second), 0);
    QCOMPARE(GetMenuItemCount(popup), 0);
    QVERIFY(DestroyMenu(first));
    QVERIFY(DestroyMenu(second));
    // popup went with first, the one menu that accepted it.
    QVERIFY(!IsMenu(popup));
}

void ShellStandInsTest::destroyReachesPopups()
{
    HMENU menu = CreatePopupMenu();
    HMENU popup = CreatePopupMenu();
    HMENU inner = CreatePopupMenu();
    // Two levels, menu over popup over inner, so that destroying menu has to go deeper than its
    // direct popups.
    QVERIFY(InsertMenuW(popup, 0, MF_BYPOSITION | MF_POPUP, reinterpret_cast<UINT_PTR>(inner), u"I"));
    QVERIFY(InsertMenuW(menu, 0, MF_BYPOSITION | MF_POPUP, reinterpret_cast<UINT_PTR>(popup), u"P"));
    HMENU other = CreatePopupMenu();

    QVERIFY(DestroyMenu(menu));
    QVERIFY(!IsMenu(menu));
    QVERIFY(!IsMenu(popup));
    QVERIFY(!IsMenu(inner));
    QVERIFY(IsMenu(other));
    // The IsMenu calls on dead handles are counted on those handles, and a call on a live menu is
    // not counted at all.
    QCOMPARE(menuStaleCallCount(other), 0);

    // A popup destroyed on its own leaves its menu with a dead handle, as the shell's menus do.
    HMENU holder = CreatePopupMenu();
    HMENU dead = CreatePopupMenu();
    QVERIFY(InsertMenuW(holder, 0, MF_BYPOSITION | MF_POPUP, reinterpret_cast<UINT_PTR>(dead), u"D"));
    QVERIFY(DestroyMenu(dead));
    QCOMPARE(GetSubMenu(holder, 0), dead);
    QVERIFY(!IsMenu(GetSubMenu(holder, 0)));
    // A holder whose item is a dead handle can still be destroyed, and the call reports success.
    QVERIFY(DestroyMenu(holder));
    QVERIFY(DestroyMenu(other));
}

void ShellStandInsTest::staleHandleCalls_data()
{
    QTest::addColumn<QString>("call");
    // The name is both the row title and the value staleHandleCalls branches on. A name added here
    // without a branch there makes no call, so the count stays 0 and the comparison with 1 fails.
    for (const char *call : {"DestroyMenu", "IsMenu", "InsertMenuW", "InsertMenuW as popup",
                             "GetMenuItemCount", "GetMenuItemID", "GetSubMenu", "GetMenuStringW"})
        QTest::newRow(call) << QString(call);
}

void ShellStandInsTest::staleHandleCalls()
{
    QFETCH(QString, call);

    HMENU menu = CreatePopupMenu();
    HMENU popup = CreatePopupMenu();
    // The popup gets a real item so that an answer taken from its old content would show: a count
    // of 1 instead of -1, or id 1 instead of noItem.
    QVERIFY(insertText(popup, 0, 1, u"x"));
    QVERIFY(InsertMenuW(menu, 0, MF_BYPOSITION | MF_POPUP, reinterpret_cast<UINT_PTR>(popup), u"P"));
    HMENU live = CreatePopupMenu();
    QVERIFY(DestroyMenu(menu));
    // Destroying the tree is not itself a stale call, neither on the menu nor on the popup it
    // takes along. Starting from 0 ties the 1 below to the single call made in the loop.
    QCOMPARE(menuStaleCallCount(menu), 0);
    QCOMPARE(menuStaleCallCount(popup), 0);

    // Each call fails as on a stale handle and is counted, once, in the node it was made on.
    for (HMENU stale : {menu, popup}) {
        // The mark z shows whether a failed GetMenuStringW wrote to the buffer; it must not, not
        // even a zero.
        WCHAR text[8] = {u'z', 0};
        if (call == "DestroyMenu")
            QCOMPARE(DestroyMenu(stale), 0);
        else if (call == "IsMenu")
            QCOMPARE(IsMenu(stale), 0);
        else if (call == "InsertMenuW")
            QCOMPARE(InsertMenuW(stale, 0, MF_BYPOSITION, 5, u"y"), 0);
        else if (call == "InsertMenuW as popup")
            QCOMPARE(InsertMenuW(live, 0, MF_BYPOSITION | MF_POPUP, reinterpret_cast<UINT_PTR>(stale), u"y"),
                     0);
        else if (call == "GetMenuItemCount")
            QCOMPARE(GetMenuItemCount(stale), -1);
        else if (call == "GetMenuItemID")
            QCOMPARE(GetMenuItemID(stale, 0), noItem);
        else if (call == "GetSubMenu")
            QCOMPARE(GetSubMenu(stale, 0), nullptr);
        else if (call == "GetMenuStringW")
            QCOMPARE(GetMenuStringW(stale, 0, text, 8, MF_BYPOSITION), 0);
        QCOMPARE(text[0], u'z');
        QCOMPARE(menuStaleCallCount(stale), 1);
    }
    // In the "InsertMenuW as popup" row the call goes to live but hands over a dead popup. The
    // count belongs to the dead handle, and live stays empty.
    QCOMPARE(menuStaleCallCount(live), 0);
    QCOMPARE(GetMenuItemCount(live), 0);
    QVERIFY(DestroyMenu(live));
}

void ShellStandInsTest::menuStringLengths_data()
{
    // clang-format off
    QTest::addColumn<int>("cchMax");
    QTest::addColumn<bool>("nullBuffer");
    QTest::addColumn<int>("answer");
    // "#" stands for a buffer that was not touched.
    QTest::addColumn<QString>("copied");

    QTest::newRow("length") << 0 << true << 6 << "";
    QTest::newRow("room for all") << 64 << false << 6 << "Extrac";
    QTest::newRow("exactly enough") << 7 << false << 6 << "Extrac";
    // cchMax includes the zero: 6 units hold 5 characters and the zero, and the answer is the 5
    // copied, not the full length of 6.
    QTest::newRow("one short") << 6 << false << 5 << "Extra";
    QTest::newRow("room for the zero only") << 1 << false << 0 << "";
    // A real buffer with no room answers 0, while a null buffer with the same cchMax answers the
    // full length.
    QTest::newRow("no room") << 0 << false << 0 << "#";
    // clang-format on
}

void ShellStandInsTest::menuStringLengths()
{
    QFETCH(int, cchMax);
    QFETCH(bool, nullBuffer);
    QFETCH(int, answer);
    QFETCH(QString, copied);

    HMENU menu = CreatePopupMenu();
    // The id 42 differs from the position 0, so the lookups by id below cannot succeed by being
    // taken as positions.
    QVERIFY(insertText(menu, 0, 42, u"Extrac"));
    WCHAR buffer[64];
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    QCOMPARE(GetMenuStringW(menu, 0, nullBuffer ? nullptr : buffer, cchMax, MF_BYPOSITION), answer);
    // An untouched buffer has no zero for fromUtf16 to stop at, so in the "#" case only its first
    // unit is read.
    if (!nullBuffer)
        QCOMPARE(copied == "#" ? QString(QChar(buffer[0])) : QString::fromUtf16(buffer), copied);
    // By id the same item answers alike; an unknown id or position answers 0.
    QCOMPARE(GetMenuStringW(menu, 42, nullptr, 0, 0), 6);
    QCOMPARE(GetMenuStringW(menu, 43, nullptr, 0, 0), 0);
    QCOMPARE(GetMenuStringW(menu, 1, nullptr, 0, MF_BYPOSITION), 0);
    QVERIFY(DestroyMenu(menu));
}

void ShellStandInsTest::dropListRoundTrip_data()
{
    QTest::addColumn<QStringList>("paths");

    // Even an empty list is a real block: the head and one closing zero, 22 bytes.
    QTest::newRow("none") << QStringList{};
    QTest::newRow("one") << QStringList{"/tmp/a.zip"};
    QTest::newRow("several, in order") << QStringList{"/z", "/a", "/m/n o"};
    QTest::newRow("awkward names") << QStringList{QString::fromUtf8("/tmp/\"q\" r\nАрхив.7z"), "-c=ur"};
    QTest::newRow("a long path") << QStringList{"/" + QString(4000, QLatin1Char('x')), "/short"};
    // This character takes two UTF-16 units, and lengths count units as QString::size does: 5 + 2
    // + 3 = 10.
    QTest::newRow("beyond the basic plane") << QStringList{QString::fromUtf8("/tmp/\xF0\x9F\x93\xA6.qz")};
}

void ShellStandInsTest::dropListRoundTrip()
{
    QFETCH(QStringList, paths);

    HGLOBAL drop = makeDropList(paths);
    QVERIFY(drop);
    // The index 0xFFFFFFFF asks for the number of names instead of a name.
    QCOMPARE(DragQueryFileW(drop, 0xFFFFFFFFu, nullptr, 0), UINT(paths.size()));
    QStringList read;
    for (UINT i = 0; i < UINT(paths.size()); ++i) {
        // With a null buffer the answer is the length without the zero, so the buffer needs one
        // unit more.
        const UINT length = DragQueryFileW(drop, i, nullptr, 0);
        QCOMPARE(length, UINT(paths.at(int(i)).size()));
        // Filled with marks because a zeroed buffer would hide a missing closing zero.
        std::vector<WCHAR> buffer(length + 1, u'#');
        QCOMPARE(DragQueryFileW(drop, i, buffer.data(), length + 1), length);
        read << QString::fromUtf16(buffer.data(), int(length));
        QCOMPARE(buffer[length], u'\0');
    }
    QCOMPARE(read, paths);
    QCOMPARE(DragQueryFileW(drop, UINT(paths.size()), nullptr, 0), 0u);

    // The layout the shell gives: a 20-byte head with wide names, each name ended by a zero, then one
    // more zero.
    auto *bytes = static_cast<const unsigned char *>(GlobalLock(drop));
    DROPFILES head;
    std::memcpy(&head, bytes, sizeof head);
    QCOMPARE(head.pFiles, 20u);
    QCOMPARE(head.fWide, 1);
    QString names;
    for (const QString &path : paths)
        names += path + QChar(0);
    names += QChar(0);
    // For the single path /tmp/a.zip that is 10 characters and two zeros, 12 units, so 20 + 24 =
    // 44 bytes.
    QCOMPARE(GlobalSize(drop), std::size_t(20 + names.size() * 2));
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(bytes + 20), names.size() * 2),
             QByteArray(reinterpret_cast<const char *>(names.utf16()), names.size() * 2));
    GlobalUnlock(drop);
    // Back at 0 only if makeDropList and every DragQueryFileW call above gave back the locks they
    // took.
    QCOMPARE(globalLockCount(drop), 0);
    GlobalFree(drop);
}

void ShellStandInsTest::dropListCopyIsCut_data()
{
    // clang-format off
    QTest::addColumn<UINT>("cch");
    QTest::addColumn<UINT>("answer");
    QTest::addColumn<QString>("copied");

    QTest::newRow("room for all") << 20u << 6u << "/a/b.c";
    QTest::newRow("exactly enough") << 7u << 6u << "/a/b.c";
    QTest::newRow("one short") << 6u << 5u << "/a/b.";
    QTest::newRow("room for the zero only") << 1u << 0u << "";
    QTest::newRow("no room") << 0u << 0u << "#";
    // clang-format on
}

void ShellStandInsTest::dropListCopyIsCut()
{
    QFETCH(UINT, cch);
    QFETCH(UINT, answer);
    QFETCH(QString, copied);

    HGLOBAL drop = makeDropList({"/a/b.c"});
    // As large as the biggest cch in the table; the check one past the zero reads index 7 at most.
    WCHAR buffer[20];
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    QCOMPARE(DragQueryFileW(drop, 0, buffer, cch), answer);
    QCOMPARE(copied == "#" ? QString(QChar(buffer[0])) : QString::fromUtf16(buffer), copied);
    // Nothing is written past the zero.
    if (cch > 0)
        QCOMPARE(buffer[answer + 1], u'#');
    GlobalFree(drop);
}

void ShellStandInsTest::dropListOutOfBlock()
{
    // A head that points outside its block, 8-bit names and a list without its closing zeros are read
    // no further than the block.
    HGLOBAL outside = GlobalAlloc(sizeof(DROPFILES) + 4);
    // The wide flag is set, so the offset 4096 in a block of 24 bytes is the one thing wrong with
    // this head.
    const DROPFILES far{4096, {0, 0}, 0, 1};
    std::memcpy(GlobalLock(outside), &far, sizeof far);
    GlobalUnlock(outside);
    QCOMPARE(DragQueryFileW(outside, 0xFFFFFFFFu, nullptr, 0), 0u);
    GlobalFree(outside);

    HGLOBAL narrow = makeDropList({"/a"});
    auto *head = static_cast<DROPFILES *>(GlobalLock(narrow));
    // The list itself stays as makeDropList wrote it; clearing the flag alone must make it count
    // as empty.
    head->fWide = 0;
    GlobalUnlock(narrow);
    QCOMPARE(DragQueryFileW(narrow, 0xFFFFFFFFu, nullptr, 0), 0u);
    GlobalFree(narrow);

    // Exactly room for the head and three characters, so the name runs to the end of the block
    // with no zero after it. Such an unfinished name is not counted.
    HGLOBAL open = GlobalAlloc(sizeof(DROPFILES) + 3 * sizeof(WCHAR));
    auto *bytes = static_cast<unsigned char *>(GlobalLock(open));
    const DROPFILES wide{sizeof(DROPFILES), {0, 0}, 0, 1};
    std::memcpy(bytes, &wide, sizeof wide);
    const char16_t name[3] = {u'/', u'a', u'b'};
    std::memcpy(bytes + sizeof wide, name, sizeof name);
    GlobalUnlock(open);
    QCOMPARE(DragQueryFileW(open, 0xFFFFFFFFu, nullptr, 0), 0u);
    GlobalFree(open);

    QCOMPARE(DragQueryFileW(nullptr, 0xFFFFFFFFu, nullptr, 0), 0u);
}

void ShellStandInsTest::lockCounts()
{
    HGLOBAL memory = GlobalAlloc(8);
    QVERIFY(memory);
    QCOMPARE(GlobalSize(memory), std::size_t(8));
    QCOMPARE(globalLockCount(memory), 0);
    void *first = GlobalLock(memory);
    QVERIFY(first);
    QCOMPARE(QByteArray(static_cast<const char *>(first), 8), QByteArray(8, '\0'));
    QCOMPARE(GlobalLock(memory), first);
    QCOMPARE(globalLockCount(memory), 2);
    // GlobalUnlock answers 1 while locks remain and 0 once the last is given back: the count goes
    // from 2 to 1 to 0.
    QCOMPARE(GlobalUnlock(memory), 1);
    QCOMPARE(GlobalUnlock(memory), 0);
    QCOMPARE(globalLockCount(memory), 0);
    // An unlock too many changes nothing.
    QCOMPARE(GlobalUnlock(memory), 0);
    QCOMPARE(globalLockCount(memory), 0);

    // Reading a drop list takes a lock and gives it back.
    HGLOBAL drop = makeDropList({"/x"});
    // Holding a lock of its own lets the test see both mistakes: a count of 2 would mean the
    // reader kept its lock, 0 that it gave back one too many.
    GlobalLock(drop);
    QCOMPARE(DragQueryFileW(drop, 0, nullptr, 0), 2u);
    QCOMPARE(globalLockCount(drop), 1);
    GlobalUnlock(drop);

    QCOMPARE(GlobalLock(nullptr), nullptr);
    QCOMPARE(GlobalUnlock(nullptr), 0);
    QCOMPARE(globalLockCount(nullptr), 0);
    QCOMPARE(GlobalSize(nullptr), std::size_t(0));
    QCOMPARE(GlobalFree(memory), nullptr);
    QCOMPARE(GlobalFree(drop), nullptr);
}

namespace {

// Counts its references; the medium names it to be released instead of its memory.
struct CountedOwner final : IUnknown
{
    // The first reference belongs to the test that creates the object.
    std::uint32_t references = 1;
    HRESULT QueryInterface(const GUID &, void **object) noexcept override
    {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    std::uint32_t AddRef() noexcept override { return ++references; }
    // Reaching zero deletes nothing, so the object can live on the stack and its count can be read
    // after the release.
    std::uint32_t Release() noexcept override { return --references; }
};

} // namespace

void ShellStandInsTest::releaseMedium()
{
    CountedOwner owner;
    HGLOBAL kept = makeDropList({"/k"});
    STGMEDIUM medium{TYMED_HGLOBAL, {kept}, &owner};
    // The reference the medium holds: the count is 2 here, and ReleaseStgMedium must bring it back
    // to 1.
    owner.AddRef();
    ReleaseStgMedium(&medium);
    QCOMPARE(owner.references, 1u);
    QCOMPARE(medium.tymed, TYMED_NULL);
    QCOMPARE(medium.hGlobal, nullptr);
    QCOMPARE(medium.pUnkForRelease, nullptr);
    // The owner's memory is still there.
    QCOMPARE(DragQueryFileW(kept, 0, nullptr, 0), 2u);
    // With an owner set, ReleaseStgMedium leaves the block alone, so the test has to free it.
    GlobalFree(kept);

    // Without an owner the memory itself is freed (a leak checker would see it otherwise).
    STGMEDIUM owned{TYMED_HGLOBAL, {makeDropList({"/f"})}, nullptr};
    ReleaseStgMedium(&owned);
    QCOMPARE(owned.hGlobal, nullptr);
    ReleaseStgMedium(nullptr);
}

void ShellStandInsTest::debugLines()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath("stderr.txt");
    // Keeps the real stderr so that it can be put back after the capture.
    const int saved = ::dup(STDERR_FILENO);
    const int file = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Checked before stderr is redirected, so a failure here leaves it as it was.
    QVERIFY(saved >= 0 && file >= 0);
    ::dup2(file, STDERR_FILENO);
    // No QVERIFY or QCOMPARE belongs between here and the restore: a failing one returns at once
    // and would leave stderr pointing at the file.
    OutputDebugStringW(u"Tomlivar::first");
    OutputDebugStringW(u"Извлечь в \"a b\"");
    OutputDebugStringW(u"");
    // A null string writes nothing, while the empty one before it still writes its line end. That
    // is why the expected text ends in two line ends, not three.
    OutputDebugStringW(nullptr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    ::close(file);

    QFile written(path);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), QString::fromUtf8("Tomlivar::first\nИзвлечь в \"a b\"\n\n").toUtf8());
}

// Runs the tests without creating an application object. The moc file is included below because a
// class with Q_OBJECT is defined in this source file.
QTEST_APPLESS_MAIN(ShellStandInsTest)
#include "tst_shellstandins.moc"
