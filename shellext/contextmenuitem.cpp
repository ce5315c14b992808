#include "contextmenuitem.h"

#include "registrytemplate.h"

#include <QCoreApplication>

namespace {

constexpr bool Y = true;
constexpr bool N = false;

} // namespace

// clang-format off
const std::array<ContextMenuItem, 9> contextMenuItems = {{
    {QT_TRANSLATE_NOOP("QObject", "Open archive..."),            0, Y, Y, N, CommandLineCommand::Open},
    {QT_TRANSLATE_NOOP("QObject", "Add to archive..."),          1, N, N, N, CommandLineCommand::Compress},
    {QT_TRANSLATE_NOOP("QObject", "Add to archive and send..."), 2, N, N, N, CommandLineCommand::CompressAndMail},
    {QT_TRANSLATE_NOOP("QObject", "Extract the archive..."),     3, Y, Y, N, CommandLineCommand::Extract},
    {QT_TRANSLATE_NOOP("QObject", "Extract here"),               4, Y, Y, N, CommandLineCommand::ExtractHere},
    // The name of the folder the extraction will make follows.
    {QT_TRANSLATE_NOOP("QObject", "Extract to "),                5, Y, Y, N, CommandLineCommand::ExtractToOwnFolder},
    {QT_TRANSLATE_NOOP("QObject", "Extract the archives..."),    6, N, Y, Y, CommandLineCommand::ExtractMany},
    {QT_TRANSLATE_NOOP("QObject", "Extract all here"),           7, N, Y, Y, CommandLineCommand::ExtractManyHere},
    {QT_TRANSLATE_NOOP("QObject", "Extract each to its folder"), 8, N, Y, Y, CommandLineCommand::ExtractManyToArchiveDir},
}};
// clang-format on

const ContextMenuItem contextMenuCaption = {productName, 0, N, N, N, CommandLineCommand::Other};

const ContextMenuItem *contextMenuItemFor(CommandLineCommand command)
{
    for (const ContextMenuItem &item : contextMenuItems) {
        if (item.option == command)
            return &item;
    }
    return nullptr;
}

QString commandOption(const ContextMenuItem &item)
{
    return QLatin1String("-c=") + commandValue(item.option);
}
