/*
 * Asks what to do about a target that exists or an item that cannot be accessed. The constructor
 * makes the controls without showing them; one of the three mode methods then fills the labels,
 * places the buttons its question needs and fixes the window size. A button records the answer in
 * its ConflictChoices pair, where the second value tells whether it holds for further conflicts,
 * and accepts the dialog. The answer thus travels through that shared state; the dialog's result
 * says only that there is one.
 */
#include "conflictdialog.h"

#include "conflictchoices.h"
#include "pathutils.h"
#include "ui_conflictdialog.h"
#include "widgetutils.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QPushButton>

ConflictDialog::ConflictDialog(QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::ConflictDialog>()), pbReplace(new QPushButton(tr("Replace"))),
      pbReplaceAll(new QPushButton(tr("Replace All"))), pbRename(new QPushButton(tr("Rename"))),
      pbRenameAll(new QPushButton(tr("Rename All"))), pbSkip(new QPushButton(tr("Skip"))),
      pbSkipAll(new QPushButton(tr("Skip All"))), pbRetry(new QPushButton(tr("Retry"))),
      pbAsAdmin(new QPushButton(tr("Retry as administrator"))),
      cbForAll(new QCheckBox(tr("Use acquired administrator privileges for all further operations")))
{
    ui->setupUi(this);
    // These buttons are made in code and have no object name, so the connection by slot name in
    // setupUi cannot find them. Despite their names, the slots run when the button is released.
    connect(pbReplace, &QPushButton::released, this, &ConflictDialog::on_pbReplace_pressed);
    connect(pbReplaceAll, &QPushButton::released, this, &ConflictDialog::on_pbReplaceAll_pressed);
    connect(pbRename, &QPushButton::released, this, &ConflictDialog::on_pbRename_pressed);
    connect(pbRenameAll, &QPushButton::released, this, &ConflictDialog::on_pbRenameAll_pressed);
    connect(pbSkip, &QPushButton::released, this, &ConflictDialog::on_pbSkip_pressed);
    connect(pbSkipAll, &QPushButton::released, this, &ConflictDialog::on_pbSkipAll_pressed);
    connect(pbRetry, &QPushButton::released, this, &ConflictDialog::on_pbRetry_pressed);
    connect(pbAsAdmin, &QPushButton::released, this, &ConflictDialog::on_pbAsAdmin_pressed);
    setAppWindowIcon(this);
}

ConflictDialog::~ConflictDialog()
{
    // This body runs before the base class deletes the dialog's children, so the placed controls
    // still exist and can be asked for their parent.
    for (QWidget *control :
         {static_cast<QWidget *>(pbReplace), static_cast<QWidget *>(pbReplaceAll),
          static_cast<QWidget *>(pbRename), static_cast<QWidget *>(pbRenameAll),
          static_cast<QWidget *>(pbSkip), static_cast<QWidget *>(pbSkipAll), static_cast<QWidget *>(pbRetry),
          static_cast<QWidget *>(pbAsAdmin), static_cast<QWidget *>(cbForAll)}) {
        // A control that was not placed has no owner and would leak; a placed one goes with the
        // dialog.
        if (!control->parent())
            delete control;
    }
}

void ConflictDialog::place(QWidget *control, int row, int column, int rowSpan, int columnSpan)
{
    control->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    control->setMinimumSize(130, 30);
    control->setStyleSheet(QStringLiteral("padding-left: 15px; padding-right: 15px;"));
    // Adding the control to the layout also gives it a parent. The destructor and
    // on_pbAsAdmin_pressed use that parent as the sign that a control was placed.
    ui->gridLayout0->addWidget(control, row, column, rowSpan, columnSpan);
}

// Each answer for all conflicts sits directly below its single counterpart, in the same column.
void ConflictDialog::placeConflictButtons()
{
    place(pbReplace, 0, 0);
    place(pbRename, 0, 1);
    place(pbSkip, 0, 2);
    place(pbReplaceAll, 1, 0);
    place(pbRenameAll, 1, 1);
    place(pbSkipAll, 1, 2);
}

// The laid-out size, not adjustSize(): that caps the window at a share of the screen and clips the
// longer translated buttons.
void ConflictDialog::fixSize()
{
    // Lets the layout take in the controls just placed or hidden, so that sizeHint() counts them.
    layout()->activate();
    setFixedSize(sizeHint());
}

void ConflictDialog::setFileExists(const QString &path, const QDateTime &incomingTime)
{
    const QString native = nativePathCopy(path);
    const QFileInfo existing(native);
    // The native form serves the file lookups; the label shows the path with forward slashes.
    const QString shown = QDir::fromNativeSeparators(native);
    const QLocale locale = QLocale::system();
    ui->lblUpperInfo->setText(shown + QLatin1Char('\n') + tr("Size: ") + formattedFileSize(native) +
                              QLatin1Char('\n') + tr("Modified: ") +
                              locale.toString(existing.lastModified(), QLocale::ShortFormat));
    // The question knows only the incoming entry's time, not its size.
    ui->lblLowerInfo->setText(existing.fileName() + QLatin1Char('\n') + tr("Size: ") + QStringLiteral("-") +
                              QLatin1Char('\n') + tr("Modified: ") +
                              locale.toString(incomingTime, QLocale::ShortFormat));
    placeConflictButtons();
    fixSize();
}

// The destination goes into the upper label and the source into the lower one, the reverse of the
// parameter order. The file already in place is thus on top, as in setFileExists.
void ConflictDialog::setCopyConflict(const QString &source, const QString &destination)
{
    const QString from = nativePathCopy(source);
    const QString to = nativePathCopy(destination);
    const QLocale locale = QLocale::system();
    ui->lblUpperInfo->setText(to + QLatin1Char('\n') + tr("Size: ") + formattedFileSize(to) +
                              QLatin1Char('\n') + tr("Changed: ") +
                              locale.toString(QFileInfo(to).lastModified(), QLocale::NarrowFormat));
    ui->lblLowerInfo->setText(from + QLatin1Char('\n') + tr("Size: ") + formattedFileSize(from) +
                              QLatin1Char('\n') + tr("Changed: ") +
                              locale.toString(QFileInfo(from).lastModified(), QLocale::NarrowFormat));
    placeConflictButtons();
    fixSize();
}

void ConflictDialog::setAccessDenied(const QString &path, bool singleItem, bool isDelete)
{
    const QString native = nativePathCopy(path);
    // isDir() is also false for a path that does not exist, so "file" is the word used in doubt.
    const QString what = QFileInfo(native).isDir() ? tr("directory") : tr("file");
    const QString verb = isDelete ? tr("delete") : tr("open");
    ui->lblTopTitle->setText(tr("Error happened during attempt to ") + verb + QLatin1Char(' ') + what +
                             QLatin1Char(':'));
    ui->lblUpperInfo->setText(native + QLatin1Char('\n'));
    // There is no second file to compare with here, so the label between the two descriptions
    // goes.
    ui->lblMiddleInfo->hide();
    setWindowTitle(tr("Access denied"));
    place(pbRetry, 0, 0);
    place(pbSkip, 0, 1);
    // With a single item there are no further ones to decide about, so "Skip All" and the check
    // box are left out and the administrator button moves up into the first row.
    if (singleItem) {
        place(pbAsAdmin, 0, 2);
    } else {
        place(pbSkipAll, 0, 2);
        place(pbAsAdmin, 1, 0);
        // The check box spans columns 1 and 2 to make room for its long text beside the
        // administrator button.
        place(cbForAll, 1, 1, 1, 2);
    }
    fixSize();
}

void ConflictDialog::on_pbReplace_pressed()
{
    // The false limits the answer to this conflict; the "All" buttons pass true instead.
    ConflictChoices::replace.set(true, false);
    accept();
}

void ConflictDialog::on_pbReplaceAll_pressed()
{
    ConflictChoices::replace.set(true, true);
    accept();
}

void ConflictDialog::on_pbRename_pressed()
{
    ConflictChoices::rename.set(true, false);
    accept();
}

void ConflictDialog::on_pbRenameAll_pressed()
{
    ConflictChoices::rename.set(true, true);
    accept();
}

void ConflictDialog::on_pbSkip_pressed()
{
    // Skipping accepts the dialog too: an answer was given, unlike when the window is just closed.
    ConflictChoices::skip.set(true, false);
    accept();
}

void ConflictDialog::on_pbSkipAll_pressed()
{
    ConflictChoices::skip.set(true, true);
    accept();
}

void ConflictDialog::on_pbRetry_pressed()
{
    // Retrying has no variant for all items, so the second value is fixed to false.
    ConflictChoices::retry.set(true, false);
    accept();
}

void ConflictDialog::on_pbAsAdmin_pressed()
{
    // A check box that no mode placed counts as unchecked.
    const bool forAll = cbForAll->parent() && cbForAll->isChecked();
    ConflictChoices::asAdministrator.set(true, forAll);
    accept();
}
