#include "filedeleterfactory.h"

#include "filedeleter.h"

namespace {

FileDeleterFactory &fileDeleterFactory()
{
    static FileDeleterFactory factory;
    return factory;
}

} // namespace

FileDeleter *createFileDeleter(const QStringList &paths, bool toRecycleBin, DeleteProgress *progress)
{
    const FileDeleterFactory &factory = fileDeleterFactory();
    return factory ? factory(paths, toRecycleBin, progress) : new FileDeleter(paths, toRecycleBin, progress);
}

void setFileDeleterFactory(FileDeleterFactory factory)
{
    fileDeleterFactory() = std::move(factory);
}
