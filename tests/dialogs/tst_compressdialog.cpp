/*
 * Drives a CompressDialog through its named child widgets and checks what it offers, what it
 * proposes as the archive name and what params() returns after OK or a refusal. Each test builds a
 * CompressParams job, hands it over with setParams(), then picks a format before it edits other
 * fields, because a format change rewrites some of them. Where the dialog runs modally, the steps
 * are queued in a ModalAnswerer before exec(), which blocks until they close the window. Expected
 * values depend on isCodecLibraryAvailable(): without the library qz is the sole format. The tests
 * share the files made once in a temporary folder.
 */
#include "archiveformats.h"
#include "archivepaths.h"
#include "choosers.h"
#include "compressdialog.h"
#include "modalanswerer.h"
#include "networkpaths.h"
#include "translation.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

// Runs twice: from the test folder with the codec library beside the program, and from the one
// without it.
namespace {

// The items keep their list order, so a comparison with the result checks the order of the entries
// as well as their texts.
QStringList texts(const QComboBox *combo)
{
    QStringList list;
    for (int i = 0; i < combo->count(); ++i)
        list << combo->itemText(i);
    return list;
}

// Searches the whole widget tree by object name and gives null when no combo box has that name.
// Callers use the result at once, so a renamed widget crashes the test instead of failing a
// comparison.
QComboBox *box(QWidget *dialog, const char *name)
{
    return dialog->findChild<QComboBox *>(QLatin1String(name));
}

// findText() matches the whole text, so "tar" does not pick "tar.xz". A format that is not offered
// gives -1, which clears the selection; callers therefore skip such formats when the codec library
// is absent.
void selectFormat(QWidget *dialog, const QString &format)
{
    QComboBox *formats = box(dialog, "cbFormat");
    formats->setCurrentIndex(formats->findText(format));
}

} // namespace

class CompressDialogTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void offeredFormats_data();
    void offeredFormats();
    void formatOptions_data();
    void formatOptions();
    void names();
    void editedNameReplaced();
    void ok_data();
    void ok();
    void passwordLine();
    void chooser();
    void reject_data();
    void reject();
    void knownFolderName();

private:
    CompressParams oneFileJob() const;
    // Deleted with its contents when the test object goes, so the tests need not remove the files
    // made in initTestCase().
    QTemporaryDir folder;
    QString file;
    QString file2;
    // Its name holds a dot on purpose of the check in names(): for a folder, ".2020" must not be
    // cut off as if it were an extension.
    QString subfolder;
};

// Runs once before the other slots. The sources must really exist, since the dialog is given plain
// paths and the expected results differ between a file and a folder.
void CompressDialogTest::initTestCase()
{
    QVERIFY(folder.isValid());
    file = folder.filePath(QStringLiteral("report.docx"));
    file2 = folder.filePath(QStringLiteral("notes.txt"));
    subfolder = folder.filePath(QStringLiteral("photos.2020"));
    for (const QString &path : {file, file2}) {
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write("data");
    }
    QVERIFY(QDir().mkdir(subfolder));
    // Written to the log so that a reader can tell which of the two runs it belongs to.
    qInfo("codec library present: %d", int(isCodecLibraryAvailable()));
}

// Runs after each test function and each data row, also after a failed one. The chooser is set
// through a free function and outlives the dialog, and its lambda may refer to locals that are
// gone. A leftover report.7z would turn the next default name into report_1.7z.
void CompressDialogTest::cleanup()
{
    setArchiveFileChooser({});
    QFile::remove(folder.filePath(QStringLiteral("report.7z")));
}

// The fields not set here keep the defaults of CompressParams, so a test that needs a password or
// a volume size sets it on the returned copy.
CompressParams CompressDialogTest::oneFileJob() const
{
    CompressParams job;
    job.sources = QStringList{file};
    job.baseFolder = folder.path();
    return job;
}

void CompressDialogTest::offeredFormats_data()
{
    QTest::addColumn<QString>("sources");
    QTest::addColumn<QStringList>("withLibrary");

    // bzip2, gzip and xz compress a single stream and have no list of members, so they appear for
    // one file and drop out for a folder or for two files: 11 formats become 8.
    QTest::newRow("one file") << "file" << QStringList{"7z",  "bzip2", "gzip",   "tar",     "wim",   "xz",
                                                       "zip", "qz",    "tar.xz", "tar.bz2", "tar.gz"};
    const QStringList many{"7z", "tar", "wim", "zip", "qz", "tar.xz", "tar.bz2", "tar.gz"};
    QTest::newRow("one folder") << "folder" << many;
    QTest::newRow("two files") << "two" << many;
}

void CompressDialogTest::offeredFormats()
{
    QFETCH(QString, sources);
    QFETCH(QStringList, withLibrary);
    CompressParams job;
    // Any tag other than "file" and "folder" stands for the two files, so a new kind of row needs
    // its own branch here.
    job.sources = sources == QLatin1String("file")     ? QStringList{file}
                  : sources == QLatin1String("folder") ? QStringList{subfolder}
                                                       : QStringList{file, file2};
    CompressDialog dialog;
    dialog.setParams(job);
    QComboBox *formats = box(&dialog, "cbFormat");
    // Without the library the row's list is not used: all three kinds of source must then offer qz
    // alone.
    const QStringList expected = isCodecLibraryAvailable() ? withLibrary : QStringList{"qz"};
    QCOMPARE(texts(formats), expected);
    QCOMPARE(formats->currentIndex(), 0);
    // The item data is an index into archiveTypeNames, not the row in the combo box. The loop
    // follows each index back to its name, so a list that leaves out formats still has to carry
    // the right data.
    for (int i = 0; i < formats->count(); ++i)
        QCOMPARE(archiveTypeNames[std::size_t(formats->itemData(i).toInt())], formats->itemText(i));
}

// One row per format. updateModes and pathModes are the numbers of entries expected in
// cbChangeType and cbPathType; level is the entry that must be selected once the format is chosen.
void CompressDialogTest::formatOptions_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QStringList>("levels");
    QTest::addColumn<QString>("level");
    QTest::addColumn<QStringList>("methods");
    QTest::addColumn<int>("updateModes");
    QTest::addColumn<int>("pathModes");
    QTest::addColumn<bool>("password");

    const QStringList all{"Store", "Fastest", "Fast", "Normal", "Maximum", "Ultra"};
    const QStringList noStore{"Fastest", "Fast", "Normal", "Maximum", "Ultra"};
    const QStringList normal{"Normal"};
    QTest::newRow("7z") << "7z" << all << "Normal" << QStringList{"LZMA2", "LZMA", "PPMd", "BZip2"} << 4 << 3
                        << true;
    QTest::newRow("bzip2") << "bzip2" << noStore << "Normal" << QStringList{"BZip2"} << 4 << 3 << false;
    // gzip differs from its neighbours twice: its list has no "Fast", and it starts at "Maximum"
    // instead of "Normal".
    QTest::newRow("gzip") << "gzip" << QStringList{"Fastest", "Normal", "Maximum", "Ultra"} << "Maximum"
                          << QStringList{"Deflate"} << 4 << 3 << false;
    // An empty method list is a case of its own: formatOptions() then expects the current index
    // -1, as an empty combo box has nothing to select.
    QTest::newRow("tar") << "tar" << QStringList{"Store"} << "Store" << QStringList{} << 4 << 3 << false;
    QTest::newRow("wim") << "wim" << QStringList{"Store"} << "Store" << QStringList{} << 4 << 3 << false;
    QTest::newRow("xz") << "xz" << noStore << "Normal" << QStringList{"LZMA2"} << 4 << 3 << false;
    QTest::newRow("zip") << "zip" << all << "Normal"
                         << QStringList{"Deflate", "Deflate64", "LZMA", "PPMd", "BZip2"} << 4 << 3 << true;
    // qz is the one row with a single update mode and a single path mode, and the one that can run
    // without the codec library.
    QTest::newRow("qz") << "qz" << normal << "Normal" << QStringList{"LZMA"} << 1 << 1 << true;
    QTest::newRow("tar.xz") << "tar.xz" << normal << "Normal" << QStringList{"LZMA"} << 4 << 3 << false;
    QTest::newRow("tar.bz2") << "tar.bz2" << normal << "Normal" << QStringList{"LZMA"} << 4 << 3 << false;
    QTest::newRow("tar.gz") << "tar.gz" << normal << "Normal" << QStringList{"LZMA"} << 4 << 3 << false;
}

void CompressDialogTest::formatOptions()
{
    QFETCH(QString, format);
    QFETCH(QStringList, levels);
    QFETCH(QString, level);
    QFETCH(QStringList, methods);
    QFETCH(int, updateModes);
    QFETCH(int, pathModes);
    QFETCH(bool, password);
    if (!isCodecLibraryAvailable() && format != QLatin1String("qz"))
        QSKIP("offered only with the codec library");

    CompressDialog dialog;
    // A volume text typed before the job and its format are loaded.
    box(&dialog, "cbVolumeSize")->setCurrentText(QStringLiteral("10M"));
    // setParams() fills the format list, so it has to come before selectFormat(), which looks the
    // format up in that list.
    dialog.setParams(oneFileJob());
    selectFormat(&dialog, format);
    QCOMPARE(box(&dialog, "cbFormat")->currentText(), format);
    QCOMPARE(texts(box(&dialog, "cbCompressLevel")), levels);
    QCOMPARE(box(&dialog, "cbCompressLevel")->currentText(), level);
    QCOMPARE(texts(box(&dialog, "cbCompressMethod")), methods);
    QCOMPARE(box(&dialog, "cbCompressMethod")->currentIndex(), methods.isEmpty() ? -1 : 0);
    QCOMPARE(box(&dialog, "cbChangeType")->count(), updateModes);
    QCOMPARE(box(&dialog, "cbPathType")->count(), pathModes);
    QCOMPARE(dialog.findChild<QCheckBox *>(QStringLiteral("cbPassword"))->isEnabled(), password);
    // The typed volume size must survive both setParams() and the change of format; qz is the
    // exception and leaves the field empty.
    QCOMPARE(box(&dialog, "cbVolumeSize")->currentText(),
             format == QLatin1String("qz") ? QString() : QStringLiteral("10M"));
    // The same number of preset sizes is expected for each format, qz included, and the typed
    // "10M" must not have been added to the list.
    QCOMPARE(box(&dialog, "cbVolumeSize")->count(), 9);
}

// Each block makes a new dialog, so each name is worked out afresh from the sources and from what
// is on disk at that moment.
void CompressDialogTest::names()
{
    const QString first = isCodecLibraryAvailable() ? QStringLiteral("7z") : QStringLiteral("qz");
    {
        CompressDialog dialog;
        dialog.setParams(oneFileJob());
        QCOMPARE(box(&dialog, "cbArchiveName")->currentText(), folder.filePath("report." + first));
    }
    // An empty file is enough to occupy the default name. The next dialog must step aside to
    // "report_1" and keep the extension, for example report_1.7z.
    QFile taken(folder.filePath("report." + first));
    QVERIFY(taken.open(QIODevice::WriteOnly));
    taken.close();
    {
        CompressDialog dialog;
        dialog.setParams(oneFileJob());
        QCOMPARE(box(&dialog, "cbArchiveName")->currentText(), folder.filePath("report_1." + first));
    }
    // Frees the default name again; tests that run later expect plain "report" with no number.
    QFile::remove(taken.fileName());
    {
        CompressParams job;
        job.sources = QStringList{subfolder};
        CompressDialog dialog;
        dialog.setParams(job);
        // The archive lies beside the folder, not inside it, and the full folder name is kept:
        // photos.2020 gives photos.2020.7z.
        QCOMPARE(box(&dialog, "cbArchiveName")->currentText(), subfolder + "." + first);
    }
    {
        // Two sources: the archive is named after their folder.
        CompressParams job;
        job.sources = QStringList{file, file2};
        CompressDialog dialog;
        dialog.setParams(job);
        const QString folderName = QFileInfo(folder.path()).fileName();
        QCOMPARE(box(&dialog, "cbArchiveName")->currentText(), folder.filePath(folderName + "." + first));
    }
}

// A change of format builds the name anew from the sources and drops even a path typed by the
// user. The dialog starts on 7z, so choosing zip is a real change; choosing the current entry
// again would send no change signal.
void CompressDialogTest::editedNameReplaced()
{
    if (!isCodecLibraryAvailable())
        QSKIP("needs two formats");
    CompressDialog dialog;
    dialog.setParams(oneFileJob());
    box(&dialog, "cbArchiveName")->setCurrentText(QStringLiteral("/somewhere/else.7z"));
    selectFormat(&dialog, QStringLiteral("zip"));
    QCOMPARE(box(&dialog, "cbArchiveName")->currentText(), folder.filePath(QStringLiteral("report.zip")));
}

// name, format and volume are what gets entered; the rest is what must come out. A volumeSize of
// -1 means that the archive is not split.
void CompressDialogTest::ok_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("volume");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("archive");
    QTest::addColumn<qint64>("volumeSize");

    // Being a qint64, it makes the products below 64-bit: 23040 * MiB is 24159191040, which does
    // not fit in an int.
    const qint64 MiB = 1 << 20;
    QTest::newRow("backup") << "backup"
                            << "7z"
                            << "" << true << "backup.7z" << qint64(-1);
    // A trailing dot counts as the start of the extension, so the result is backup.7z and not
    // backup..7z.
    QTest::newRow("backup.") << "backup."
                             << "7z"
                             << "" << true << "backup.7z" << qint64(-1);
    // Another format's extension is treated as part of the name and stays in front of the new one.
    QTest::newRow("backup.zip as 7z") << "backup.zip"
                                      << "7z"
                                      << "" << true << "backup.zip.7z" << qint64(-1);
    // The name ends in the letters "tar" but has no dot before them, so the extension must still
    // be added. A bare suffix test without the dot would leave "mytar" as it is.
    QTest::newRow("mytar") << "mytar"
                           << "tar"
                           << "" << true << "mytar.tar" << qint64(-1);
    // Half of a double extension does not count: x.tar becomes x.tar.tar.gz, while x.tar.gz in the
    // next row stays unchanged.
    QTest::newRow("x.tar as tar.gz") << "x.tar"
                                     << "tar.gz"
                                     << "" << true << "x.tar.tar.gz" << qint64(-1);
    QTest::newRow("x.tar.gz") << "x.tar.gz"
                              << "tar.gz"
                              << "" << true << "x.tar.gz" << qint64(-1);
    QTest::newRow("own format") << "mine"
                                << "qz"
                                << "" << true << "mine.qz" << qint64(-1);

    QTest::newRow("10M") << "v"
                         << "7z"
                         << "10M" << true << "v.7z" << 10 * MiB;
    // Text after the unit is ignored. The rows that follow allow a space before the unit, either
    // letter case, a trailing "b" and words in front of the number.
    QTest::newRow("23040M - BD") << "v"
                                 << "7z"
                                 << "23040M - BD" << true << "v.7z" << 23040 * MiB;
    QTest::newRow("5 m") << "v"
                         << "7z"
                         << "5 m" << true << "v.7z" << 5 * MiB;
    QTest::newRow("5mb") << "v"
                         << "7z"
                         << "5mb" << true << "v.7z" << 5 * MiB;
    QTest::newRow("abc 5m") << "v"
                            << "7z"
                            << "abc 5m" << true << "v.7z" << 5 * MiB;
    QTest::newRow("1k") << "v"
                        << "7z"
                        << "1k" << true << "v.7z" << qint64(1024);
    QTest::newRow("2G") << "v"
                        << "zip"
                        << "2G" << true << "v.zip" << 2048 * MiB;
    // In turn: a number without a unit, a unit without a number, zero, a number beyond 32 bits,
    // and a fraction. These rows leave archive and volumeSize as fillers, because ok() returns
    // before it reads them.
    for (const char *bad : {"1000", "k", "0k", "99999999999m", "1.5g"})
        QTest::newRow(bad) << "v"
                           << "7z" << bad << false << "" << qint64(-1);
}

void CompressDialogTest::ok()
{
    QFETCH(QString, name);
    QFETCH(QString, format);
    QFETCH(QString, volume);
    QFETCH(bool, accepted);
    QFETCH(QString, archive);
    QFETCH(qint64, volumeSize);
    if (!isCodecLibraryAvailable() && format != QLatin1String("qz"))
        QSKIP("offered only with the codec library");

    CompressDialog dialog;
    dialog.setParams(oneFileJob());
    ModalAnswerer answerer;
    answerer.expect(QStringLiteral("CompressDialog"), [&](QWidget *modal) {
        // The order matters: the format goes first because changing it replaces the archive name
        // and can clear the volume size. Entered earlier, both would be lost before OK is clicked.
        selectFormat(modal, format);
        box(modal, "cbArchiveName")->setCurrentText(folder.filePath(name));
        box(modal, "cbVolumeSize")->setCurrentText(volume);
        ModalAnswerer::click(QStringLiteral("pbOk"))(modal);
    });
    // A bad size takes three steps: OK in the dialog, OK in the warning, then Cancel in the dialog
    // that is still open. Without the last step exec() would not return.
    if (!accepted) {
        answerer.expect(QStringLiteral("QMessageBox"), ModalAnswerer::clickText(QStringLiteral("OK")));
        // Still open after the warning.
        answerer.expect(QStringLiteral("CompressDialog"), ModalAnswerer::click(QStringLiteral("pbCancel")));
    }
    const int result = dialog.exec();
    QVERIFY(answerer.waitForSteps());
    QVERIFY2(answerer.failures().isEmpty(), qPrintable(answerer.failures().join('\n')));
    QCOMPARE(result, accepted ? int(QDialog::Accepted) : int(QDialog::Rejected));
    if (!accepted) {
        // Entry 0 is the dialog itself and entry 1 the message box. value() gives an empty record
        // if no second window came, so the comparison fails instead of reading past the end.
        const ModalAnswerer::Seen warning = answerer.seen().value(1);
        QCOMPARE(warning.title + "|" + warning.text, QStringLiteral("Error|Invalid volume size"));
        return;
    }
    const CompressParams params = dialog.params();
    QCOMPARE(params.archivePath, folder.filePath(archive));
    QCOMPARE(params.volumeSize, volumeSize);
    // formatIndex must equal the data stored with the chosen item, not its row, since the rows
    // shift with the kind of source.
    QCOMPARE(params.formatIndex, box(&dialog, "cbFormat")->currentData().toInt());
    QCOMPARE(params.sources, QStringList{file});
}

void CompressDialogTest::passwordLine()
{
    // check and typed are the input, password is what params() must return. pathMode is the row to
    // choose in cbPathType, and tag is shown if the base folder comes out wrong.
    struct Row
    {
        const char *tag;
        const char *format;
        bool check;
        const char *typed;
        int pathMode;
        const char *password;
    };
    const Row rows[] = {
        {"checked", "7z", true, "pw", 0, "pw"},
        {"unchecked", "7z", false, "pw", 1, ""},
        {"checked, empty", "zip", true, "", 2, ""},
        {"checked, then a format without encryption", "tar", true, "pw", 0, ""},
        {"own format", "qz", true, "pw", 0, "pw"},
    };
    for (const Row &row : rows) {
        // QSKIP would leave the whole function at the first 7z row, and the qz row would not run;
        // continue passes over the one row.
        if (!isCodecLibraryAvailable() && QLatin1String(row.format) != QLatin1String("qz"))
            continue;
        CompressDialog dialog;
        dialog.setParams(oneFileJob());
        auto *check = dialog.findChild<QCheckBox *>(QStringLiteral("cbPassword"));
        auto *line = dialog.findChild<QLineEdit *>(QStringLiteral("lePassword"));
        QCOMPARE(line->echoMode(), QLineEdit::Password);
        QVERIFY(!line->isEnabled());
        // Start from a format that encrypts, so that the check box is usable before the row's own
        // format is chosen. Without the library the dialog is already on qz, which encrypts too.
        if (isCodecLibraryAvailable())
            selectFormat(&dialog, QStringLiteral("7z"));
        check->setChecked(row.check);
        QCOMPARE(line->isEnabled(), row.check);
        line->setText(QLatin1String(row.typed));
        selectFormat(&dialog, QLatin1String(row.format));
        // The line is usable only where the format encrypts and the box is checked.
        QCOMPARE(line->isEnabled(), check->isEnabled() && row.check);
        // The guard keeps the index inside the list, as qz has a single path mode; an index out of
        // range would not select an entry.
        box(&dialog, "cbPathType")
            ->setCurrentIndex(row.pathMode < box(&dialog, "cbPathType")->count() ? row.pathMode : 0);

        ModalAnswerer answerer;
        answerer.expect(QStringLiteral("CompressDialog"), ModalAnswerer::click(QStringLiteral("pbOk")));
        QCOMPARE(dialog.exec(), int(QDialog::Accepted));
        QCOMPARE(dialog.params().password, QString::fromLatin1(row.password));
        // Path mode 0 gives the sources' folder, 1 the root of its drive and 2 an empty base. The
        // row "unchecked" thus expects driveRootOf(), and "checked, empty" expects no base folder.
        const QString base = row.pathMode == 0   ? folder.path()
                             : row.pathMode == 1 ? driveRootOf(folder.path())
                                                 : QString();
        QVERIFY2(dialog.params().baseFolder == base, row.tag);

        // The dialog object and its widgets outlive exec(), so the format can still be changed.
        // tar disables the password box without unchecking it, and 7z must bring both the check
        // and the line back.
        if (QLatin1String(row.format) == QLatin1String("tar")) {
            // Back to an encrypting format, the check is still there.
            selectFormat(&dialog, QStringLiteral("7z"));
            QVERIFY(check->isChecked());
            QVERIFY(line->isEnabled());
        }
    }
}

void CompressDialogTest::chooser()
{
    QString askedTitle, askedStart;
    // The replacement records what it was asked and returns two paths, of which the dialog must
    // take the first. click() runs the handler before it returns, so the recorded values can be
    // compared right after it.
    setArchiveFileChooser([&](QWidget *, const QString &title, const QString &start) {
        askedTitle = title;
        askedStart = start;
        return QStringList{QStringLiteral("/chosen/one.7z"), QStringLiteral("/chosen/two.7z")};
    });
    CompressDialog dialog;
    dialog.setParams(oneFileJob());
    const QString shown = box(&dialog, "cbArchiveName")->currentText();
    dialog.findChild<QPushButton *>(QStringLiteral("pbOpenDialog"))->click();
    QCOMPARE(askedTitle, QStringLiteral("Add to archive"));
    QCOMPARE(askedStart, shown);
    QCOMPARE(box(&dialog, "cbArchiveName")->currentText(), QStringLiteral("/chosen/one.7z"));

    // An empty list means that the user cancelled; the name chosen before must stay.
    setArchiveFileChooser([](QWidget *, const QString &, const QString &) { return QStringList{}; });
    dialog.findChild<QPushButton *>(QStringLiteral("pbOpenDialog"))->click();
    QCOMPARE(box(&dialog, "cbArchiveName")->currentText(), QStringLiteral("/chosen/one.7z"));
}

void CompressDialogTest::reject_data()
{
    // 0, 1 and 2 are the codes that reject() turns into the Cancel button, the Escape key and
    // closing the window.
    QTest::addColumn<int>("how");
    QTest::newRow("Cancel") << 0;
    QTest::newRow("Escape") << 1;
    QTest::newRow("close button") << 2;
}

void CompressDialogTest::reject()
{
    QFETCH(int, how);
    CompressParams job = oneFileJob();
    job.password = QStringLiteral("before");
    job.volumeSize = 12345;
    CompressDialog dialog;
    dialog.setParams(job);
    ModalAnswerer answerer;
    // Name and volume are edited before the dialog is refused, so the checks below show that
    // params() still holds the values from setParams() and not what is in the fields.
    answerer.expect(QStringLiteral("CompressDialog"), [how](QWidget *modal) {
        box(modal, "cbArchiveName")->setCurrentText(QStringLiteral("/elsewhere/x"));
        box(modal, "cbVolumeSize")->setCurrentText(QStringLiteral("10M"));
        if (how == 0)
            ModalAnswerer::click(QStringLiteral("pbCancel"))(modal);
        else if (how == 1)
            ModalAnswerer::key(Qt::Key_Escape)(modal);
        else
            ModalAnswerer::closeWindow()(modal);
    });
    QCOMPARE(dialog.exec(), int(QDialog::Rejected));
    const CompressParams after = dialog.params();
    QCOMPARE(after.password, QStringLiteral("before"));
    QCOMPARE(after.volumeSize, qint64(12345));
    QCOMPARE(after.sources, job.sources);
    QCOMPARE(after.formatIndex, job.formatIndex);
}

// On a Russian system a profile folder shows under its Russian name; only the last component is
// replaced, although the same word begins the profile's own name.
void CompressDialogTest::knownFolderName()
{
    if (QLocale::system().language() != QLocale::Russian)
        QSKIP("runs in the Russian registration");
    const QString profile = folder.filePath(QStringLiteral("Users/Musician"));
    const QString music = profile + QStringLiteral("/Music");
    QVERIFY(QDir().mkpath(music));
    // HOME is changed for the whole process. It is put back before the comparisons, because a
    // failing QCOMPARE returns at once and would leave the later code with the wrong home.
    const QByteArray home = qgetenv("HOME");
    qputenv("HOME", profile.toUtf8());
    loadTranslation(96);
    CompressParams job;
    job.sources = QStringList{music};
    CompressDialog dialog;
    dialog.setParams(job);
    const QString shown = box(&dialog, "cbArchiveName")->currentText();
    const QString item = box(&dialog, "cbArchiveName")->itemText(0);
    loadTranslation(31);
    qputenv("HOME", home);
    const QString extension = isCodecLibraryAvailable() ? QStringLiteral(".7z") : QStringLiteral(".qz");
    // The list entry has no extension and the edit text has one: .../Musician/Музыка against
    // .../Musician/Музыка.7z.
    QCOMPARE(item, profile + QString::fromUtf8("/Музыка"));
    QCOMPARE(shown, profile + QString::fromUtf8("/Музыка") + extension);
}

// Supplies main() with a QApplication, which widgets need. The class is declared in a .cpp file,
// so the moc output has to be included after it.
QTEST_MAIN(CompressDialogTest)
#include "tst_compressdialog.moc"
