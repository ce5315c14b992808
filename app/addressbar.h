#pragma once

#include <QComboBox>
#include <QStandardItemModel>

class QLineEdit;
class QTreeView;

// The editable address above a panel. Its popup offers a tree of places: the parts of the shown path
// (one nested chain from the root down), the user's standard folders and the computer's drives.
// Choosing one reports its path with the panel's number. The visible, editable text is a line edit of
// the bar's own, laid over the combo box's built-in one, so that filling the popup never changes it.
class AddressBar : public QComboBox
{
    Q_OBJECT

public:
    // The data role under which each place keeps its path.
    static constexpr int pathRole = Qt::UserRole + 1;

    explicit AddressBar(QWidget *parent = nullptr);

    // Shows a path without telling anyone.
    void setAddress(const QString &path);
    QString currentAddress() const { return address; }
    void setIndex(int index);
    QString text() const;
    bool hasFocus() const;

    QTreeView *popupTree() const { return popupView; }
    QLineEdit *addressEdit() const { return overlayEdit; }

    void showPopup() override;

public slots:
    void focusInEvent(QFocusEvent *event) override;
    void showEvent(QShowEvent *event) override;

signals:
    void addressChanged(QString newAddress, int addressBarIndex);

protected:
    void resizeEvent(QResizeEvent *event) override;

private slots:
    void onEntryActivated(int row);

private:
    void placeOverlay();
    QStandardItem *place(const QString &text, const QString &path, const QIcon &icon) const;

    QStandardItemModel popupModel;
    int addressBarIndex = 0;
    QString address;
    QTreeView *popupView;
    QLineEdit *overlayEdit;
};
