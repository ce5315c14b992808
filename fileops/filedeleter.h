#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class DeleteProgress;

// Deletes a list of files and folders, for good or into the trash, in the thread it is moved to.
// A path that cannot be removed is asked about through cannotAccessFile, connected blocking queued,
// whose receiver leaves the answer in ConflictChoices before the signal returns. The paths are used
// exactly as given: a link is removed as the link.
class FileDeleter : public QObject
{
    Q_OBJECT

public:
    // The record is not owned and must outlive the run.
    FileDeleter(const QStringList &paths, bool toRecycleBin, DeleteProgress *progress);

public slots:
    // The whole job; ends with finished().
    void deletePaths();

signals:
    void cannotAccessFile(QString fileName);
    void finished();

protected:
    // One attempt at one path; through the administrator program when file operations run elevated.
    virtual bool removePath(const QString &path, bool toRecycleBin);

private:
    // Attempts and questions until the path is removed or skipped (true) or the job is cancelled.
    bool handlePath(const QString &path);
    void ask(const QString &path);
    bool isCancelled() const;

    const QStringList paths;
    const bool toRecycleBin;
    DeleteProgress *const progress;
};
