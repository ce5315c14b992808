#include "filenames.h"

namespace {

// Characters that some system refuses in a file name; an archive entry travels to all of them.
const QString &portableNameRefusals()
{
    static const QString refused = QStringLiteral("\\/*:?\"<>|");
    return refused;
}

} // namespace

bool isValidFileName(const QString &name, FileNameUse use)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    if (name.contains(QLatin1Char('/')) || name.contains(QChar(0)))
        return false;
    if (use == FileNameUse::ArchiveEntry) {
        for (const QChar c : portableNameRefusals()) {
            if (name.contains(c))
                return false;
        }
    }
    return true;
}
