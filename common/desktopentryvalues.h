#pragma once

#include <QString>

// Values of freedesktop desktop entries, as the program writes them for its file types and for the
// file manager's menus.

// One argument of an Exec line in double quotes: '"', '`', '$' and '\' get a backslash, and "%" is
// doubled so that it is never taken for a field code.
QString quotedExecArgument(const QString &argument);

// A string value of an entry: backslashes and control characters escaped, so that the value stays on
// its line. Readers undo this before they split Exec into arguments, so a backslash of the quoting
// above is doubled here once more.
QString escapedEntryValue(const QString &value);
