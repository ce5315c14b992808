#include "servicemenu.h"

#include "archiveformats.h"
#include "contextmenuitem.h"
#include "debugline.h"
#include "desktopentryvalues.h"
#include "menutexts.h"
#include "registrytemplate.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringList>
#include <QTranslator>

#include <vector>

namespace {

struct ServiceMenuRecord
{
    ServiceMenu menu;
    const char *fileName;
    std::vector<CommandLineCommand> actions;
};

const ServiceMenuRecord &recordOf(ServiceMenu menu)
{
    static const ServiceMenuRecord records[] = {
        {ServiceMenu::AnySelection,
         "Tomlivar.desktop",
         {CommandLineCommand::Compress, CommandLineCommand::CompressAndMail}},
        {ServiceMenu::Archives,
         "Tomlivar-extract.desktop",
         {CommandLineCommand::Extract, CommandLineCommand::ExtractHere,
          CommandLineCommand::ExtractManyToArchiveDir}},
    };
    return records[menu == ServiceMenu::AnySelection ? 0 : 1];
}

// Every type of the format table once, in table order: each row is a format the program reads.
QString archiveMimeTypes()
{
    QStringList types;
    for (const ArchiveFormat &format : archiveFormats) {
        if (!types.contains(format.mimeType))
            types << format.mimeType;
    }
    return types.join(QLatin1Char(';')) + QLatin1Char(';');
}

// An action's name: letters, digits and "-" only.
QString actionName(CommandLineCommand command)
{
    return commandValue(command).replace(QLatin1Char('_'), QLatin1Char('-'));
}

bool writeMenu(ServiceMenu menu, const QString &program)
{
    const QString path = serviceMenuFilePath(menu);
    QDir().mkpath(QFileInfo(path).path());
    QSaveFile file(path);
    const QByteArray text = serviceMenuText(menu, program).toUtf8();
    // The file manager runs only service menus that may be executed.
    const bool stored =
        file.open(QIODevice::WriteOnly) && file.write(text) == text.size() &&
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                            QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                            QFileDevice::ExeOther) &&
        file.commit();
    if (!stored)
        debugLine(QStringLiteral("Tomlivar::DllRegisterServer. ERROR: the service menu was not stored in ") +
                  path);
    return stored;
}

} // namespace

QString serviceMenuFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/kio/servicemenus");
}

QString serviceMenuFilePath(ServiceMenu menu)
{
    return serviceMenuFolder() + QLatin1Char('/') + QLatin1String(recordOf(menu).fileName);
}

QString serviceMenuText(ServiceMenu menu, const QString &program)
{
    const ServiceMenuRecord &record = recordOf(menu);
    QTranslator russian;
    loadRussianMenuTexts(russian);
    const QTranslator english;

    QStringList actions;
    for (const CommandLineCommand command : record.actions)
        actions << actionName(command);
    QString text = QStringLiteral("[Desktop Entry]\n"
                                  "Type=Service\n"
                                  "X-KDE-ServiceTypes=KonqPopupMenu/Plugin\n");
    text += QStringLiteral("MimeType=") +
            (menu == ServiceMenu::AnySelection ? QStringLiteral("all/allfiles;inode/directory;")
                                               : archiveMimeTypes()) +
            QLatin1Char('\n');
    text += QStringLiteral("X-KDE-Submenu=") + QLatin1String(productName) + QLatin1Char('\n');
    text += QStringLiteral("Actions=") + actions.join(QLatin1Char(';')) + QStringLiteral(";\n");
    for (const CommandLineCommand command : record.actions) {
        const ContextMenuItem *item = contextMenuItemFor(command);
        text += QStringLiteral("\n[Desktop Action ") + actionName(command) + QStringLiteral("]\n");
        text +=
            QStringLiteral("Name=") + escapedEntryValue(menuText(english, item->text)) + QLatin1Char('\n');
        text += QStringLiteral("Name[ru]=") + escapedEntryValue(menuText(russian, item->text)) +
                QLatin1Char('\n');
        // The same argument list as the module's own menu gives: the option, "--", the paths.
        text += QStringLiteral("Exec=") +
                escapedEntryValue(quotedExecArgument(program) + QLatin1Char(' ') + commandOption(*item) +
                                  QStringLiteral(" -- %F")) +
                QLatin1Char('\n');
    }
    return text;
}

bool writeServiceMenus(const QString &program)
{
    if (program.isEmpty()) {
        debugLine(QStringLiteral("Tomlivar::DllRegisterServer. ERROR: no program for the service menus"));
        return false;
    }
    const bool any = writeMenu(ServiceMenu::AnySelection, program);
    const bool archives = writeMenu(ServiceMenu::Archives, program);
    return any && archives;
}

bool removeServiceMenus()
{
    bool removed = true;
    for (const ServiceMenu menu : {ServiceMenu::AnySelection, ServiceMenu::Archives}) {
        const QString path = serviceMenuFilePath(menu);
        const QFileInfo info(path);
        if (!info.exists() && !info.isSymLink())
            continue;
        if (!QFile::remove(path)) {
            debugLine(
                QStringLiteral("Tomlivar::DllUnregisterServer. ERROR: the service menu was not removed: ") +
                path);
            removed = false;
        }
    }
    return removed;
}
