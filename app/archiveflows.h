#pragma once

#include "compressparams.h"
#include "extractparams.h"

// The one road of every archive job that comes with dialogs: the options dialog when asked for,
// then the progress dialog, which runs the job and returns when it has closed.

// False when the options dialog was cancelled or the job failed. With sendByMail, a new archive
// that the job made goes to the mail program; when no mail program can be started, an error box says
// so (none in silent mode), the result is false and unsentArchive, when given, receives the archive.
bool compressWithDialog(CompressParams rec, bool sendByMail, bool showDialog,
                        QString *unsentArchive = nullptr);
// The format number that a job changing an existing archive is given: "qz" for an archive named so,
// otherwise 7z.
int updateFormatIndex(const QString &archivePath);
// The text that tells that an archive could not be handed to a mail program.
QString mailFailureText(const QString &archivePath);
// Writes into rec: an empty destination becomes the archive's folder, and an accepted options
// dialog replaces every field. False when that dialog was cancelled or the job failed.
bool extractWithDialog(ExtractParams &rec, bool showDialog);
