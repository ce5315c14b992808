/*
 * Checks loadTranslation() by looking texts up through QCoreApplication::translate() after it has
 * run. language() passes it one or more numbers and reads a sample text, while dialogTexts() looks
 * the same text up under Russian and then under English. Installed translators belong to the whole
 * process and nothing resets them between rows, so both tests begin by loading Russian themselves.
 * For the numbers that follow the system the expectation depends on LANG, which initTestCase()
 * first compares with what Qt reports.
 */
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
    void dialogTexts_data();
    void dialogTexts();

private:
    // Reads the system locale, because the default one is set to English in initTestCase().
    bool systemIsRussian() const { return QLocale::system().language() == QLocale::Russian; }
    // translate() returns the source when no translator has the text, so "command" means that no
    // Russian translation is in effect.
    static QString sampleText() { return QCoreApplication::translate("main", "command"); }
};

void TranslationTest::initTestCase()
{
    // As at start-up: the default locale is English whatever the system says.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const QByteArray lang = qgetenv("LANG");
    // A LANG such as "ru_RU.UTF-8" must make Qt report Russian, and another language must not.
    // Without this agreement the two expectation columns would be picked wrongly.
    QCOMPARE(systemIsRussian(), lang.startsWith("ru"));
}

void TranslationTest::language_data()
{
    // Numbers loaded one after another; the expectation describes the state after the last.
    QTest::addColumn<QList<int>>("languages");
    // The row states the result for both systems and language() picks the column that applies to
    // the run.
    QTest::addColumn<bool>("russianOnEnglishSystem");
    QTest::addColumn<bool>("russianOnRussianSystem");

    QTest::newRow("0 follows the system") << QList<int>{0} << false << true;
    QTest::newRow("370 follows the system") << QList<int>{370} << false << true;
    QTest::newRow("96 is Russian") << QList<int>{96} << true << true;
    QTest::newRow("31 is English") << QList<int>{31} << false << false;
    // The second call has to undo the first; a translator left behind would still give the Russian
    // text.
    QTest::newRow("96 then 31 ends in English") << QList<int>{96, 31} << false << false;
    QTest::newRow("31 then 96 ends in Russian") << QList<int>{31, 96} << true << true;
    QTest::newRow("unknown number is English") << QList<int>{12345} << false << false;
    // A real QLocale language without a translation of its own counts the same as an unknown
    // number.
    QTest::newRow("German is English") << QList<int>{int(QLocale::German)} << false << false;
}

void TranslationTest::language()
{
    QFETCH(QList<int>, languages);
    QFETCH(bool, russianOnEnglishSystem);
    QFETCH(bool, russianOnRussianSystem);

    // Start each row from the other state, so a row that installs nothing is seen to remove.
    loadTranslation(96);
    // Proves that Russian can be loaded at all; otherwise a row expecting "command" would pass
    // without testing anything.
    QCOMPARE(sampleText(), QString::fromUtf8("команда"));
    for (int language : languages)
        loadTranslation(language);

    const bool russian = systemIsRussian() ? russianOnRussianSystem : russianOnEnglishSystem;
    QCOMPARE(sampleText(), russian ? QString::fromUtf8("команда") : QStringLiteral("command"));
}

void TranslationTest::dialogTexts_data()
{
    QTest::addColumn<QString>("context");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("russian");

    // Texts that code joins to others keep their blanks at both ends.
    QTest::newRow("Compressing ") << "ArchiveProgressDlg"
                                  << "Compressing " << QString::fromUtf8("Сжатие ");
    QTest::newRow("Extracting ") << "ArchiveProgressDlg"
                                 << "Extracting " << QString::fromUtf8("Извлечение ");
    QTest::newRow("Size: ") << "ConflictDialog"
                            << "Size: " << QString::fromUtf8("Размер: ");
    // Two English sources share one Russian text, here and in the next row, so both need a check
    // of their own.
    QTest::newRow("Modified: ") << "ConflictDialog"
                                << "Modified: " << QString::fromUtf8("Изменён: ");
    QTest::newRow("Changed: ") << "ConflictDialog"
                               << "Changed: " << QString::fromUtf8("Изменён: ");
    QTest::newRow("Error happened during attempt to ")
        << "ConflictDialog"
        << "Error happened during attempt to " << QString::fromUtf8("Ошибка при попытке ");
    // The parts of the access sentence, in the forms that follow the prefix.
    QTest::newRow("delete") << "ConflictDialog"
                            << "delete" << QString::fromUtf8("удалить");
    QTest::newRow("open") << "ConflictDialog"
                          << "open" << QString::fromUtf8("открыть");
    // Accusative, as the sentence needs it: "Ошибка при попытке открыть папку", not "папка".
    QTest::newRow("directory") << "ConflictDialog"
                               << "directory" << QString::fromUtf8("папку");
    QTest::newRow("file") << "ConflictDialog"
                          << "file" << QString::fromUtf8("файл");
    QTest::newRow("/s") << "ArchiveProgressDlg"
                        << "/s" << QString::fromUtf8("/с");
    // One text of every context, the form's and the code's: "extractdialog" is not "ExtractDialog".
    QTest::newRow("CompressDialog") << "CompressDialog"
                                    << "Packing options" << QString::fromUtf8("Параметры упаковки");
    QTest::newRow("extractdialog") << "extractdialog"
                                   << "Unpacking Options" << QString::fromUtf8("Параметры извлечения");
    QTest::newRow("ExtractDialog") << "ExtractDialog"
                                   << "Skip" << QString::fromUtf8("Пропускать");
    QTest::newRow("PasswordDialog") << "PasswordDialog"
                                    << "Enter password" << QString::fromUtf8("Введите пароль");
    QTest::newRow("NewFolderDialog") << "NewFolderDialog"
                                     << "Enter folder name" << QString::fromUtf8("Введите имя папки");
}

void TranslationTest::dialogTexts()
{
    QFETCH(QString, context);
    QFETCH(QString, source);
    QFETCH(QString, russian);
    // translate() takes char pointers. The named arrays keep the bytes alive for both lookups.
    const QByteArray contextBytes = context.toUtf8();
    const QByteArray sourceBytes = source.toUtf8();
    loadTranslation(96);
    const QString translated = QCoreApplication::translate(contextBytes.constData(), sourceBytes.constData());
    // English is loaded before the first comparison, because a failing QCOMPARE leaves the
    // function at once and would otherwise leave Russian installed.
    loadTranslation(31);
    QCOMPARE(translated, russian);
    // With English loaded, the lookup must give back the source itself, blanks included.
    QCOMPARE(QCoreApplication::translate(contextBytes.constData(), sourceBytes.constData()), source);
}

// Provides main() with an application object, which has to exist before translators can be
// installed.
QTEST_MAIN(TranslationTest)
#include "tst_translation.moc"
