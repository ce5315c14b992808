/*
 * Finds the translated name under which a profile folder is shown. localizedFolderName tries the
 * profiles in turn and takes the first non-empty answer of knownFolderDisplayName, which checks
 * the whole path first and then uses the parent folder to choose a text table.
 * hasLocalizedFolderName asks about a parent instead: whether its items may have such names. The
 * profile list is not cached, so on a Russian system both read it from disk on each call.
 */
#include "knownfolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QStringList>

namespace {

// name is compared with the folder name in the path; text is the source string given to the
// translator.
struct FolderText
{
    const char *name;
    const char *text;
};

// Folders directly under the shared profile.
constexpr FolderText publicFolderTexts[] = {
    {"Desktop", QT_TRANSLATE_NOOP("QObject", "Shared desktop")},
    {"Documents", QT_TRANSLATE_NOOP("QObject", "General documents")},
    {"Videos", QT_TRANSLATE_NOOP("QObject", "Shared videos")},
    {"AccountPictures", QT_TRANSLATE_NOOP("QObject", "Public Avatars")},
    {"Downloads", QT_TRANSLATE_NOOP("QObject", "General downloaded files")},
    {"Favorites", QT_TRANSLATE_NOOP("QObject", "Favorites")},
    {"Pictures", QT_TRANSLATE_NOOP("QObject", "Common Images")},
    {"Libraries", QT_TRANSLATE_NOOP("QObject", "Shared libraries")},
    {"Music", QT_TRANSLATE_NOOP("QObject", "General Music")},
};

// Folders directly under a profile.
constexpr FolderText profileFolderTexts[] = {
    {"Desktop", QT_TRANSLATE_NOOP("QObject", "Desktop")},
    {"Documents", QT_TRANSLATE_NOOP("QObject", "Documentation")},
    {"Videos", QT_TRANSLATE_NOOP("QObject", "Video")},
    {"Downloads", QT_TRANSLATE_NOOP("QObject", "Downloads")},
    {"Favorites", QT_TRANSLATE_NOOP("QObject", "Favorites")},
    {"Pictures", QT_TRANSLATE_NOOP("QObject", "Images")},
    {"Contacts", QT_TRANSLATE_NOOP("QObject", "Contacts")},
    {"Music", QT_TRANSLATE_NOOP("QObject", "Music")},
    {"3D Objects", QT_TRANSLATE_NOOP("QObject", "Volumetric objects")},
    {"Searches", QT_TRANSLATE_NOOP("QObject", "Search")},
    {"Saved Games", QT_TRANSLATE_NOOP("QObject", "Saved Games")},
    {"Links", QT_TRANSLATE_NOOP("QObject", "Links")},
};

// Folders under a profile's "Pictures"; each keeps its own name as its text.
constexpr const char *pictureFolderTexts[] = {
    QT_TRANSLATE_NOOP("QObject", "Camera Roll"),
    QT_TRANSLATE_NOOP("QObject", "Saved Pictures"),
    QT_TRANSLATE_NOOP("QObject", "Screenshots"),
};

// This one string is both the folder name to match and the translation source, so changing it
// changes the match too.
const char *const capturesText = QT_TRANSLATE_NOOP("QObject", "Captures");
const char *const publicProfileText = QT_TRANSLATE_NOOP("QObject", "Are common");
const char *const profilesText = QT_TRANSLATE_NOOP("QObject", "Users");

QString translated(const char *text)
{
    // The context must stay the one in the QT_TRANSLATE_NOOP marks, or the lookup finds no entry
    // and returns the source text.
    return QCoreApplication::translate("QObject", text);
}

template <std::size_t N> QString translatedEntry(const FolderText (&table)[N], const QString &name)
{
    for (const FolderText &entry : table) {
        if (name == QLatin1String(entry.name))
            return translated(entry.text);
    }
    // Empty means no such row, which lets the caller fall back.
    return QString();
}

bool isRussianSystem()
{
    return QLocale::system().language() == QLocale::Russian;
}

// The folder that holds the user profiles: the one above the home folder.
QString profilesFolder()
{
    return QFileInfo(QDir::homePath()).path();
}

QString publicProfile(const QString &profiles)
{
    return profiles + QStringLiteral("/Public");
}

// The profile folders in name order, case ignored, as the system that shows these names lists them.
QStringList profileFolders(const QString &profiles)
{
    const QStringList names = QDir(profiles).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                                                       QDir::Name | QDir::IgnoreCase);
    QStringList folders;
    for (const QString &name : names)
        folders.append(profiles + QLatin1Char('/') + name);
    return folders;
}

} // namespace

QString localizedFolderName(const QString &path)
{
    // Asked for every row the panels show: answer before listing anything.
    if (!isRussianSystem())
        return QString();
    // The order matters for the shared folders. With profiles "a" and "Public" under /home, "a"
    // answers first for /home/Public/Music, with the text for "General Music"; with "Public" and
    // "user", "Public" answers first, with the text for "Music".
    for (const QString &profile : profileFolders(profilesFolder())) {
        const QString name = knownFolderDisplayName(profile, path);
        if (!name.isEmpty())
            return name;
    }
    return QString();
}

QString knownFolderDisplayName(const QString &profile, const QString &path)
{
    if (!isRussianSystem())
        return QString();
    const QString profiles = profilesFolder();
    const QFileInfo info(path);
    const QString name = info.fileName();
    // Plain string comparisons: a trailing slash would prevent a match, and would also leave name
    // empty for the tables below.
    if (path == publicProfile(profiles))
        return translated(publicProfileText);
    if (path == profiles)
        return translated(profilesText);

    const QDir holder(info.path());
    QString label;
    // Kept rather than returned, because profile may be the shared folder itself. The profile
    // table then wins for "Desktop", while "AccountPictures", which has no row there, keeps this
    // label.
    if (holder == QDir(publicProfile(profiles)))
        label = translatedEntry(publicFolderTexts, name);
    if (holder == QDir(profile)) {
        const QString text = translatedEntry(profileFolderTexts, name);
        return text.isEmpty() ? label : text;
    }
    if (holder == QDir(profile + QStringLiteral("/Pictures"))) {
        for (const char *text : pictureFolderTexts) {
            if (name == QLatin1String(text))
                return translated(text);
        }
    } else if (holder == QDir(profile + QStringLiteral("/Videos"))) {
        if (name == QLatin1String(capturesText))
            return translated(capturesText);
    }
    return label;
}

bool hasLocalizedFolderName(const QString &path)
{
    if (!isRussianSystem())
        return false;
    for (const QString &profile : profileFolders(profilesFolder())) {
        if (isKnownFolderPath(profile, path))
            return true;
    }
    return false;
}

bool isKnownFolderPath(const QString &profile, const QString &path)
{
    // For /home/user the two folders above are /home, which holds Public, and /, which holds /home
    // itself. A name added under a new parent in knownFolderDisplayName needs that parent here as
    // well, or hasLocalizedFolderName misses it.
    const QString above = QFileInfo(profile).path();
    return path == profile || path == above || path == QFileInfo(above).path() ||
           path == profile + QStringLiteral("/Pictures") || path == profile + QStringLiteral("/Videos");
}
