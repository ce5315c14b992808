/*
 * Converts between 1601-based ticks, Unix seconds, Qt date-times and PROPVARIANT values, and reads
 * and writes the times of files. Reading goes through QFileInfo and dateTimeToFileTime. The
 * setFileTimes overloads build an access and modification pair, in that order, and hand it to
 * applyTimes, which makes the system call. A time to be left alone travels in that pair as
 * UTIME_OMIT.
 */
#include "filetimes.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <time.h>
#include <sys/stat.h>

namespace {

constexpr qint64 ticksPerSecond = 10000000;
constexpr qint64 ticksPerMillisecond = 10000;
constexpr qint64 secondsFrom1601To1970 = qint64(fileTimeOfUnixEpoch / ticksPerSecond);

void applyTimes(const QString &path, const timespec (&times)[2])
{
    // An embedded NUL would end the path early at the C call, which would then change another
    // file's times.
    if (path.isEmpty() || path.contains(QChar(0)))
        return;
    ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW);
}

timespec secondsOrOmit(const QDateTime &dateTime)
{
    timespec time{};
    if (dateTime.isValid())
        time.tv_sec = time_t(dateTime.toSecsSinceEpoch());
    else
        time.tv_nsec = UTIME_OMIT;
    return time;
}

// The library's precision field for a time kept to the nanosecond.
constexpr std::uint16_t precisionNanoseconds = 25;

timespec fileTimeOrOmit(const PROPVARIANT &value)
{
    timespec time{};
    if (value.vt != VT_FILETIME) {
        time.tv_nsec = UTIME_OMIT;
        return time;
    }
    const quint64 ticks = (quint64(value.filetime.dwHighDateTime) << 32) | value.filetime.dwLowDateTime;
    // The unsigned division comes before the signed subtraction, so a time before 1970 gives
    // negative seconds with a nanosecond part that still counts forward: one tick before the epoch
    // becomes -1 s and 999999900 ns.
    const qint64 seconds = qint64(ticks / ticksPerSecond) - secondsFrom1601To1970;
    long nanoseconds = long(ticks % ticksPerSecond) * 100;
    // Adds the part below one tick: 15 ticks and 7 give 1507 ns. The limit keeps the sum at most
    // 999999999, within the range utimensat accepts.
    if (value.wReserved1 == precisionNanoseconds && value.wReserved2 < 100)
        nanoseconds += value.wReserved2;
    time.tv_sec = time_t(seconds);
    time.tv_nsec = nanoseconds;
    return time;
}

} // namespace

QDateTime fileTimeToDateTime(quint64 fileTime)
{
    const qint64 seconds = qint64(fileTime / ticksPerSecond) - secondsFrom1601To1970;
    // The local wall time as an offset from UTC: Qt's own local-time conversion looks at the zone
    // file on every call, which costs more than the rest of a long listing.
    const time_t value = time_t(seconds);
    tm local{};
    // Fails when the year does not fit in tm; the time is then given in UTC.
    if (!::localtime_r(&value, &local))
        return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
    return QDateTime::fromMSecsSinceEpoch(seconds * 1000, Qt::OffsetFromUTC, int(local.tm_gmtoff));
}

QDateTime timeTToDateTime(quint32 timeValue)
{
    return QDateTime::fromSecsSinceEpoch(qint64(timeValue));
}

quint64 dateTimeToFileTime(const QDateTime &dateTime)
{
    // One millisecond after the epoch gives (1 + 11644473600000) * 10000 = 116444736000010000.
    return quint64((dateTime.toMSecsSinceEpoch() + secondsFrom1601To1970 * 1000) * ticksPerMillisecond);
}

void dateTimeToPropVariant(const QDateTime &dateTime, PROPVARIANT &out)
{
    const quint64 fileTime = dateTimeToFileTime(dateTime);
    out.vt = VT_FILETIME;
    // Leftover reserved fields could be read as a precision and extra nanoseconds, as
    // fileTimeOrOmit does.
    out.wReserved1 = out.wReserved2 = out.wReserved3 = 0;
    out.filetime.dwLowDateTime = std::uint32_t(fileTime);
    out.filetime.dwHighDateTime = std::uint32_t(fileTime >> 32);
}

void getFileTimes(const QString &path, quint64 *creation, quint64 *access, quint64 *modification)
{
    const QFileInfo info(path);
    const QDateTime modified = info.lastModified();
    if (creation) {
        const QDateTime born = info.birthTime();
        *creation = dateTimeToFileTime(born.isValid() ? born : modified);
    }
    if (access)
        *access = dateTimeToFileTime(info.lastRead());
    if (modification)
        *modification = dateTimeToFileTime(modified);
}

void setFileTimes(const QString &path, quint32 creation, quint32 access, quint32 modification)
{
    Q_UNUSED(creation)
    timespec times[2] = {};
    // Zero is a real time here, 1970, and not a mark to leave the time alone.
    times[0].tv_sec = time_t(access);
    times[1].tv_sec = time_t(modification);
    applyTimes(path, times);
}

void setFileTimes(const QString &path, const QDateTime &creation, const QDateTime &access,
                  const QDateTime &modification)
{
    Q_UNUSED(creation)
    const timespec times[2] = {secondsOrOmit(access), secondsOrOmit(modification)};
    applyTimes(path, times);
}

void setFileTimes(const QString &path, const PROPVARIANT &creation, const PROPVARIANT &access,
                  const PROPVARIANT &modification)
{
    Q_UNUSED(creation)
    const timespec times[2] = {fileTimeOrOmit(access), fileTimeOrOmit(modification)};
    if (times[0].tv_nsec == UTIME_OMIT && times[1].tv_nsec == UTIME_OMIT)
        return;
    applyTimes(path, times);
}
