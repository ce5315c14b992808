#include "mimedata.h"

#include "clock.h"
#include "inputstate.h"

#include <QDebug>

namespace {

constexpr qint64 dropRequestWindowMs = 100;
bool internalDropActive = false;

} // namespace

QStringList MimeData::formats() const
{
    QStringList list = QMimeData::formats();
    const QString uriList = QStringLiteral("text/uri-list");
    if (!list.contains(uriList))
        list.append(uriList);
    return list;
}

QVariant MimeData::retrieveData(const QString &mimeType, QVariant::Type type) const
{
    qDebug().noquote() << QStringLiteral("mime data requested. MimeType: ") + mimeType +
                              QStringLiteral(" Type: ") + QLatin1String(QVariant::typeToName(int(type)));
    if (!isLeftButtonPressed()) {
        const qint64 sinceButtonDown = clockMs() - lastLeftButtonDownTime();
        const bool soonAfterRelease = sinceButtonDown >= 0 && sinceButtonDown < dropRequestWindowMs;
        if (internalDropActive || soonAfterRelease)
            emit const_cast<MimeData *>(this)->dataRequested(mimeType);
    }
    return QMimeData::retrieveData(mimeType, type);
}

bool isInternalDropActive()
{
    return internalDropActive;
}

void setInternalDropActive()
{
    internalDropActive = true;
}

void clearInternalDropActive()
{
    internalDropActive = false;
}
