#pragma once

#include <QByteArray>
#include <QString>

// Archives whose bytes were worked out by hand from the format's tables, for an entry time of
// 1577934246 (2020-01-02 03:04:06 UTC: DOS time 0x1883, date 0x5022).

constexpr qint64 GoldenTime = 1577934246;

inline QByteArray goldenEmpty()
{
    return QByteArray::fromHex("aa4a0506") + QByteArray(22, '\0');
}

// The folder "d/" written without password.
inline QByteArray goldenFolder()
{
    return QByteArray::fromHex("504bd3aa000000000800831822500000"
                               "00000200000000000000000000000000"
                               "00000600000064002f0000000300aa4a"
                               "01025b00000000000800831822500000"
                               "00000200000000000000000000000000"
                               "00000600000000000000000000000000"
                               "000000000000000064002f000000aa4a"
                               "05060000000001000100400000002e00"
                               "0000000000000000");
}

// The same folder written with password "abc" (keys 0x64 0x65 0x66): the two encrypted fields
// and the two enciphered data bytes change.
inline QByteArray goldenFolderAbc()
{
    QByteArray bytes = goldenFolder();
    bytes[0x04] = 0x01;
    bytes[0x34] = 0x01;
    bytes[0x2c] = 0x65;
    bytes[0x2d] = 0x64;
    return bytes;
}

// "/a.txt" holding "hello hello hello\n", written with "abc".
inline QByteArray goldenTextAbc()
{
    return QByteArray::fromHex("504bd3aa010000000800831822503b7c"
                               "8adf0b00000000000000120000000000"
                               "00000e0000002f0061002e0074007800"
                               "74000000ae2ea9acaf33ad26f43966aa"
                               "4a01025b00010000000800831822503b"
                               "7c8adf0b000000000000001200000000"
                               "0000000e000000000000000000000000"
                               "0000000000000000002f0061002e0074"
                               "00780074000000aa4a05060000000001"
                               "000100480000003f0000000000000000"
                               "00");
}

inline const char *goldenText()
{
    return "hello hello hello\n";
}
