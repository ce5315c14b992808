#pragma once

#include <QString>

class QTranslator;

// The texts of the extension's menus, in English or in the Russian compiled into the module. The
// module's own translator is used, never the application's: the program that loads the module owns
// those, and may have no application object at all.

// "DefaultLanguage" as a language number, with 0 and 370 ("follow the system") replaced by the
// system's language.
int menuLanguage();
// Loads the Russian menu texts into translator.
bool loadRussianMenuTexts(QTranslator &translator);
// The translation of text in the context "QObject"; the English text when translator is empty or
// lacks it.
QString menuText(const QTranslator &translator, const char *text);
