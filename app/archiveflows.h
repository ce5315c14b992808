#pragma once

#include "compressparams.h"
#include "extractparams.h"

// The one road of every archive job that comes with dialogs: the options dialog when asked for,
// then the progress dialog, which runs the job and returns when it has closed.

// False when the options dialog was cancelled or the job failed. With sendByMail, a new archive
// that the job made goes to the mail program.
bool compressWithDialog(CompressParams rec, bool sendByMail, bool showDialog);
// Writes into rec: an empty destination becomes the archive's folder, and an accepted options
// dialog replaces every field. False when that dialog was cancelled or the job failed.
bool extractWithDialog(ExtractParams &rec, bool showDialog);
