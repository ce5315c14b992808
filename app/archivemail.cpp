/*
 * Finds xdg-email on the search path and starts it detached, so the caller does not wait.
 */
#include "archivemail.h"

#include <QProcess>
#include <QStandardPaths>

bool sendArchiveByMail(const QString &archivePath)
{
    const QString mailer = QStandardPaths::findExecutable(QStringLiteral("xdg-email"));
    if (mailer.isEmpty())
        return false;
    return QProcess::startDetached(mailer, {QStringLiteral("--attach"), archivePath});
}
