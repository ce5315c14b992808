#pragma once

#include <QList>

struct ArchiveFormat;

// The program as the handler of the archive file types, machine-wide (useGlobal) or for the current
// user: the registry rows of every registration row of the format table, the user's mimeapps.list
// lines and the desktop entry they name. Nothing here reports a failure; the debug log tells.

// The format ids offered for association: every id but the compound tar formats when the codec
// library is there, else only the program's own format.
QList<int> SupportedFormats();

// Registers every registration row whose id is in ids and unregisters every other one.
void SetRegisteredExtensions(const QList<int> &ids, bool useGlobal);
void SetRegisteredExtensions_global(const QList<int> &ids);
void SetRegisteredExtensions_local(const QList<int> &ids);
void UnregisterExtensions_global();
void UnregisterExtensions_local();

// The ids of all format-table rows whose extension is associated with the program in the scope and
// not overridden by the user's remembered choice.
QList<int> registeredFormats(bool useGlobal);
QList<int> registeredFormats_local();

// Whether the user's remembered choice for the format's extension names another program.
bool isOverriddenByUserChoice(bool useGlobal, const ArchiveFormat &format);

// Carries a machine-wide registration of the archive file types over to the current user.
void migrateGlobalRegistration();

// Removes the current user's whole settings key of the program.
void removeSettingsKey();

// The "r" command: registers the supported formats machine-wide and for the current user, and marks
// them for every other user's next start.
void registerSupportedFormats();
// The "ur" command: takes the registration back in both scopes and removes the user's settings, logs
// and application data.
void unregisterAndCleanUp();

// Gives the settings dialog its way to read and change the current user's associations.
void installFileAssociationHooks();
