#pragma once

// File names of the deliverables and of the files they keep, in one place.
namespace names {

constexpr char mainProgram[] = "Tomlivar";
constexpr char administratorProgram[] = "Tomlivar Administrator";
constexpr char shellExtensionModule[] = "Tomlivar.so";
constexpr char codecLibrary[] = "7z.so";
constexpr char mainLogFile[] = "Tomlivar.log";
constexpr char administratorLogFile[] = "AdministrativeTool.log";
// Folder under the XDG configuration folders that holds one INI file per registry hive.
constexpr char registryFolder[] = "tomlivar-registry";
// The file-type icon beside the program, named by the file associations whether or not it is there.
constexpr char fileTypeIcon[] = "ExplorerFileIcon.ico";
// The desktop entry that opens the registered archive types, and the ID under which mimeapps.list
// names it.
constexpr char desktopEntry[] = "Tomlivar.desktop";

} // namespace names
