#pragma once

#include <QString>

// The main program that the extension module starts: beside the module, or else in the folder above
// the module's folder (taken whether or not it is there, so that starting it reports the failure).
// Empty when the module lies in the root folder and no program is beside it.
QString mainProgramFor(const QString &modulePath);
