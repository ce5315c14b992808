#include "taskfile.h"

#include "archiveformats.h"

#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

#include <limits>

namespace {

int pathsModeOf(const QString &text)
{
    if (text == QLatin1String("full"))
        return CompressParams::FullPaths;
    if (text == QLatin1String("absolute"))
        return CompressParams::AbsolutePaths;
    return CompressParams::RelativePaths;
}

// Format ids of the task-file names; any other text is zip.
int formatIdOf(const QString &text)
{
    static const struct
    {
        const char *name;
        int id;
    } formats[] = {{"7z", sevenZipFormatId},      {"qz", qzFormatId},         {"zip", zipFormatId},
                   {"tar", tarFormatId},          {"wim", wimFormatId},       {"tar_xz", tarXzFormatId},
                   {"tar_bzip2", tarBz2FormatId}, {"tar_gzip", tarGzFormatId}};
    for (const auto &format : formats) {
        if (text == QLatin1String(format.name))
            return format.id;
    }
    return zipFormatId;
}

} // namespace

qint64 taskVolumeSize(const QString &text)
{
    bool ok = false;
    const qint64 mebibytes = text.toLongLong(&ok);
    constexpr qint64 mebibyte = 1048576;
    // The division keeps the product below from overflowing: 8796093022207 is the largest value
    // accepted, and one more gives -1. A text of "5" gives 5242880.
    if (!ok || mebibytes <= 0 || mebibytes > std::numeric_limits<qint64>::max() / mebibyte)
        return -1;
    return mebibytes * mebibyte;
}

QStringList readTaskFileList(QXmlStreamReader &reader, const QString &base)
{
    QStringList paths;
    while (reader.readNextStartElement()) {
        // A prefix match, so "file", "file0" and "file12" all count; the paths keep the document's
        // order.
        if (reader.name().startsWith(QLatin1String("file"))) {
            // An entry cut off by an error, or holding an element, names no file.
            const QString text = reader.readElementText();
            if (reader.hasError())
                break;
            paths.append(base + QLatin1Char('/') + text);
        } else {
            reader.skipCurrentElement();
        }
    }
    return paths;
}

TaskFile readTaskFile(const QString &path)
{
    TaskFile task;
    QString password;
    int pathsMode = CompressParams::RelativePaths;
    bool hasFormat = false;
    int formatId = sevenZipFormatId;
    qint64 volumeSize = -1;
    QString target;

    const QString base = QFileInfo(path).path();
    QFile file(path);
    if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        QXmlStreamReader reader(&file);
        if (reader.readNextStartElement() && reader.name() == QLatin1String("Main")) {
            // Stops at the end of the root or at the first error; what came before counts.
            while (reader.readNextStartElement()) {
                const QStringRef name = reader.name();
                if (name == QLatin1String("operation")) {
                    const QString text = reader.readElementText();
                    task.kind = text == QLatin1String("Compress") ? TaskFile::Kind::Compress
                                                                  : TaskFile::Kind::Extract;
                } else if (name == QLatin1String("password")) {
                    password = reader.readElementText();
                } else if (name == QLatin1String("pathsMode")) {
                    pathsMode = pathsModeOf(reader.readElementText());
                } else if (name == QLatin1String("format")) {
                    formatId = formatIdOf(reader.readElementText());
                    hasFormat = true;
                } else if (name == QLatin1String("volume")) {
                    volumeSize = taskVolumeSize(reader.readElementText());
                } else if (name == QLatin1String("target")) {
                    // A target that holds an element is broken: reading it ends in an error.
                    const QString text = reader.readElementText();
                    if (!reader.hasError())
                        target = text;
                } else if (name == QLatin1String("files")) {
                    task.files = readTaskFileList(reader, base);
                } else {
                    reader.skipCurrentElement();
                }
                if (reader.hasError())
                    break;
            }
        }
    }

    if (task.kind == TaskFile::Kind::Compress) {
        CompressParams &job = task.compress;
        // A task without format makes the record's own default, 7z.
        job.formatIndex = hasFormat ? formatId : int(sevenZipFormatId);
        // The method the compress dialog would select first: the record's LZMA makes zip entries that
        // many extractors cannot read. The level stays the record's.
        job.methodIndex = firstOfferedMethod(job.formatIndex, job.methodIndex);
        job.sources = task.files;
        if (!task.files.isEmpty())
            job.baseFolder = basePathForMode(QFileInfo(task.files.first()).absolutePath(), pathsMode);
        job.archivePath = base + QLatin1Char('/') + target;
        job.volumeSize = volumeSize;
        job.password = password;
    } else {
        ExtractParams &job = task.extract;
        job.destination = base + QLatin1Char('/') + target;
        job.archivePath = task.files.value(0);
        job.password = password;
    }
    return task;
}
