#include "menutexts.h"

#include "settings.h"

#include <QLocale>
#include <QTranslator>

#include <cstdint>

namespace {

constexpr int systemLanguage = 0;
// Older settings hold the then last language number for "follow the system".
constexpr int legacySystemLanguage = 370;

} // namespace

// Outside any namespace, as the resource macro requires; the translation lives in a static library,
// which the linker would drop without a reference.
static void initMenuTextResources()
{
    Q_INIT_RESOURCE(tomlivarsh_lang);
}

int menuLanguage()
{
    int language = static_cast<std::int32_t>(readLongLongSetting(QStringLiteral("DefaultLanguage")));
    if (language == systemLanguage || language == legacySystemLanguage)
        language = QLocale::system().language();
    return language;
}

bool loadRussianMenuTexts(QTranslator &translator)
{
    initMenuTextResources();
    return translator.load(QStringLiteral(":/lang/TomlivarSh_ru"));
}

QString menuText(const QTranslator &translator, const char *text)
{
    if (!translator.isEmpty()) {
        const QString translated = translator.translate("QObject", text);
        if (!translated.isEmpty())
            return translated;
    }
    return QString::fromUtf8(text);
}
