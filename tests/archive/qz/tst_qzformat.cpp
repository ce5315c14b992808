/*
 * Checks the qz format helpers as free functions with fixed inputs and expected bytes, so a change
 * in the stored form shows up as a failed comparison. The cipher is tested in two steps: the key
 * derived from a password, then its application at an offset into the data. Time tests depend on
 * the process-wide time zone, so they set it themselves, and cleanup() puts UTC back after each
 * test so that no zone leaks into the next.
 */
#include "qzformat.h"

#include <QtTest>

#include <ctime>

class TestQzFormat : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void cipherKeys_data();
    void cipherKeys();
    void cipherFollowsTheLogicalOffset();
    void dosTimes_data();
    void dosTimes();
    void summerTimeRoundTrips();
    void namesAreUtf16LittleEndian();
    void crcIsZips();
    void volumeNames();

private:
    // Changing TZ alone is not enough: tzset() makes the C library take up the new value before
    // the next conversion.
    static void setZone(const char *zone)
    {
        qputenv("TZ", zone);
        tzset();
    }
};

void TestQzFormat::cleanup()
{
    setZone("UTC");
}

void TestQzFormat::cipherKeys_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QByteArray>("key");
    // Each UTF-16 unit gets the password length added: 'x' 0x78 + 3 = 0x7B, which is '{'.
    QTest::newRow("xyz adds the length") << "xyz" << QByteArray("{|}");
    // 0xFD + 3 = 0x100 no longer fits a byte and gives 0. The explicit length 3 keeps the embedded
    // zero in the expected key.
    QTest::newRow("0xFD in three units is 0") << QString("a") + QChar(0xFD) + "b" << QByteArray("d\0e", 3);
    // The sum wraps at 16 bits: 0xFFFE + 3 = 0x10001 becomes 1, which fits a byte and is kept. The
    // literal is split because "\x01e" would read as one hex escape.
    QTest::newRow("0xFFFE in three units wraps to 1") << QString("a") + QChar(0xFFFE) + "b"
                                                      << QByteArray("d\x01"
                                                                    "e",
                                                                    3);
    QTest::newRow("Cyrillic adds nothing") << QString::fromUtf8("ключ") << QByteArray(4, '\0');
    // Both surrogates exceed a byte and give 0, yet they count towards the length, so 'x' gets 3
    // added and becomes '{'.
    QTest::newRow("a surrogate pair is two units") << QString::fromUtf8("🔑x") << QByteArray("\0\0{", 3);
    QTest::newRow("one character") << "k" << QByteArray("l");
    QTest::newRow("empty: no cipher") << QString() << QByteArray();
}

void TestQzFormat::cipherKeys()
{
    QFETCH(QString, password);
    QFETCH(QByteArray, key);
    QCOMPARE(qzCipherKey(password).toHex(), key.toHex());
}

void TestQzFormat::cipherFollowsTheLogicalOffset()
{
    const QByteArray key = qzCipherKey("xyz");
    QByteArray data(5, '\0');
    // Zero input comes out as the key bytes themselves, so the result shows which key byte each
    // offset took.
    qzApplyCipher(key, 1000, reinterpret_cast<uchar *>(data.data()), size_t(data.size()));
    // 1000 mod 3 = 1: the byte at offset 1000 takes key byte 1 ('y' + 3).
    QCOMPARE(data.toHex(), QByteArray("|}{|}").toHex());
    // Applying it again at the same offset restores the bytes.
    qzApplyCipher(key, 1000, reinterpret_cast<uchar *>(data.data()), size_t(data.size()));
    QCOMPARE(data, QByteArray(5, '\0'));
}

void TestQzFormat::dosTimes_data()
{
    QTest::addColumn<qint64>("time");
    QTest::addColumn<int>("dosTime");
    QTest::addColumn<int>("dosDate");
    QTest::addColumn<qint64>("readBack");
    // Time is 3 << 11 | 4 << 5 | 6 / 2 = 0x1883; date is (2020 - 1980) << 9 | 1 << 5 | 2 = 0x5022.
    QTest::newRow("2020-01-02 03:04:06") << qint64(1577934246) << 0x1883 << 0x5022 << qint64(1577934246);
    // Seconds are stored halved, so 7 becomes 3 and reads back as 6.
    QTest::newRow("odd second floors") << qint64(1577934247) << 0x1883 << 0x5022 << qint64(1577934246);
    // 2040-06-15 12:30:20 UTC lies past 2038.
    QTest::newRow("2040") << qint64(2223376220) << (12 * 2048 + 30 * 32 + 10) << ((60 << 9) | (6 << 5) | 15)
                          << qint64(2223376220);
    QTest::newRow("1980-01-01 is the first")
        << qint64(315532800) << 0 << ((0 << 9) | (1 << 5) | 1) << qint64(315532800);
    // 1975 and 2108 do not fit the year field.
    QTest::newRow("1975") << qint64(157766400) << 0 << 0 << qint64(-1);
    // Seven bits of year end at 1980 + 127 = 2107. A readBack of -1 tells dosTimes() to skip the
    // reverse conversion.
    QTest::newRow("2108") << qint64(4354819200) << 0 << 0 << qint64(-1);
}

void TestQzFormat::dosTimes()
{
    QFETCH(qint64, time);
    QFETCH(int, dosTime);
    QFETCH(int, dosDate);
    QFETCH(qint64, readBack);
    setZone("UTC");
    // Starting from 0xFFFF proves that out-of-range times write zeros rather than leave the
    // outputs untouched.
    quint16 t = 0xFFFF;
    quint16 d = 0xFFFF;
    qzTimeToDos(time, t, d);
    QCOMPARE(int(t), dosTime);
    QCOMPARE(int(d), dosDate);
    if (readBack >= 0)
        QCOMPARE(qzDosToTime(t, d), readBack);
}

void TestQzFormat::summerTimeRoundTrips()
{
    // DOS fields hold local time without an offset, so the way back must work out that summer time
    // applied. With the winter offset, 12:00 would come back as 11:00 UTC, an hour late.
    setZone("Europe/Berlin");
    // 2021-07-01 10:00:00 UTC is 12:00 summer time in Berlin.
    const qint64 time = 1625133600;
    quint16 t = 0;
    quint16 d = 0;
    qzTimeToDos(time, t, d);
    QCOMPARE(int(t), 12 * 2048);
    QCOMPARE(qzDosToTime(t, d), time);
}

void TestQzFormat::namesAreUtf16LittleEndian()
{
    QCOMPARE(qzEncodeName("a/b.txt").toHex(), QByteArray("61002f0062002e00740078007400"
                                                         "0000"));
    QCOMPARE(qzEncodeName(QString::fromUtf8("ключ")).toHex(), QByteArray("3a043b044e044704"
                                                                         "0000"));
    // The stored size counts the two-byte terminator, which must not appear in the decoded name.
    const QByteArray stored = qzEncodeName("d/");
    QCOMPARE(qzDecodeName(reinterpret_cast<const uchar *>(stored.constData()), size_t(stored.size())),
             QString("d/"));
    // Read within the stored length: no terminator, an odd length.
    QCOMPARE(qzDecodeName(reinterpret_cast<const uchar *>("a\0/\0x"), 5), QString("a/"));
    // A single byte holds no whole UTF-16 unit, so the name is empty.
    QCOMPARE(qzDecodeName(reinterpret_cast<const uchar *>("a"), 1), QString());
}

void TestQzFormat::crcIsZips()
{
    QCOMPARE(qzCrc32(0, "123456789", 9), 0xCBF43926u);
    // The result of one call seeds the next, so data can be summed in pieces.
    const quint32 first = qzCrc32(0, "12345", 5);
    QCOMPARE(qzCrc32(first, "6789", 4), 0xCBF43926u);
    QCOMPARE(qzCrc32(0, nullptr, 4), 0u);
}

void TestQzFormat::volumeNames()
{
    QCOMPARE(qzVolumeName("/t/x.qz", 1), QString("/t/x.qz.001"));
    QCOMPARE(qzVolumeName("/t/x.qz", 999), QString("/t/x.qz.999"));
}

QTEST_GUILESS_MAIN(TestQzFormat)
#include "tst_qzformat.moc"
