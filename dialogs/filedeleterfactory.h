#pragma once

#include <QStringList>

#include <functional>

class DeleteProgress;
class FileDeleter;

// Where the delete progress dialog gets its worker: a replaceable function, so that a test can hand
// it a worker of its own; an empty function restores the default. The worker has no parent; the
// dialog owns it.
using FileDeleterFactory =
    std::function<FileDeleter *(const QStringList &paths, bool toRecycleBin, DeleteProgress *progress)>;
FileDeleter *createFileDeleter(const QStringList &paths, bool toRecycleBin, DeleteProgress *progress);
void setFileDeleterFactory(FileDeleterFactory factory);
