/*
 * Checks how ComRef counts references, using stack objects whose counters the tests read directly.
 * A Counted starts with one reference, and a holder built from its address takes that one over
 * instead of adding another. The tests compare the count after a copy, move, refill or release,
 * and read destroyed to see whether the last reference went.
 */
#include "comref.h"
#include "comtypes.h"

#include <QtTest>

namespace {

// Counts its references as the codec library's objects do and records when it would be destroyed.
class Counted final : public IUnknown
{
public:
    HRESULT QueryInterface(const GUID &, void **object) noexcept override
    {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    std::uint32_t AddRef() noexcept override { return ++references; }
    std::uint32_t Release() noexcept override
    {
        // Reaching zero is only recorded and nothing is deleted, since the tests keep these
        // objects on the stack and read them afterwards.
        if (--references == 0)
            ++destroyed;
        return references;
    }

    std::uint32_t references = 1; // as returned by a factory
    int destroyed = 0;
};

} // namespace

class TestComRef : public QObject
{
    Q_OBJECT

private slots:
    void releasesOnceWhenDestroyed();
    void copiesShareAndMovesHandOver();
    void putReleasesTheOldReference();
    void detachAndShared();
};

void TestComRef::releasesOnceWhenDestroyed()
{
    Counted object;
    {
        ComRef<IUnknown> holder(&object);
        QCOMPARE(holder.get(), static_cast<IUnknown *>(&object));
        QCOMPARE(object.references, 1u);
    }
    QCOMPARE(object.references, 0u);
    QCOMPARE(object.destroyed, 1);

    ComRef<IUnknown> empty;
    QVERIFY(!empty);
    empty.reset();
}

void TestComRef::copiesShareAndMovesHandOver()
{
    Counted object;
    ComRef<IUnknown> first(&object);
    {
        ComRef<IUnknown> copy = first;
        QCOMPARE(object.references, 2u);
        ComRef<IUnknown> moved = std::move(copy);
        QCOMPARE(object.references, 2u);
        QVERIFY(!copy);
        QVERIFY(moved);
        ComRef<IUnknown> assigned;
        assigned = moved;
        QCOMPARE(object.references, 3u);
        // Self-assignment must leave the count at 3: first, moved and assigned hold one each,
        // while copy is empty.
        assigned = assigned;
        QCOMPARE(object.references, 3u);
    }
    QCOMPARE(object.references, 1u);
    QCOMPARE(object.destroyed, 0);
}

void TestComRef::putReleasesTheOldReference()
{
    Counted old, fresh;
    ComRef<IUnknown> holder(&old);
    // putVoid drops the held reference before handing out the slot, so old falls from 1 to 0 and
    // the slot reads null.
    void **place = holder.putVoid();
    QCOMPARE(old.references, 0u);
    QCOMPARE(*place, nullptr);
    // As a factory fills an out parameter.
    *place = static_cast<IUnknown *>(&fresh);
    QCOMPARE(holder.get(), static_cast<IUnknown *>(&fresh));
    holder.reset();
    QCOMPARE(fresh.references, 0u);
    QCOMPARE(fresh.destroyed, 1);
}

void TestComRef::detachAndShared()
{
    Counted object;
    // shared adds its own reference, 1 to 2; detach gives it up without releasing, so two Release
    // calls must follow.
    ComRef<IUnknown> holder = ComRef<IUnknown>::shared(&object);
    QCOMPARE(object.references, 2u);
    IUnknown *raw = holder.detach();
    QVERIFY(!holder);
    QCOMPARE(object.references, 2u);
    raw->Release();
    raw->Release();
    QCOMPARE(object.destroyed, 1);
}

QTEST_GUILESS_MAIN(TestComRef)
#include "tst_comref.moc"
