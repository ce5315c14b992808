#include "aboutdialog.h"
#include "committedtranslations.h"
#include "settingsdialog.h"
#include "translation.h"
#include "urlspy.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QtTest>

#include <zlib.h>

// Built three times: beside the codec library, in the folder without it, and beside a stand-in that
// the loader refuses (interface type 1).
#if defined(TOMLIVAR_CODEC_STANDIN)
constexpr bool libraryPresent = true;
constexpr bool libraryUsable = false;
#elif defined(TOMLIVAR_NO_CODEC)
constexpr bool libraryPresent = false;
constexpr bool libraryUsable = false;
#else
constexpr bool libraryPresent = true;
constexpr bool libraryUsable = true;
#endif

namespace {

const QStringList labelNames{"lbAbout", "lbAbout7Zip", "lblQtInfo", "lbAboutQt5Ext"};

// The only Latin words the dialog may show: our name, the words of the credits and of the three hosts.
const QSet<QString> allowedLatinWords{"Tomlivar",   "version", "Qt",  "7zip", "plugin", "zlib", "The",
                                      "developers", "www",     "zip", "org",  "qt",     "io",   "net"};

QString russian(const char *source)
{
    static const CommittedTranslations texts;
    return texts.russian(QStringLiteral("AboutDialog"), QLatin1String(source));
}

QLabel *label(const QWidget *dialog, const QString &name)
{
    return dialog->findChild<QLabel *>(name);
}

// What a label shows, as plain text.
QString shownText(const QLabel *label)
{
    if (label->textFormat() != Qt::RichText)
        return label->text();
    QTextDocument document;
    document.setHtml(label->text());
    // Raw: the plain form turns unbreakable blanks into plain ones.
    return document.toRawText();
}

QStringList addresses(const QLabel *label)
{
    QStringList found;
    QRegularExpressionMatchIterator links =
        QRegularExpression(QStringLiteral("href=\"([^\"]*)\"")).globalMatch(label->text());
    while (links.hasNext())
        found << links.next().captured(1);
    return found;
}

// The version that the "7z" command, the same build of the library, names in its banner.
QString bannerVersion()
{
    QProcess banner;
    banner.start(QStringLiteral("7z"), {QStringLiteral("i")});
    if (!banner.waitForFinished(30000))
        return QString();
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("^7-Zip[^\\n]* (\\d+\\.\\d\\d) : "),
                           QRegularExpression::MultilineOption)
            .match(QString::fromLocal8Bit(banner.readAllStandardOutput()));
    return match.captured(1);
}

// Set in the private copy that runs beside a link to nothing.
const char *const danglingVariable = "TOMLIVAR_DANGLING_CODEC";

// In that copy: the loader cannot use the link, so the About dialog credits no codec library, and the
// settings dialog offers only the program's own format.
int runBesideDanglingLink()
{
    const AboutDialog about;
    if (!about.findChild<QLabel *>(QStringLiteral("lbAbout7Zip"))->isHidden())
        return 2;
    const SettingsDialog settings;
    QStringList associations;
    for (const QCheckBox *box : settings.findChildren<QCheckBox *>()) {
        if (box->objectName().startsWith(QLatin1String("cbAssociations")))
            associations << box->text();
    }
    return associations == QStringList{QStringLiteral("qz")} ? 0 : 3;
}

} // namespace

class AboutDialogTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void libraryBesideTheProgram();
    void aboutLine_data();
    void aboutLine();
    void codecLine_data();
    void codecLine();
    void codecLineMakesTheDialogTaller();
    void versions();
    void links_data();
    void links();
    void latinWords_data();
    void latinWords();
    void keyboardOpensLink();
    void frame_data();
    void frame();
    void danglingLibraryLink();

private:
    void addLanguageRows();
    bool inRussian() const;
};

void AboutDialogTest::initTestCase()
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QVERIFY(!russian(" version ").isEmpty());
}

void AboutDialogTest::cleanup()
{
    loadTranslation(31);
}

// Each case runs in English and after the Russian translation is installed.
void AboutDialogTest::addLanguageRows()
{
    QTest::addColumn<int>("language");
    QTest::newRow("English") << 31;
    QTest::newRow("Russian") << 96;
}

bool AboutDialogTest::inRussian() const
{
    QFETCH(int, language);
    loadTranslation(language);
    return language == 96;
}

void AboutDialogTest::libraryBesideTheProgram()
{
    const QFileInfo library(QCoreApplication::applicationDirPath() + QStringLiteral("/7z.so"));
    QCOMPARE(library.exists(), libraryPresent);
}

void AboutDialogTest::aboutLine_data()
{
    addLanguageRows();
}

void AboutDialogTest::aboutLine()
{
    const bool translated = inRussian();
    const AboutDialog dialog;
    const QLabel *about = label(&dialog, QStringLiteral("lbAbout"));
    QCOMPARE(about->textFormat(), Qt::PlainText);
    if (!translated) {
        QCOMPARE(about->text(), QString::fromUtf8("Tomlivar version 1.7.0\n© 2026 The Tomlivar developers"));
        return;
    }
    QVERIFY(russian(" version ") != QLatin1String(" version "));
    QVERIFY(russian("The Tomlivar developers") != QLatin1String("The Tomlivar developers"));
    QCOMPARE(about->text(), QStringLiteral("Tomlivar") + russian(" version ") +
                                QStringLiteral("1.7.0\n© 2026 ") + russian("The Tomlivar developers"));
}

void AboutDialogTest::codecLine_data()
{
    addLanguageRows();
}

void AboutDialogTest::codecLine()
{
    const bool translated = inRussian();
    AboutDialog dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QLabel *codec = label(&dialog, QStringLiteral("lbAbout7Zip"));
    // Only a library that the loader accepts is one the program uses.
    QCOMPARE(codec->isVisible(), libraryUsable);
    if (!libraryUsable)
        return;
    const QString version = bannerVersion();
    QVERIFY(!version.isEmpty());
    const QString words =
        translated ? russian("7zip plugin version %1") : QStringLiteral("7zip plugin version %1");
    QVERIFY(!words.isEmpty());
    QVERIFY2(shownText(codec).startsWith(words.arg(version)), qPrintable(shownText(codec)));
}

void AboutDialogTest::codecLineMakesTheDialogTaller()
{
    AboutDialog dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QLabel *codec = label(&dialog, QStringLiteral("lbAbout7Zip"));
    const int height = dialog.height();
    if (codec->isVisible()) {
        codec->hide();
        QTRY_VERIFY(dialog.height() < height);
    } else {
        // Shown by hand, an empty line still takes room.
        codec->setText(QStringLiteral("7zip"));
        codec->show();
        QTRY_VERIFY(dialog.height() > height);
    }
    QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
}

void AboutDialogTest::versions()
{
    const AboutDialog dialog;
    const QString qt = shownText(label(&dialog, QStringLiteral("lblQtInfo")));
    // The Qt that runs, not the one the program was built against.
    QVERIFY2(qt.startsWith(QStringLiteral("Qt version ") + QLatin1String(qVersion()) + QChar(0xA0)),
             qPrintable(qt));
    QVERIFY(!qt.contains(QStringLiteral("5.14.1")));
    const QString zlib = shownText(label(&dialog, QStringLiteral("lbAboutQt5Ext")));
    QVERIFY2(zlib.startsWith(QStringLiteral("zlib version ") + QLatin1String(zlibVersion()) + QChar(0xA0)),
             qPrintable(zlib));
    // Four unbreakable blanks before each link, which plain blanks would fold into one.
    QVERIFY2(qt.contains(QString(4, QChar(0xA0)) + QStringLiteral("(www.qt.io)")), qPrintable(qt));
    QVERIFY2(zlib.contains(QString(4, QChar(0xA0)) + QStringLiteral("(zlib.net)")), qPrintable(zlib));
}

void AboutDialogTest::links_data()
{
    addLanguageRows();
}

void AboutDialogTest::links()
{
    inRussian();
    const AboutDialog dialog;
    QStringList all;
    for (const QString &name : labelNames) {
        const QLabel *shown = label(&dialog, name);
        QVERIFY(shown);
        const QStringList found = addresses(shown);
        if (found.isEmpty())
            continue;
        QCOMPARE(shown->textFormat(), Qt::RichText);
        QVERIFY(shown->openExternalLinks());
        QCOMPARE(shown->textInteractionFlags(), Qt::TextInteractionFlags(Qt::TextBrowserInteraction));
        all += found;
    }
    QStringList expected{"https://www.qt.io/", "https://zlib.net/"};
    if (libraryUsable)
        expected.prepend(QStringLiteral("https://www.7-zip.org/"));
    QCOMPARE(all, expected);
}

void AboutDialogTest::latinWords_data()
{
    addLanguageRows();
}

// So the dialog can name nothing but what it credits.
void AboutDialogTest::latinWords()
{
    inRussian();
    const AboutDialog dialog;
    for (const QString &name : labelNames) {
        const QLabel *shown = label(&dialog, name);
        for (const QString &word : shownText(shown).split(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")),
                                                          Qt::SkipEmptyParts)) {
            if (word.contains(QRegularExpression(QStringLiteral("[A-Za-z]"))))
                QVERIFY2(allowedLatinWords.contains(word), qPrintable(name + QStringLiteral(": ") + word));
        }
    }
}

void AboutDialogTest::keyboardOpensLink()
{
    UrlSpy spy;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &spy, "open");
    AboutDialog dialog;
    dialog.show();
    dialog.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QLabel *qt = label(&dialog, QStringLiteral("lblQtInfo"));
    qt->setFocus();
    QTRY_VERIFY(qt->hasFocus());
    QTest::keyClick(qt, Qt::Key_Tab);
    QTest::keyClick(qt, Qt::Key_Return);
    QTRY_COMPARE(spy.urls, QList<QUrl>{QUrl(QStringLiteral("https://www.qt.io/"))});
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
}

void AboutDialogTest::frame_data()
{
    addLanguageRows();
}

void AboutDialogTest::frame()
{
    const bool translated = inRussian();
    AboutDialog dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
    QCOMPARE(dialog.size(), dialog.minimumSize());
    QVERIFY(!dialog.windowIcon().isNull());
    QVERIFY(!dialog.windowFlags().testFlag(Qt::WindowContextHelpButtonHint));
    QCOMPARE(dialog.windowTitle(), translated ? russian("About") : QStringLiteral("About"));
    QVERIFY(!dialog.windowTitle().isEmpty());
}

// A copy of this program in a folder of its own, beside a "7z.so" that links to nothing: the tests
// that share the output folders never see a library come or go.
void AboutDialogTest::danglingLibraryLink()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString copy = folder.filePath(QStringLiteral("tst_aboutdialog"));
    QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), copy));
    QVERIFY(QFile::link(folder.filePath(QStringLiteral("missing/7z.so")),
                        folder.filePath(QStringLiteral("7z.so"))));
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QLatin1String(danglingVariable), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(copy, QStringList());
    QVERIFY(child.waitForFinished(60000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
}

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (qEnvironmentVariableIsSet(danglingVariable))
        return runBesideDanglingLink();
    AboutDialogTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_aboutdialog.moc"
