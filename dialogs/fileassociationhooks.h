#pragma once

#include <QList>

#include <functional>

// The settings dialog shows and changes the current user's file associations, which the program keeps
// above the dialogs: it installs the two functions at start-up.
using RegisteredFormatsReader = std::function<QList<int>()>;
using RegisteredFormatsWriter = std::function<void(const QList<int> &formatIds)>;
void setFileAssociationHooks(RegisteredFormatsReader reader, RegisteredFormatsWriter writer);

// The format ids associated with the program; none while nothing is installed.
QList<int> associatedFormats();
// Associates exactly these formats; nothing happens while nothing is installed.
void associateFormats(const QList<int> &formatIds);
