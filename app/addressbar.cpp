#include "addressbar.h"

#include "logwriter.h"
#include "networkpaths.h"

#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTimer>
#include <QTreeView>

namespace {

// The name of the file-system root where a drive letter would stand.
const char *const rootDriveName = "root";

constexpr QStandardPaths::StandardLocation standardPlaces[] = {
    QStandardPaths::DesktopLocation,
    QStandardPaths::DownloadLocation,
    QStandardPaths::DocumentsLocation,
    QStandardPaths::PicturesLocation,
};

} // namespace

AddressBar::AddressBar(QWidget *parent)
    : QComboBox(parent), popupView(new QTreeView(this)), overlayEdit(nullptr)
{
    popupView->setFrameShape(QFrame::NoFrame);
    popupView->setSelectionBehavior(QAbstractItemView::SelectRows);
    popupView->setRootIsDecorated(false);
    popupView->setWordWrap(true);
    popupView->setAllColumnsShowFocus(true);
    popupView->setItemsExpandable(false);
    popupView->setIndentation(10);
    popupView->setHeaderHidden(true);
    setView(popupView);
    setModel(&popupModel);
    // The places of a deep folder, unfolded, without a scroll bar.
    setMaxVisibleItems(32);

    connect(this, QOverload<int>::of(&QComboBox::activated), this, &AddressBar::onEntryActivated,
            Qt::DirectConnection);

    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setEditable(true);
    // Return in the address goes on to the window; the combo box keeps no typed entries of its own.
    setInsertPolicy(QComboBox::NoInsert);
    setStyleSheet(QStringLiteral("QTreeView::branch {  border-image: url(none.png); }"));
    overlayEdit = new QLineEdit(this);
    overlayEdit->setObjectName(QStringLiteral("addressEdit"));
}

void AddressBar::setAddress(const QString &path)
{
    address = path;
    setCurrentText(path);
    overlayEdit->setText(path);
}

void AddressBar::setIndex(int index)
{
    addressBarIndex = index;
}

QString AddressBar::text() const
{
    return overlayEdit->text();
}

bool AddressBar::hasFocus() const
{
    return overlayEdit->hasFocus();
}

void AddressBar::placeOverlay()
{
    if (QLineEdit *own = lineEdit())
        overlayEdit->setGeometry(own->geometry());
}

void AddressBar::showEvent(QShowEvent *)
{
    placeOverlay();
    overlayEdit->show();
    overlayEdit->setStyleSheet(QStringLiteral("border:0px solid rgb(0, 255, 0); "));
}

void AddressBar::resizeEvent(QResizeEvent *event)
{
    // The built-in line edit follows the bar's size; the overlay follows it.
    QComboBox::resizeEvent(event);
    placeOverlay();
}

void AddressBar::focusInEvent(QFocusEvent *event)
{
    QComboBox::focusInEvent(event);
    // The typing goes to the overlay, which starts with all of its text selected.
    QTimer::singleShot(0, overlayEdit, [edit = overlayEdit] {
        edit->setFocus();
        edit->selectAll();
    });
}

QStandardItem *AddressBar::place(const QString &text, const QString &path, const QIcon &icon) const
{
    auto *item = new QStandardItem(icon, text);
    item->setData(path, pathRole);
    item->setEditable(false);
    return item;
}

void AddressBar::showPopup()
{
    popupModel.clear();
    QFileIconProvider icons;
    const QIcon folderIcon = icons.icon(QFileIconProvider::Folder);
    auto iconOf = [&](const QString &path) {
        const QIcon icon = QFileInfo::exists(path) ? icons.icon(QFileInfo(path)) : QIcon();
        return icon.isNull() ? folderIcon : icon;
    };

    // The parts of the address, each below the one before it.
    const QString separator = QDir::separator();
    const QStringList parts = address.split(separator);
    QStandardItem *holder = popupModel.invisibleRootItem();
    QString accumulated;
    if (address.startsWith(separator)) {
        accumulated = separator;
        QStandardItem *root = place(QLatin1String(rootDriveName), accumulated, iconOf(accumulated));
        holder->appendRow(root);
        holder = root;
    }
    for (const QString &part : parts) {
        if (part.isEmpty())
            continue;
        if (accumulated.isEmpty())
            accumulated = part;
        else if (accumulated.endsWith(separator))
            accumulated += part;
        else
            accumulated += separator + part;
        QStandardItem *item = place(part, accumulated, iconOf(accumulated));
        holder->appendRow(item);
        holder = item;
    }

    for (QStandardPaths::StandardLocation location : standardPlaces) {
        const QString path = QStandardPaths::standardLocations(location).value(0);
        // A place the system names no folder for cannot be gone to.
        if (path.isEmpty())
            continue;
        popupModel.appendRow(place(QStandardPaths::displayName(location), path, iconOf(path)));
    }

    QStandardItem *computer = place(tr("Computer"), QString(), icons.icon(QFileIconProvider::Computer));
    computer->setSelectable(false);
    for (const QFileInfo &drive : QDir::drives()) {
        QString name = drive.filePath();
        name.remove(QLatin1Char('/'));
        if (name.isEmpty())
            name = QLatin1String(rootDriveName);
        const QIcon icon = drive.exists() ? icons.icon(drive) : QIcon();
        computer->appendRow(place(name, drive.filePath(), icon.isNull() ? folderIcon : icon));
    }
    popupModel.appendRow(computer);

    popupView->expandAll();
    QComboBox::showPopup();
}

void AddressBar::onEntryActivated(int)
{
    debugLog(QStringLiteral("hidePopup"));
    const QModelIndexList selected =
        popupView->selectionModel() ? popupView->selectionModel()->selectedIndexes() : QModelIndexList();
    if (selected.isEmpty())
        return;
    QString path = selected.first().data(pathRole).toString();
    normalizePath(path);
    popupModel.clear();
    setCurrentIndex(-1);
    setCurrentText(path);
    overlayEdit->setText(path);
    emit addressChanged(path, addressBarIndex);
}
