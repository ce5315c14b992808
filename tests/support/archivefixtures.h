#pragma once

#include "archiveprogressdlg.h"
#include "compressparams.h"
#include "filearchive.h"
#include "modalanswerer.h"
#include "programrun.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>

// Archives for the tests of the archive panels, made at test time by the outside tools (the 7z
// command, Python's zipfile) and by the program's own "qz" writer, and read back by the same tools.
// Header-only: the tests that include it link the program's dialogs.
namespace archivefixtures {

// 7z a in folder, of names (everything by default); extra switches such as "-mhe=on" come first.
inline bool sevenZip(const QString &archive, const QString &folder, const QStringList &extra = {},
                     const QStringList &names = {QStringLiteral(".")})
{
    QDir().mkpath(QFileInfo(archive).absolutePath());
    return programrun::runTool(
               QStringLiteral("7z"),
               QStringList{QStringLiteral("a"), QStringLiteral("-bso0"), QStringLiteral("-bsp0")} + extra +
                   QStringList{archive} + names,
               folder) == 0;
}

// One entry of a zip written by Python's zipfile (which writes no folder entries): attributes are
// the external attributes and system the create_system byte (0 for the attributes of the other
// system, whose bit 2 hides an entry).
struct ZipEntry
{
    QString name;
    QByteArray data;
    quint32 attributes = 0;
    int system = 3;
};

inline bool pythonZip(const QString &archive, const QList<ZipEntry> &entries)
{
    QJsonArray list;
    for (const ZipEntry &entry : entries) {
        list.append(QJsonObject{{QStringLiteral("name"), entry.name},
                                {QStringLiteral("data"), QString::fromLatin1(entry.data.toBase64())},
                                {QStringLiteral("attributes"), qint64(entry.attributes)},
                                {QStringLiteral("system"), entry.system}});
    }
    static const char *const script = "import base64, json, sys, zipfile\n"
                                      "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                                      "    for e in json.loads(sys.argv[2]):\n"
                                      "        i = zipfile.ZipInfo(e['name'], (2024, 5, 6, 7, 8, 10))\n"
                                      "        i.external_attr = e['attributes']\n"
                                      "        i.create_system = e['system']\n"
                                      "        z.writestr(i, base64.b64decode(e['data']))\n";
    QDir().mkpath(QFileInfo(archive).absolutePath());
    return programrun::runTool(QStringLiteral("python3"),
                               {QStringLiteral("-c"), QLatin1String(script), archive,
                                QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact))}) == 0;
}

// Counts the archive progress dialogs that are shown while it lives, however short their job: each
// job runs in a dialog of its own.
class JobCounter : public QObject
{
public:
    JobCounter() { qApp->installEventFilter(this); }
    ~JobCounter() override { qApp->removeEventFilter(this); }
    int count() const { return shown; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType() &&
            qstrcmp(watched->metaObject()->className(), "ArchiveProgressDlg") == 0)
            ++shown;
        return QObject::eventFilter(watched, event);
    }

private:
    int shown = 0;
};

using programrun::listedBy7z;

// The bytes 7z extracts for one entry.
inline QByteArray bytesBy7z(const QString &archive, const QString &entry, const QString &password = QString())
{
    QStringList arguments{QStringLiteral("e"), QStringLiteral("-so")};
    if (!password.isEmpty())
        arguments << QStringLiteral("-p") + password;
    QProcess process;
    process.start(QStringLiteral("7z"), arguments << archive << entry);
    process.waitForFinished(60000);
    return process.readAllStandardOutput();
}

// A new copy of a file at to, replacing what is there; to, or "" when the copy failed.
inline QString freshCopy(const QString &from, const QString &to)
{
    QDir().mkpath(QFileInfo(to).absolutePath());
    QFile::remove(to);
    return QFile::copy(from, to) ? to : QString();
}

inline QByteArray fileHash(const QString &path)
{
    return QCryptographicHash::hash(programrun::readFile(path), QCryptographicHash::Sha1);
}

// A new "qz" archive of sources, stored relative to baseFolder, written by the program's own
// writer in a format 7 job; false when the job failed.
inline bool qzArchive(const QString &archive, const QStringList &sources, const QString &baseFolder)
{
    CompressParams job;
    job.archivePath = archive;
    job.sources = sources;
    job.baseFolder = baseFolder;
    job.formatIndex = 7;
    QDir().mkpath(QFileInfo(archive).absolutePath());
    ModalAnswerer answerer;
    answerer.ignore(QStringLiteral("ArchiveProgressDlg"));
    ArchiveProgressDlg progress;
    progress.setRunModal(true);
    progress.startCompress(job);
    return !progress.hasFailed() && answerer.failures().isEmpty();
}

// The paths the program's own reader lists ("qz" and every other format), in listing order.
inline QStringList listedByProgram(const QString &archive)
{
    FileArchive reader(nullptr);
    QStringList paths;
    if (!reader.openArchive(archive))
        return paths;
    for (const ArchiveItemInfo &item : reader.itemList())
        paths << item.path;
    return paths;
}

} // namespace archivefixtures
