#pragma once

// Installs the interface translation for a language number: 0 and 370 follow the system's
// language, 96 is Russian, anything else leaves the English texts.
void loadTranslation(int language);
