#pragma once

#include "comtypes.h"

// The module's self-registration: the rows of the registration template, the file manager's service
// menus and, at registration, the setting defaults. Every failure answers an error and writes a debug
// line that names what was not stored.
HRESULT registerServer();
HRESULT unregisterServer();
