#pragma once

#include <QDateTime>
#include <QDialog>

#include <memory>

class QCheckBox;
class QPushButton;
class QWidget;

namespace Ui {
class ConflictDialog;
}

// The question for an existing target or a file that cannot be accessed. Each button writes its one
// ConflictChoices pair and accepts; closing the dialog without a button writes nothing. The caller
// sets one mode, runs the dialog modally and then reads ConflictChoices.
class ConflictDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ConflictDialog(QWidget *parent = nullptr);
    ~ConflictDialog() override;

    // An extraction target that exists; incomingTime is the archive entry's modification time.
    void setFileExists(const QString &path, const QDateTime &incomingTime);
    // A copy or move whose destination exists.
    void setCopyConflict(const QString &source, const QString &destination);
    // A file or folder that cannot be opened (or deleted, with isDelete).
    void setAccessDenied(const QString &path, bool singleItem, bool isDelete);

private slots:
    void on_pbReplace_pressed();
    void on_pbReplaceAll_pressed();
    void on_pbRename_pressed();
    void on_pbRenameAll_pressed();
    void on_pbSkip_pressed();
    void on_pbSkipAll_pressed();
    void on_pbRetry_pressed();
    void on_pbAsAdmin_pressed();

private:
    void place(QWidget *control, int row, int column, int rowSpan = 1, int columnSpan = 1);
    void placeConflictButtons();
    void fixSize();

    std::unique_ptr<Ui::ConflictDialog> ui;
    // Made without a parent: a control that no mode places is never shown. The layout gives a placed
    // one to the dialog, which then deletes it.
    QPushButton *pbReplace;
    QPushButton *pbReplaceAll;
    QPushButton *pbRename;
    QPushButton *pbRenameAll;
    QPushButton *pbSkip;
    QPushButton *pbSkipAll;
    QPushButton *pbRetry;
    QPushButton *pbAsAdmin;
    QCheckBox *cbForAll;
};
