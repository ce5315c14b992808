#include "translation.h"

#include <QApplication>
#include <QLocale>
#include <QtTest>

// The texts depend on the system language the test runs under (LANG), which ctest sets to English
// for one registration and to Russian for the other.
class TranslationTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void language_data();
    void language();

private:
    bool systemIsRussian() const { return QLocale::system().language() == QLocale::Russian; }
    static QString sampleText() { return QCoreApplication::translate("main", "command"); }
};

void TranslationTest::initTestCase()
{
    // As at start-up: the default locale is English whatever the system says.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const QByteArray lang = qgetenv("LANG");
    QCOMPARE(systemIsRussian(), lang.startsWith("ru"));
}

void TranslationTest::language_data()
{
    QTest::addColumn<QList<int>>("languages");
    QTest::addColumn<bool>("russianOnEnglishSystem");
    QTest::addColumn<bool>("russianOnRussianSystem");

    QTest::newRow("0 follows the system") << QList<int>{0} << false << true;
    QTest::newRow("370 follows the system") << QList<int>{370} << false << true;
    QTest::newRow("96 is Russian") << QList<int>{96} << true << true;
    QTest::newRow("31 is English") << QList<int>{31} << false << false;
    QTest::newRow("96 then 31 ends in English") << QList<int>{96, 31} << false << false;
    QTest::newRow("31 then 96 ends in Russian") << QList<int>{31, 96} << true << true;
    QTest::newRow("unknown number is English") << QList<int>{12345} << false << false;
    QTest::newRow("German is English") << QList<int>{int(QLocale::German)} << false << false;
}

void TranslationTest::language()
{
    QFETCH(QList<int>, languages);
    QFETCH(bool, russianOnEnglishSystem);
    QFETCH(bool, russianOnRussianSystem);

    // Start each row from the other state, so a row that installs nothing is seen to remove.
    loadTranslation(96);
    QCOMPARE(sampleText(), QString::fromUtf8("команда"));
    for (int language : languages)
        loadTranslation(language);

    const bool russian = systemIsRussian() ? russianOnRussianSystem : russianOnEnglishSystem;
    QCOMPARE(sampleText(), russian ? QString::fromUtf8("команда") : QStringLiteral("command"));
}

QTEST_MAIN(TranslationTest)
#include "tst_translation.moc"
