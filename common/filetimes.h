#pragma once

#include "comtypes.h"

#include <QDateTime>
#include <QString>
#include <QtGlobal>

// Conversions between the time forms of the program: file times (100-nanosecond ticks since
// 1601-01-01 UTC, as the codec library keeps them), 32-bit time values (seconds since 1970, as the
// "qz" handle keeps them, read unsigned) and Qt date-times (local time).

// The file time of 1970-01-01 00:00 UTC.
constexpr quint64 fileTimeOfUnixEpoch = 116444736000000000ULL;

// To whole seconds (the fraction is dropped), in local time.
QDateTime fileTimeToDateTime(quint64 fileTime);
// The 32 bits as an unsigned count of seconds, which reaches 2106.
QDateTime timeTToDateTime(quint32 timeValue);
// To the millisecond.
quint64 dateTimeToFileTime(const QDateTime &dateTime);
// out becomes a VT_FILETIME value; whatever it held is overwritten, not freed.
void dateTimeToPropVariant(const QDateTime &dateTime, PROPVARIANT &out);

// Birth, last access and last modification times of path, for every pointer that is not null. A file
// system that keeps no birth time gives the modification time instead.
void getFileTimes(const QString &path, quint64 *creation, quint64 *access, quint64 *modification);
// Sets the access and modification times of path itself (a link is not followed); the creation time
// cannot be set here and is ignored. Works on folders too; a failure changes nothing and is not
// reported. The time values are read unsigned.
void setFileTimes(const QString &path, quint32 creation, quint32 access, quint32 modification);
// The same to whole seconds; an invalid date-time leaves that time as it was.
void setFileTimes(const QString &path, const QDateTime &creation, const QDateTime &access,
                  const QDateTime &modification);
// The form for archive entries: each value is a VT_FILETIME (UTC, with the nanoseconds below 100 in
// wReserved2 when its precision field wReserved1 says 1 ns), or any other type to leave that time
// unchanged. No local-time conversion is involved.
void setFileTimes(const QString &path, const PROPVARIANT &creation, const PROPVARIANT &access,
                  const PROPVARIANT &modification);
