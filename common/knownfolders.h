#pragma once

#include <QString>

// On a Russian system the folders of the user profiles (the folder above the home folder, the
// profiles, their shared "Public" profile and a few folders inside) are shown under Russian names.
// Elsewhere every function answers "" or false.

// The shown name of path as the first profile (in name order) answers it, or "".
QString localizedFolderName(const QString &path);
// The shown name of path when seen from the given profile folder, or "".
QString knownFolderDisplayName(const QString &profile, const QString &path);
// path is a folder whose items may be shown under such names.
bool hasLocalizedFolderName(const QString &path);
// path is profile, one of the two folders above it, or its "Pictures" or "Videos" folder.
bool isKnownFolderPath(const QString &profile, const QString &path);
