/*
 * Checks which folder paths get a Russian display name, and which count as known folder paths at
 * all. initTestCase has to succeed first: it builds the tree, points HOME at alice, installs the
 * translation and sets the russian flag that later expectations depend on. The data rows hold the
 * Russian answers in both runs, and the test functions turn them into empty or false ones when the
 * system language is English.
 */
#include "knownfolders.h"
#include "translation.h"

#include <QDir>
#include <QLocale>
#include <QTemporaryDir>
#include <QtTest>

// Runs twice, under a Russian and under an English system language (LANG, set by ctest), with the
// Russian translation installed both times. The profiles live in a fake tree:
// <t>/Users/alice (the home folder), <t>/Users/Public, <t>/Users/bob.
class TestKnownFolders : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void displayNames_data();
    void displayNames();
    void fromAnotherProfile();
    void knownFolderPaths_data();
    void knownFolderPaths();

private:
    QString users() const { return tree.filePath("Users"); }
    bool russian = false;
    QTemporaryDir tree;
};

void TestKnownFolders::initTestCase()
{
    russian = qgetenv("LANG").startsWith("ru");
    // Other variables, LC_ALL for one, can override LANG. A mismatch stops the run here instead of
    // failing row after row with misleading names.
    QCOMPARE(QLocale::system().language() == QLocale::Russian, russian);
    QVERIFY(tree.isValid());
    // Only a few of the folders in the tables are created. Rows such as alice/Documents still
    // expect a name, so the answer has to follow from the path and not from what is on disk.
    for (const char *folder :
         {"Users/alice/Pictures", "Users/alice/Videos", "Users/Public/Desktop", "Users/bob"})
        QVERIFY(QDir().mkpath(tree.filePath(folder)));
    qputenv("HOME", QFile::encodeName(users() + "/alice"));
    QCOMPARE(QDir::homePath(), users() + "/alice");
    // The Russian texts are there either way; only the system language decides.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    loadTranslation(96);
    // Proves that the translator works. Without it the English run would pass merely because no
    // Russian text could be found.
    QCOMPARE(QCoreApplication::translate("QObject", "Users"), QString::fromUtf8("Пользователи"));
}

void TestKnownFolders::displayNames_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("russianName");

    const QString u = users();
    const QString p = u + "/Public/";
    const QString a = u + "/alice/";
    QTest::newRow("Users") << u << QString::fromUtf8("Пользователи");
    QTest::newRow("Users/Public") << u + "/Public" << QString::fromUtf8("Общие");

    // The same folder name reads differently here and in a profile: Documents is "Общие документы"
    // under Public and "Документы" under alice, so both tables are needed.
    const char *publicRows[][2] = {
        {"Desktop", "Общий рабочий стол"},    {"Documents", "Общие документы"},  {"Videos", "Общие видео"},
        {"AccountPictures", "Общие аватары"}, {"Downloads", "Общие загрузки"},   {"Favorites", "Избранное"},
        {"Pictures", "Общие изображения"},    {"Libraries", "Общие библиотеки"}, {"Music", "Общая музыка"},
    };
    for (const auto &row : publicRows)
        QTest::newRow(qPrintable(QString("Public/") + row[0])) << p + row[0] << QString::fromUtf8(row[1]);

    const char *profileRows[][2] = {
        {"Desktop", "Рабочий стол"},
        {"Documents", "Документы"},
        {"Videos", "Видео"},
        {"Downloads", "Загрузки"},
        {"Favorites", "Избранное"},
        {"Pictures", "Изображения"},
        {"Contacts", "Контакты"},
        {"Music", "Музыка"},
        {"3D Objects", "Объёмные объекты"},
        {"Searches", "Поиски"},
        {"Saved Games", "Сохранённые игры"},
        {"Links", "Ссылки"},
    };
    for (const auto &row : profileRows)
        QTest::newRow(qPrintable(QString("alice/") + row[0])) << a + row[0] << QString::fromUtf8(row[1]);

    QTest::newRow("Pictures/Camera Roll") << a + "Pictures/Camera Roll" << QString::fromUtf8("Альбом камеры");
    QTest::newRow("Pictures/Saved Pictures")
        << a + "Pictures/Saved Pictures" << QString::fromUtf8("Сохранённые фотографии");
    QTest::newRow("Pictures/Screenshots") << a + "Pictures/Screenshots" << QString::fromUtf8("Снимки экрана");
    QTest::newRow("Videos/Captures") << a + "Videos/Captures" << QString::fromUtf8("Клипы");

    QTest::newRow("unlisted in a profile") << a + "Projects"
                                           << "";
    QTest::newRow("unlisted in Public") << p + "Projects"
                                        << "";
    // Captures has a name under Videos only; the parent folder counts, not just the last part of
    // the path.
    QTest::newRow("Captures under Pictures") << a + "Pictures/Captures"
                                             << "";
    // The last part matches a listed folder, but at a depth where it must not be recognised.
    QTest::newRow("deeper than the table") << a + "Desktop/Desktop"
                                           << "";
    QTest::newRow("outside the profiles") << tree.filePath("Desktop") << "";
}

void TestKnownFolders::displayNames()
{
    QFETCH(QString, path);
    QFETCH(QString, russianName);
    // An empty expected name and a null QString compare equal, so the unlisted rows expect the
    // same in both languages.
    QCOMPARE(localizedFolderName(path), russian ? russianName : QString());
}

void TestKnownFolders::fromAnotherProfile()
{
    // Each profile answers for its own folders; the shared profile's folders for everyone.
    const QString bob = users() + "/bob";
    const QString ru = russian ? QString::fromUtf8("Рабочий стол") : QString();
    QCOMPARE(knownFolderDisplayName(bob, bob + "/Desktop"), ru);
    // Empty in the Russian run too: the folder has a name, but only when alice is the profile
    // asked.
    QCOMPARE(knownFolderDisplayName(bob, users() + "/alice/Desktop"), QString());
    QCOMPARE(knownFolderDisplayName(bob, users() + "/Public/Music"),
             russian ? QString::fromUtf8("Общая музыка") : QString());
}

// This list is narrower than the display names: Desktop has a name above but is not known here.
// The path must also match exactly, as the profile with a trailing slash is refused.
void TestKnownFolders::knownFolderPaths_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("known");

    const QString u = users();
    QTest::newRow("a profile") << u + "/alice" << true;
    QTest::newRow("the profiles") << u << true;
    QTest::newRow("above the profiles") << tree.path() << true;
    QTest::newRow("Pictures") << u + "/alice/Pictures" << true;
    QTest::newRow("Videos") << u + "/bob/Videos" << true;
    QTest::newRow("Public") << u + "/Public" << true;
    QTest::newRow("Desktop") << u + "/alice/Desktop" << false;
    QTest::newRow("trailing slash") << u + "/alice/" << false;
}

void TestKnownFolders::knownFolderPaths()
{
    QFETCH(QString, path);
    QFETCH(bool, known);
    QCOMPARE(hasLocalizedFolderName(path), russian && known);
    // This answer doesn't depend on the language, unlike the one above. Each call speaks for one
    // profile, so bob/Videos needs bob's call and one yes out of three is enough.
    QCOMPARE(isKnownFolderPath(users() + "/alice", path) || isKnownFolderPath(users() + "/bob", path) ||
                 isKnownFolderPath(users() + "/Public", path),
             known);
}

QTEST_GUILESS_MAIN(TestKnownFolders)
#include "tst_knownfolders.moc"
