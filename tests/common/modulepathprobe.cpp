// A loadable module with its own copy of common, so that moduleFilePath() can be asked from code
// that lives outside the program.
#include "appstate.h"

extern "C" __attribute__((visibility("default"))) QString probeModuleFilePath()
{
    return moduleFilePath();
}
