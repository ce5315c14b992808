#pragma once

#include "compressparams.h"
#include "extractparams.h"

#include <QString>
#include <QStringList>

class QXmlStreamReader;

// One job described by an XML task file: a compress or an extract record. Paths in the file are
// relative to the folder that holds it.
struct TaskFile
{
    enum class Kind
    {
        Compress,
        Extract
    };

    Kind kind = Kind::Extract;
    CompressParams compress;
    ExtractParams extract;
    // The paths of the "files" entries; a task without any has nothing to run.
    QStringList files;
};

TaskFile readTaskFile(const QString &path);
// The "file…" children of the "files" element the reader stands on, each as base + "/" + text.
QStringList readTaskFileList(QXmlStreamReader &reader, const QString &base);
// A "volume" text in mebibytes as bytes; -1 for no volumes (not a number, 0 or less, or too large).
qint64 taskVolumeSize(const QString &text);
