/*
 * Turns a compress job into form fields and back again. setParams takes the job, proposes an
 * archive path if it has none and lists the formats that suit its sources; each change of format
 * refills the dependent lists and proposes the archive name anew. The lists for format, level,
 * method and update mode carry the job's numbers as item data, so rows can be left out without
 * shifting the meaning of the rest. The user's choices enter the job only in on_pbOk_pressed,
 * which accepts, or warns and stays open when the volume text is no valid size.
 */
#include "compressdialog.h"

#include "archiveformats.h"
#include "archivepaths.h"
#include "choosers.h"
#include "knownfolders.h"
#include "ui_compressdialog.h"
#include "widgetutils.h"

#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QRegularExpression>

#include <limits>

namespace {

// flag selects the entry in a format's levels table, and value is the number that ends up in the
// job. text is only marked for translation here and translated when the list is filled.
struct LevelItem
{
    ArchiveFormat::Level flag;
    const char *text;
    int value;
};

// Kept in ascending order, because fillFormatOptions preselects the middle row: with all six
// offered, 6 / 2 = 3 is Normal.
const LevelItem levelItems[] = {
    {ArchiveFormat::Store, QT_TRANSLATE_NOOP("CompressDialog", "Store"), 0},
    {ArchiveFormat::Fastest, QT_TRANSLATE_NOOP("CompressDialog", "Fastest"), 1},
    {ArchiveFormat::Fast, QT_TRANSLATE_NOOP("CompressDialog", "Fast"), 3},
    {ArchiveFormat::Normal, QT_TRANSLATE_NOOP("CompressDialog", "Normal"), 5},
    {ArchiveFormat::Maximum, QT_TRANSLATE_NOOP("CompressDialog", "Maximum"), 7},
    {ArchiveFormat::Ultra, QT_TRANSLATE_NOOP("CompressDialog", "Ultra"), 9},
};

// parseVolumeSize reads the number and the unit and ignores the rest: "4480M - DVD" is 4480 *
// 1048576 = 4697620480 bytes.
const char *const volumePresets[] = {"10M",         "100M",           "1000M",
                                     "650M - CD",   "700M - CD",      "4092M - FAT",
                                     "4480M - DVD", "8128M - DVD DL", "23040M - BD"};

// The rows that the codec library cannot write: both RAR layouts.
bool isOfferedRow(const ArchiveFormat &format)
{
    return format.id >= 0 && format.id < int(archiveTypeNames.size());
}

// A profile folder shown under its localised name. Only the last component is replaced: the same
// word elsewhere in the path names another folder.
QString withKnownFolderName(const QString &path)
{
    const QString shown = localizedFolderName(path);
    if (shown.isEmpty())
        return path;
    // Without a slash the index is -1, left(0) is empty and the shown name stands alone.
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    return path.left(slash + 1) + shown;
}

QString nativeNormalized(const QString &path)
{
    return nativePathCopy(path);
}

} // namespace

CompressDialog::CompressDialog(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::CompressDialog>())
{
    ui->setupUi(this);
    setAppWindowIcon(this);
    setChooserButtonPadding(ui->pbOpenDialog);
    // The format list may still be empty here; selectedFormat then falls back to a row of the
    // table, and the empty job path leaves the archive name blank.
    fillFormatOptions();
    ui->cbChangeType->setCurrentIndex(0);
    for (const char *preset : volumePresets)
        ui->cbVolumeSize->addItem(QLatin1String(preset));
    // The first item added to an empty combo box becomes current, so the selection and its text
    // are taken back: an empty field means no volumes.
    ui->cbVolumeSize->setCurrentIndex(-1);
    ui->cbVolumeSize->clearEditText();
    ui->cbPathType->setCurrentIndex(0);
    // Brings the layout up to date, so that the size frozen next is that of the filled form.
    layout()->activate();
    setFixedSize(sizeHint());
}

CompressDialog::~CompressDialog() = default;

void CompressDialog::setParams(const CompressParams &params)
{
    job = params;
    ui->cbArchiveName->clear();
    const QString first = job.sources.value(0);
    if (job.archivePath.isEmpty()) {
        // One source lends its own path. Several take the name of their common folder:
        // /data/photos/a and /data/photos/b give /data/photos/photos. The extension follows in
        // updateArchiveName.
        if (job.sources.size() == 1) {
            job.archivePath = first;
        } else {
            const QFileInfo parent(QFileInfo(first).path());
            job.archivePath = parent.filePath() + QLatin1Char('/') + parent.fileName();
        }
    }
    ui->cbArchiveName->addItem(nativeNormalized(withKnownFolderName(job.archivePath)));

    // Formats that hold a single file are offered only for exactly one source that is a file, not
    // a folder.
    const bool oneFile = job.sources.size() == 1 && QFileInfo(first).isFile();
    ui->cbFormat->clear();
    if (isCodecLibraryAvailable()) {
        for (const ArchiveFormat &format : archiveFormats) {
            if (!isOfferedRow(format) || (format.singleFile && !oneFile))
                continue;
            ui->cbFormat->addItem(archiveTypeNames[std::size_t(format.id)], format.id);
        }
    } else {
        ui->cbFormat->addItem(archiveTypeNames[qzFormatId], qzFormatId);
    }
    ui->cbFormat->setCurrentIndex(0);
    // setCurrentIndex emits nothing when the index is already 0, so the dependent lists are filled
    // by an explicit call.
    fillFormatOptions();
}

CompressParams CompressDialog::params() const
{
    return job;
}

// The format's id doubles as its row in archiveFormats; an id outside the table falls back to row
// 0.
const ArchiveFormat &CompressDialog::selectedFormat() const
{
    const int id = comboCurrentData(ui->cbFormat).toInt();
    return archiveFormats[std::size_t(id >= 0 && id < int(archiveFormats.size()) ? id : 0)];
}

void CompressDialog::on_cbFormat_currentIndexChanged(int)
{
    fillFormatOptions();
}

// Rebuilds each list that depends on the format, so an earlier choice of level, method, update
// mode or path type is lost when the format changes.
void CompressDialog::fillFormatOptions()
{
    ui->cbCompressLevel->clear();
    ui->cbChangeType->clear();
    ui->cbPathType->clear();
    const ArchiveFormat &format = selectedFormat();

    ui->cbChangeType->addItem(tr("Add and replace"), 0);
    ui->cbPathType->addItem(tr("Relative paths"));
    if (format.id == qzFormatId) {
        // The own format writes no volumes.
        ui->cbVolumeSize->setCurrentIndex(-1);
        ui->cbVolumeSize->clearEditText();
    } else {
        ui->cbChangeType->addItem(tr("Update and add"), 1);
        ui->cbChangeType->addItem(tr("Refresh"), 2);
        ui->cbChangeType->addItem(tr("Synchronize"), 3);
        ui->cbPathType->addItem(tr("Full paths"));
        ui->cbPathType->addItem(tr("Absolute paths"));
    }

    for (const LevelItem &level : levelItems) {
        if (format.levels[level.flag])
            ui->cbCompressLevel->addItem(tr(level.text), level.value);
    }
    // Three levels give row 1, six give row 3.
    if (ui->cbCompressLevel->count() > 0)
        ui->cbCompressLevel->setCurrentIndex(ui->cbCompressLevel->count() / 2);

    ui->cbCompressMethod->clear();
    // The item data is the method's index into compressionMethodNames.
    for (const MethodChoice &method : methodChoices) {
        if (format.methods[method.method])
            ui->cbCompressMethod->addItem(QLatin1String(method.text), int(method.method));
    }
    if (ui->cbCompressMethod->count() > 0)
        ui->cbCompressMethod->setCurrentIndex(0);

    // The check box must be switched before updatePasswordLine, which reads its enabled state.
    ui->cbPassword->setEnabled(format.encryption);
    updatePasswordLine();
    updateArchiveName(format);
}

// A password line that a format cannot use stays disabled; the check box keeps its state, so that
// switching back to such a format restores it.
void CompressDialog::updatePasswordLine()
{
    ui->lePassword->setEnabled(ui->cbPassword->isEnabled() && ui->cbPassword->isChecked());
}

// Starts from the job's path each time, not from the field, so switching formats does not pile up
// extensions, but a name typed by hand is replaced. A folder keeps its full name, since a dot in
// it starts no extension: folder "v1.2" becomes "v1.2.zip", file "a.txt" becomes "a.zip".
void CompressDialog::updateArchiveName(const ArchiveFormat &format)
{
    if (job.archivePath.isEmpty()) {
        ui->cbArchiveName->setCurrentText(QString());
        return;
    }
    QString name = withKnownFolderName(job.archivePath);
    if (QFileInfo(job.sources.value(0)).isDir())
        name += QLatin1Char('.') + format.extension;
    else
        name = pathWithoutExtension(name, true) + QLatin1Char('.') + format.extension;
    name = uniqueFileName(name, QStringLiteral("_%1"), true);
    ui->cbArchiveName->setCurrentText(nativeNormalized(name));
}

void CompressDialog::on_cbPassword_toggled(bool checked)
{
    updatePasswordLine();
    if (checked)
        ui->lePassword->setFocus();
}

void CompressDialog::on_pbOpenDialog_pressed()
{
    const QStringList chosen =
        chooseArchiveFile(this, tr("Add to archive"), ui->cbArchiveName->currentText());
    if (!chosen.isEmpty())
        ui->cbArchiveName->setCurrentText(QDir::toNativeSeparators(chosen.first()));
}

void CompressDialog::on_pbCancel_pressed()
{
    reject();
}

// Takes the first number followed by a unit, wherever it stands: "650M - CD" gives 650 << 20 =
// 681574400. A bare "1000" has no unit and gives -1.
qint64 CompressDialog::parseVolumeSize(const QString &text)
{
    // A number glued to a point or comma is a fraction ("1.5g"), not a whole count of units.
    static const QRegularExpression pattern(QStringLiteral("(?<![0-9.,])([0-9]+)\\s*([kmg])"));
    const QRegularExpressionMatch match = pattern.match(text.toLower());
    if (!match.hasMatch())
        return -1;
    bool ok = false;
    // A count above 4294967295 fails here. The largest one that passes, shifted by 30 bits, stays
    // below 2^62, so the 64-bit size cannot overflow.
    const quint32 count = match.captured(1).toUInt(&ok);
    if (!ok)
        return -1;
    const QString unit = match.captured(2);
    const int shift = unit == QLatin1String("k") ? 10 : unit == QLatin1String("m") ? 20 : 30;
    const qint64 size = qint64(count) << shift;
    // The smallest non-zero size is 1k = 1024 bytes, so in practice this turns away a count of
    // zero.
    return size >= 1000 ? size : -1;
}

void CompressDialog::on_pbOk_pressed()
{
    job.archivePath = ui->cbArchiveName->currentText();
    job.level = comboCurrentData(ui->cbCompressLevel).toInt();
    job.formatIndex = comboCurrentData(ui->cbFormat).toInt();
    job.methodIndex = comboCurrentData(ui->cbCompressMethod).toInt();
    job.updateMode = comboCurrentData(ui->cbChangeType).toInt();

    const ArchiveFormat &format = archiveFormats[std::size_t(job.formatIndex)];
    // The whole suffix: "mytar" must not pass as ending in "tar", or the archive could not be
    // recognised again.
    if (!job.archivePath.endsWith(QLatin1Char('.') + format.extension)) {
        // A name typed with a final dot gets no second one: "backup." becomes "backup.zip".
        if (!job.archivePath.endsWith(QLatin1Char('.')))
            job.archivePath += QLatin1Char('.');
        job.archivePath += format.extension;
    }

    // A format without encryption would ignore the password and the archive would look protected.
    const QString typed = ui->lePassword->text();
    job.password = ui->cbPassword->isChecked() && format.encryption && !typed.isEmpty() ? typed : QString();

    // This list is read by its row, not by item data: 0 relative, 1 full, 2 absolute.
    job.baseFolder = basePathForMode(job.baseFolder, ui->cbPathType->currentIndex());

    const QString volumeText = ui->cbVolumeSize->currentText();
    if (volumeText.isEmpty()) {
        job.volumeSize = -1;
    } else {
        const qint64 size = parseVolumeSize(volumeText);
        // Returning without accept() keeps the dialog open, so the text can be corrected.
        if (size < 0) {
            QMessageBox::warning(this, tr("Error"), tr("Invalid volume size"), QMessageBox::Ok);
            return;
        }
        job.volumeSize = size;
    }
    accept();
}
