#include "translation.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTranslator>

namespace {

constexpr int systemLanguage = 0;
// Older settings hold the then last language number for "follow the system".
constexpr int legacySystemLanguage = 370;

QTranslator &programTranslator()
{
    static QTranslator translator;
    return translator;
}

} // namespace

static void initLanguageResources()
{
    // The translations live in a static library: without a reference the linker drops them.
    Q_INIT_RESOURCE(tomlivar_lang);
}

void loadTranslation(int language)
{
    initLanguageResources();
    QTranslator &translator = programTranslator();
    QCoreApplication::removeTranslator(&translator);

    // The default locale is English from start-up on, so the system's choice comes from the
    // system locale, not from QLocale().
    if (language == systemLanguage || language == legacySystemLanguage)
        language = QLocale::system().language();

    if (language == QLocale::Russian && translator.load(QStringLiteral(":/lang/Tomlivar_ru")))
        QCoreApplication::installTranslator(&translator);
}
