#pragma once

#include "archiveiteminfo.h"
#include "codecinterfaces.h"
#include "compressparams.h"
#include "comref.h"
#include "extractparams.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <functional>

class FileArchive;

// Drives the binding's objects the way the listing, extraction and update jobs will: opens an
// archive through InStream and CArchiveOpenCallback, lists it, extracts through ExtractCallback
// (folder modes and times afterwards, then the pending closes) and writes archives through
// ArchiveUpdateCallback and OutStream. Runs in the thread that calls it, which is normally the
// owner's worker thread.
class CodecDriver
{
public:
    explicit CodecDriver(FileArchive *owner);
    ~CodecDriver();

    // The handler of the given class byte (the format table's, or another such as the Split one).
    HRESULT open(const QString &archivePath, std::uint8_t handler, bool volumes = true);
    // The handler of a row of the format table.
    HRESULT openFormat(const QString &archivePath, int formatId, bool volumes = true);
    void close();
    IInArchive *handler() const { return archive.get(); }

    const QList<ArchiveItemInfo> &items() const { return itemList; }
    // Paths of the listed items, in index order.
    QStringList itemPaths() const;

    // The extraction: ExtractCallback with params, then its folder step and the pending closes.
    HRESULT extract(const ExtractParams &params, bool testMode = false);
    // What SetOperationResult answered the library for each item of the last extraction.
    QList<HRESULT> lastOperationAnswers() const { return operationAnswers; }
    // The last extraction's destination after its root rule.
    QString lastDestination() const { return destination; }

    // Writes a new archive of the format row from params (files filled by the caller), or, with
    // existing items, an update of the open archive. volumeSize as the job gives it.
    // Properties are handed over as VT_UI4 (unsigned numbers), VT_BOOL or strings.
    HRESULT update(const CompressParams &params, const QList<ArchiveItemInfo> &existing, std::uint8_t handler,
                   const QString &outputPath, qint64 volumeSize = -1,
                   const QList<QPair<QString, QVariant>> &properties = {},
                   const std::function<void()> &beforeUpdateItems = {});
    // The files the last update's output stream created or truncated.
    QStringList lastWrittenFiles() const { return writtenFiles; }

private:
    FileArchive *owner;
    ComRef<IInArchive> archive;
    QString archivePath;
    QList<ArchiveItemInfo> itemList;
    QString destination;
    QStringList writtenFiles;
    QList<HRESULT> operationAnswers;
};
