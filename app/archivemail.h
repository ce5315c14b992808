#pragma once

#include <QString>

// Hands a file to the desktop's mail program as the attachment of a new message. False when no mail
// program can be started; the mail program's own outcome is not asked.
bool sendArchiveByMail(const QString &archivePath);
