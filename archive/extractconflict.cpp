#include "extractconflict.h"

#include "appstate.h"
#include "archivepaths.h"
#include "comtypes.h"
#include "conflictchoices.h"
#include "elevatedfileops.h"
#include "filearchive.h"
#include "localfileops.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <sys/stat.h>

// An extraction's overwrite mode is the position of the pair that the extract dialog presets.
static_assert(int(ExtractParams::OverwriteWithConfirmation) == ConflictChoices::WithConfirmation &&
                  int(ExtractParams::OverwriteReplace) == ConflictChoices::Replace &&
                  int(ExtractParams::OverwriteSkip) == ConflictChoices::Skip &&
                  int(ExtractParams::OverwriteRenameAutomatically) == ConflictChoices::Rename &&
                  int(ExtractParams::OverwriteRenameExisting) == ConflictChoices::RenameExisting,
              "overwrite modes are positions of conflict choices");

namespace {

const QString freeNamePattern = QStringLiteral("_%1");

// The canonical path of an archive and, when it is a volume, the canonical path it has without its
// volume suffix: its sibling volumes are that base followed by another suffix.
struct ProtectedArchive
{
    QString canonical;
    QString volumeBase;
};

ProtectedArchive protectedArchive(const QString &path)
{
    ProtectedArchive result;
    if (path.isEmpty())
        return result;
    result.canonical = QFileInfo(path).canonicalFilePath();
    if (!result.canonical.isEmpty() && isVolumeSuffix(result.canonical))
        result.volumeBase = result.canonical.left(result.canonical.size() - 4);
    return result;
}

bool matches(const ProtectedArchive &archive, const QString &canonicalTarget)
{
    if (archive.canonical.isEmpty())
        return false;
    if (canonicalTarget == archive.canonical)
        return true;
    return !archive.volumeBase.isEmpty() && canonicalTarget.size() == archive.volumeBase.size() + 4 &&
           canonicalTarget.startsWith(archive.volumeBase) &&
           canonicalTarget.at(archive.volumeBase.size()) == QLatin1Char('.') &&
           isVolumeSuffix(canonicalTarget);
}

// The job's archive and the archive being read now (an inner tar, for one), with their volumes,
// must never be written over or moved aside while they are read.
bool isArchiveBeingRead(FileArchive *worker, const QString &target)
{
    const QString canonicalTarget = QFileInfo(target).canonicalFilePath();
    if (canonicalTarget.isEmpty())
        return false;
    return matches(protectedArchive(worker->extractParams().archivePath), canonicalTarget) ||
           matches(protectedArchive(worker->currentArchiveFileName()), canonicalTarget);
}

// renameExistingTarget, telling whether the existing file was moved aside.
int moveExistingAside(FileArchive *worker, const QString &target, bool &moved)
{
    moved = false;
    if (isRealFolder(target))
        return ConflictProceed;
    if (!somethingAt(target) || !ConflictChoices::renameExisting.chosen)
        return ConflictProceed;
    const QString newName = uniqueFileName(target, freeNamePattern, false);
    for (;;) {
        const bool elevated = isElevatedOperation();
        if (elevatedReplaceFile(target, newName)) {
            moved = true;
            return ConflictProceed;
        }
        if (isSkipAllChosen())
            return ConflictSkip;
        // Elevation chosen for all earns one elevated attempt; when that fails too, the user decides.
        if (isElevationChosenForAll() && !elevated) {
            setElevatedMode(true);
            continue;
        }
        worker->notifyCannotAccessFile(newName);
        if (ConflictChoices::cancel.chosen)
            return E_ABORT;
        if (ConflictChoices::skip.chosen)
            return ConflictSkip;
        if (ConflictChoices::asAdministrator.chosen)
            setElevatedMode(true);
    }
}

} // namespace

int renameExistingTarget(FileArchive *worker, const QString &target)
{
    bool moved = false;
    return moveExistingAside(worker, target, moved);
}

int resolveExtractConflict(FileArchive *worker, QString &target, const QDateTime &modifiedTime)
{
    if (!somethingAt(target))
        return ConflictProceed;
    if (worker->isWrittenFile(target))
        return ConflictProceed;
    if (isArchiveBeingRead(worker, target)) {
        if (isSkipAllChosen())
            return ConflictSkip;
        target = uniqueFileName(target, freeNamePattern, false);
        return ConflictProceed;
    }
    bool moved = false;
    const int result = moveExistingAside(worker, target, moved);
    if (result != ConflictProceed || moved)
        return result;
    if (isRenameAllChosen()) {
        target = uniqueFileName(target, freeNamePattern, false);
        return ConflictProceed;
    }
    if (isReplaceAllChosen())
        return ConflictProceed;
    if (isSkipAllChosen())
        return ConflictSkip;
    worker->notifyFileExists(target, modifiedTime);
    if (ConflictChoices::rename.chosen) {
        target = uniqueFileName(target, freeNamePattern, false);
        return ConflictProceed;
    }
    if (ConflictChoices::cancel.chosen)
        return E_ABORT;
    if (ConflictChoices::skip.chosen)
        return ConflictSkip;
    return ConflictProceed;
}
