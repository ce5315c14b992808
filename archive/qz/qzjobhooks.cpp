/*
 * Default answers for a job that overrides nothing: conflicts proceed, targets are accepted and
 * progress never cancels.
 */
#include "qzjobhooks.h"

QzJobHooks::~QzJobHooks() = default;

int QzJobHooks::settleExistingTarget(QString &, const QDateTime &)
{
    return QzTargetProceed;
}

bool QzJobHooks::acceptsTarget(const QString &)
{
    return true;
}

bool QzJobHooks::extractProgress(qint64)
{
    return true;
}

bool QzJobHooks::compressProgress(qint64, const QString &, quint64)
{
    return true;
}
