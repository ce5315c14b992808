#include "aboutdialog.h"

#include "codeclibrary.h"
#include "systemutils.h"
#include "ui_aboutdialog.h"
#include "widgetutils.h"

#include <QLabel>
#include <QUrl>

#include <zlib.h>

namespace {

// Rich text folds plain blanks into one.
const QString linkGap = QStringLiteral("&nbsp;&nbsp;&nbsp;&nbsp;");

// A credit line: its text, the gap, then the address's host name in parentheses, linked.
void setCreditLine(QLabel *label, const QString &text, const QString &address)
{
    const QString host = QUrl(address).host();
    label->setText(text.toHtmlEscaped() + linkGap +
                   QStringLiteral("(<a href=\"%1\">%2</a>)").arg(address, host));
    label->setTextFormat(Qt::RichText);
    label->setTextInteractionFlags(Qt::TextBrowserInteraction);
    label->setOpenExternalLinks(true);
}

} // namespace

AboutDialog::AboutDialog(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::AboutDialog>())
{
    ui->setupUi(this);

    ui->lbAbout->setText(QStringLiteral("Tomlivar") + tr(" version ") + applicationVersion() +
                         QLatin1Char('\n') + QStringLiteral("© ") + applicationCopyrightYear() +
                         QLatin1Char(' ') + tr("The Tomlivar developers"));

    // Only a library that the loader accepted is one the program uses.
    CodecLibrary &codec = CodecLibrary::instance();
    if (codec.load())
        setCreditLine(ui->lbAbout7Zip, tr("7zip plugin version %1").arg(codec.version()),
                      QStringLiteral("https://www.7-zip.org/"));
    else
        ui->lbAbout7Zip->hide();

    // The versions that run, not the ones the program was built against.
    setCreditLine(ui->lblQtInfo,
                  QStringLiteral("Qt ") + tr("version") + QLatin1Char(' ') + QLatin1String(qVersion()),
                  QStringLiteral("https://www.qt.io/"));
    setCreditLine(ui->lbAboutQt5Ext,
                  QStringLiteral("zlib ") + tr("version") + QLatin1Char(' ') + QLatin1String(zlibVersion()),
                  QStringLiteral("https://zlib.net/"));

    setAppWindowIcon(this);
    // The laid-out size, which follows the label that is shown or hidden; never adjustSize(), which
    // caps the window at a share of the screen.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

AboutDialog::~AboutDialog() = default;
