#include "clock.h"

#include <QDateTime>

namespace {

std::function<qint64()> &replacedClock()
{
    static std::function<qint64()> clock;
    return clock;
}

} // namespace

qint64 clockMs()
{
    if (const std::function<qint64()> &clock = replacedClock())
        return clock();
    return QDateTime::currentMSecsSinceEpoch();
}

void setClockMs(std::function<qint64()> clock)
{
    replacedClock() = std::move(clock);
}
