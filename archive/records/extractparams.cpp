/*
 * Seeds a new record's root-folder flag from the program's settings.
 */
#include "extractparams.h"

#include "settings.h"

ExtractParams::ExtractParams()
    : eliminateRootDuplication(readBoolSetting(QStringLiteral("RemoveDuplicatesRoot")))
{
}
