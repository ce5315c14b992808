#include "registry.h"
#include "shellhost.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QProcess>
#include <QXmlStreamReader>
#include <QtTest>

#include <cstring>
#include <memory>

#include <sys/stat.h>

using namespace shell;
using namespace shellhost;
using Codec = Layout::Codec;

Q_DECLARE_METATYPE(Layout::Codec)
Q_DECLARE_METATYPE(DataObject::Medium)

namespace {

constexpr UINT firstId = 100;
constexpr UINT noItem = 0xFFFFFFFFu;
const QString settingsKey = QStringLiteral("Software\\Tomlivar\\Settings");

// The option the program must be started with for each item, as its command line reads them.
const QHash<QString, QString> itemOptions = {
    {"Open archive...", "-c=o"},
    {"Add to archive...", "-c=a"},
    {"Add to archive and send...", "-c=as"},
    {"Extract the archive...", "-c=e"},
    {"Extract here", "-c=eh"},
    {"Extract to ", "-c=ed"},
    {"Extract the archives...", "-c=em"},
    {"Extract all here", "-c=em_here"},
    {"Extract each to its folder", "-c=em_to_archive_dir"},
};

const QStringList addItems{"Add to archive...", "Add to archive and send..."};

QStringList oneArchiveItems(const QString &folderName)
{
    return {"Open archive...",        "Add to archive...", "Add to archive and send...",
            "Extract the archive...", "Extract here",      "Extract to " + folderName};
}

const QStringList severalArchiveItems{"Add to archive...", "Add to archive and send...",
                                      "Extract the archives...", "Extract all here",
                                      "Extract each to its folder"};

// The committed Russian texts of the menu.
const QHash<QString, QString> &russianTexts()
{
    static const QHash<QString, QString> texts = [] {
        QHash<QString, QString> read;
        QFile file(QStringLiteral(TOMLIVAR_SOURCE_DIR "/resources/lang/TomlivarSh_ru.ts"));
        if (!file.open(QIODevice::ReadOnly))
            return read;
        QXmlStreamReader xml(&file);
        QString source;
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (xml.name() == QLatin1String("source"))
                source = xml.readElementText();
            else if (xml.name() == QLatin1String("translation"))
                read.insert(source, xml.readElementText());
        }
        return read;
    }();
    return texts;
}

// An English item text as the menu shows it in the given language; "Extract to " keeps its folder name.
QString shownText(const QString &english, bool russian)
{
    if (!russian)
        return english;
    const QString extractTo = QStringLiteral("Extract to ");
    if (english.startsWith(extractTo))
        return russianTexts().value(extractTo) + english.mid(extractTo.size());
    return russianTexts().value(english);
}

QStringList shownTexts(const QStringList &english, bool russian)
{
    QStringList shown;
    for (const QString &text : english)
        shown << shownText(text, russian);
    return shown;
}

// With "DefaultLanguage" unset the menu follows the system's language.
bool systemIsRussian()
{
    return QLocale::system().language() == QLocale::Russian;
}

bool runQuietly(const QString &program, const QStringList &arguments, const QString &folder)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(program, arguments);
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

// Makes each "kind:name" in folder: "any" a file of any content, "text" a text file, "dir" a folder,
// "fifo" a named pipe, "zip" and "7z" archives made by the 7z command.
bool makeFiles(const QString &folder, const QStringList &specs)
{
    if (!QDir().mkpath(folder))
        return false;
    for (const QString &spec : specs) {
        const QString kind = spec.section(':', 0, 0);
        const QString path = folder + '/' + spec.section(':', 1);
        bool made = false;
        if (kind == "any" || kind == "text") {
            QFile file(path);
            made = file.open(QIODevice::WriteOnly) && file.write("not an archive, whatever its name\n") > 0;
        } else if (kind == "dir") {
            made = QDir().mkpath(path);
        } else if (kind == "fifo") {
            made = ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
        } else if (kind == "zip" || kind == "7z") {
            const QString seed = folder + "/.seed.txt";
            QFile file(seed);
            made = file.open(QIODevice::WriteOnly) && file.write("archived\n") > 0;
            file.close();
            made = made && runQuietly("7z", {"a", "-bd", "-y", "-t" + kind, path, seed}, folder) &&
                   QFile::remove(seed);
        }
        if (!made)
            return false;
    }
    return true;
}

QStringList inFolder(const QString &folder, const QStringList &names)
{
    QStringList paths;
    for (const QString &name : names)
        paths << folder + '/' + name;
    return paths;
}

QByteArrayList expectedRecord(const QString &program, const QString &option, const QStringList &paths)
{
    QByteArrayList record{QFile::encodeName(program), option.toUtf8(), "--"};
    for (const QString &path : paths)
        record << QFile::encodeName(path);
    return record;
}

void setSetting(const QString &name, const QVariant &value)
{
    QVERIFY(registry::writeValue(registry::Hive::CurrentUser, settingsKey, name, value));
}

Layout::Options optionsWith(Codec codec)
{
    Layout::Options options;
    options.codec = codec;
    return options;
}

// One handler of a private copy of the module, with the selection handed over and its menu built.
struct Session
{
    explicit Session(Codec codec = Codec::Absent) : Session(optionsWith(codec)) {}
    explicit Session(const Layout::Options &options) : layout(options)
    {
        if (!layout.isValid())
            return;
        module = std::make_unique<LoadedModule>(layout.modulePath());
        if (module->isLoaded())
            handler = createHandler(*module);
    }
    ~Session()
    {
        handler = Handler();
        for (HMENU menu : menus)
            DestroyMenu(menu);
    }
    bool isValid() const { return layout.isValid() && module && module->isLoaded() && handler.isValid(); }

    QString work() const { return layout.path("work"); }

    HRESULT initialize(const QStringList &paths, DataObject::Medium medium = DataObject::Medium::Kept)
    {
        const ComRef<DataObject> data = DataObject::create(paths, medium);
        return handler.init->Initialize(nullptr, data.get(), nullptr);
    }

    // A query into a new host menu at position 1, ids from 100.
    HRESULT query(HMENU *menu = nullptr, UINT idCmdLast = firstId + 50)
    {
        HMENU hostMenu = makeHostMenu();
        menus << hostMenu;
        if (menu)
            *menu = hostMenu;
        return handler.menu->QueryContextMenu(hostMenu, 1, firstId, idCmdLast, 0);
    }

    HRESULT invoke(std::uintptr_t offset)
    {
        CMINVOKECOMMANDINFO info = invokeRecord(offset);
        return handler.menu->InvokeCommand(&info);
    }

    // Hands over paths that are no archives and runs the first item, "Add to archive...": the records
    // the stub left, which should be exactly the one of that command.
    QList<QByteArrayList> recordsOfAdding(const QStringList &paths)
    {
        if (initialize(paths) != S_OK || query() != 2 || invoke(0) != S_OK || !layout.waitForRecords(1))
            return {};
        return layout.records();
    }

    Layout layout;
    std::unique_ptr<LoadedModule> module;
    Handler handler;
    QList<HMENU> menus;
};

// The submenu that a query put at position 1 of the host menu, after checking the host menu's shape.
HMENU submenuOf(HMENU hostMenu)
{
    const QList<MenuItem> items = readMenu(hostMenu);
    if (items.size() != 4 || items.at(1).text != "Tomlivar" || items.at(1).id != noItem || !items.at(1).popup)
        return nullptr;
    if (items.at(0).text != "Open" || items.at(2).text != "Copy" || items.at(3).text != "Properties")
        return nullptr;
    return items.at(1).popup;
}

QList<UINT> idsOf(HMENU menu)
{
    QList<UINT> ids;
    for (const MenuItem &item : readMenu(menu))
        ids << item.id;
    return ids;
}

QList<UINT> expectedIds(int count)
{
    QList<UINT> ids;
    for (int i = 0; i < count; ++i)
        ids << firstId + UINT(i);
    return ids;
}

} // namespace

class ContextMenuTest : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void menus_data();
    void menus();
    void language_data();
    void language();
    void commands_data();
    void commands();
    void programAboveModule();
    void pathsArriveWhole();
    void refusals_data();
    void refusals();
    void initialize_data();
    void initialize();
    void secondInitializeReplaces();
    void queryLimits_data();
    void queryLimits();
    void requery_data();
    void requery();
    void commandString_data();
    void commandString();
    void interfaces();
    void vtableSlots();
    void debugLines();
};

void ContextMenuTest::init()
{
    QFile::remove(registry::hiveFilePath(registry::Hive::CurrentUser));
    QFile::remove(registry::hiveFilePath(registry::Hive::LocalMachine));
}

void ContextMenuTest::menus_data()
{
    // clang-format off
    QTest::addColumn<Codec>("codec");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("selection");
    QTest::addColumn<bool>("appendNumber");
    QTest::addColumn<QStringList>("items");

    QTest::newRow("no codec, one own archive")
        << Codec::Absent << QStringList{"any:data.qz"} << QStringList{"data.qz"} << false << oneArchiveItems("data");
    QTest::newRow("no codec, numbered folder")
        << Codec::Absent << QStringList{"any:data.qz", "dir:data"} << QStringList{"data.qz"} << true
        << oneArchiveItems("data_1");
    QTest::newRow("no codec, a zip")
        << Codec::Absent << QStringList{"zip:a.zip"} << QStringList{"a.zip"} << false << addItems;
    QTest::newRow("codec, a zip")
        << Codec::Present << QStringList{"zip:a.zip"} << QStringList{"a.zip"} << false << oneArchiveItems("a");
    QTest::newRow("codec, a text file")
        << Codec::Present << QStringList{"text:t.txt"} << QStringList{"t.txt"} << false << addItems;
    QTest::newRow("codec, a folder")
        << Codec::Present << QStringList{"dir:f"} << QStringList{"f"} << false << addItems;
    // Detection never opens a named pipe, which would wait for a writer.
    QTest::newRow("codec, a pipe named like an archive")
        << Codec::Present << QStringList{"fifo:p.zip"} << QStringList{"p.zip"} << false << addItems;
    QTest::newRow("codec, three archives")
        << Codec::Present << QStringList{"zip:a.zip", "7z:b.7z", "zip:c.zip"} << QStringList{"a.zip", "b.7z", "c.zip"}
        << false << severalArchiveItems;
    QTest::newRow("codec, two archives and a text file")
        << Codec::Present << QStringList{"zip:a.zip", "7z:b.7z", "text:t.txt"} << QStringList{"a.zip", "t.txt", "b.7z"}
        << false << addItems;
    // clang-format on
}

void ContextMenuTest::menus()
{
    QFETCH(Codec, codec);
    QFETCH(QStringList, files);
    QFETCH(QStringList, selection);
    QFETCH(bool, appendNumber);
    QFETCH(QStringList, items);

    Session session(codec);
    QVERIFY(session.isValid());
    QVERIFY(makeFiles(session.work(), files));
    if (appendNumber)
        setSetting("AppendNumberToDirectory", true);

    QCOMPARE(session.initialize(inFolder(session.work(), selection)), S_OK);
    HMENU menu = nullptr;
    QCOMPARE(session.query(&menu), HRESULT(items.size()));
    HMENU submenu = submenuOf(menu);
    QVERIFY(submenu);
    QCOMPARE(menuTexts(submenu), shownTexts(items, systemIsRussian()));
    QCOMPARE(idsOf(submenu), expectedIds(items.size()));
    QCOMPARE(menuStaleCallCount(menu), 0);
}

void ContextMenuTest::language_data()
{
    QTest::addColumn<QVariant>("defaultLanguage");
    QTest::addColumn<bool>("russian");

    // The system's language is read once per process: each registration of this test runs the rows
    // of its own LANG.
    const QVariant absent;
    if (systemIsRussian()) {
        QTest::newRow("ru system, unset") << absent << true;
        QTest::newRow("ru system, 0") << QVariant(qint64(0)) << true;
        QTest::newRow("ru system, 370") << QVariant(qint64(370)) << true;
        QTest::newRow("ru system, 96") << QVariant(qint64(96)) << true;
        QTest::newRow("ru system, 31") << QVariant(qint64(31)) << false;
    } else {
        QTest::newRow("C system, unset") << absent << false;
        QTest::newRow("C system, 0") << QVariant(qint64(0)) << false;
        QTest::newRow("C system, 370") << QVariant(qint64(370)) << false;
        QTest::newRow("C system, 31") << QVariant(qint64(31)) << false;
        QTest::newRow("C system, 96") << QVariant(qint64(96)) << true;
    }
}

void ContextMenuTest::language()
{
    QFETCH(QVariant, defaultLanguage);
    QFETCH(bool, russian);

    if (defaultLanguage.isValid())
        setSetting("DefaultLanguage", defaultLanguage);
    // The language is chosen when the handler is made.
    Session session;
    QVERIFY(session.isValid());
    QVERIFY(makeFiles(session.work(), {"any:data.qz"}));
    QCOMPARE(session.initialize(inFolder(session.work(), {"data.qz"})), S_OK);
    HMENU menu = nullptr;
    QCOMPARE(session.query(&menu), HRESULT(6));
    HMENU submenu = submenuOf(menu);
    QVERIFY(submenu);
    QCOMPARE(idsOf(submenu), expectedIds(6));

    const QStringList texts = menuTexts(submenu);
    QCOMPARE(texts, shownTexts(oneArchiveItems("data"), russian));
    // The Russian "Extract to " keeps its trailing blank before the folder's name.
    const QString extractTo = russian ? russianTexts().value("Extract to ") : QString("Extract to ");
    QVERIFY(extractTo.endsWith(' '));
    QCOMPARE(texts.at(5), extractTo + "data");
    if (russian)
        QVERIFY(texts.at(5) != "Extract to data");
}

void ContextMenuTest::commands_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("selection");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QString>("option");

    struct Selection
    {
        const char *name;
        QStringList files;
        QStringList selection;
        QStringList items;
    };
    const Selection selections[] = {
        {"one archive", {"any:data.qz"}, {"data.qz"}, oneArchiveItems("data")},
        {"three archives",
         {"any:c.qz", "any:a.qz", "any:b.qz"},
         {"c.qz", "a.qz", "b.qz"},
         severalArchiveItems},
        {"a text file and a folder", {"text:t.txt", "dir:f"}, {"t.txt", "f"}, addItems},
    };
    for (const Selection &selection : selections) {
        for (int offset = 0; offset < selection.items.size(); ++offset) {
            QString item = selection.items.at(offset);
            if (item.startsWith("Extract to "))
                item = "Extract to ";
            QTest::addRow("%s: %s", selection.name, qPrintable(item))
                << selection.files << selection.selection << offset << itemOptions.value(item);
        }
    }
}

void ContextMenuTest::commands()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, selection);
    QFETCH(int, offset);
    QFETCH(QString, option);

    Session session;
    QVERIFY(session.isValid());
    QVERIFY(makeFiles(session.work(), files));
    const QStringList paths = inFolder(session.work(), selection);
    QCOMPARE(session.initialize(paths), S_OK);
    QVERIFY(session.query() > 0);

    QCOMPARE(session.invoke(std::uintptr_t(offset)), S_OK);
    QVERIFY(session.layout.waitForRecords(1));
    QCOMPARE(session.layout.records(),
             QList<QByteArrayList>{expectedRecord(session.layout.programPath(), option, paths)});
}

void ContextMenuTest::programAboveModule()
{
    Layout::Options options;
    options.moduleFolder = "shellext";
    Session session(options);
    QVERIFY(session.isValid());
    QVERIFY(!QFileInfo::exists(session.layout.path("app/shellext/Tomlivar")));
    const QStringList paths{session.work() + "/x.txt"};
    QCOMPARE(session.recordsOfAdding(paths),
             QList<QByteArrayList>{expectedRecord(session.layout.programPath(), "-c=a", paths)});
}

void ContextMenuTest::pathsArriveWhole()
{
    Session session;
    QVERIFY(session.isValid());
    const QString work = session.work();
    QString deep = work;
    while (QFile::encodeName(deep).size() < 3900)
        deep += "/" + QString(200, 'd');
    deep += QString::fromUtf8("/конец.txt");
    const QStringList paths{
        work + "/" + QString(300 - work.size() - 1, 'n'),
        deep,
        work + QString::fromUtf8("/a \"quoted\"\nname Архив.txt"),
        // A relative name that looks like an option stays a path after "--".
        "-c=ur",
    };
    QCOMPARE(paths.first().size(), 300);
    QVERIFY(QFile::encodeName(deep).size() > 3900 && QFile::encodeName(deep).size() < 4096);
    QCOMPARE(session.recordsOfAdding(paths),
             QList<QByteArrayList>{expectedRecord(session.layout.programPath(), "-c=a", paths)});
}

void ContextMenuTest::refusals_data()
{
    // clang-format off
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<HRESULT>("answer");
    QTest::addColumn<bool>("runsAddItem"); // the case itself runs offset 1, "Add to archive..."

    QTest::newRow("string verb") << "string verb" << E_FAIL << false;
    QTest::newRow("wide string verb") << "wide string verb" << E_FAIL << false;
    QTest::newRow("verb 0x10001") << "verb 0x10001" << E_FAIL << false;
    QTest::newRow("verb with only high bits set") << "verb 0x7F0000000001" << E_FAIL << false;
    QTest::newRow("wide record, verbs 1") << "wide record, verbs 1" << S_OK << true;
    QTest::newRow("offset past a short menu") << "offset past a short menu" << E_INVALIDARG << false;
    QTest::newRow("offset left from a longer menu") << "offset left from a longer menu" << E_INVALIDARG << false;
    QTest::newRow("no selection") << "no selection" << E_FAIL << false;
    QTest::newRow("null record") << "null record" << E_INVALIDARG << false;
    QTest::newRow("no program") << "no program" << E_FAIL << false;
    // clang-format on
}

void ContextMenuTest::refusals()
{
    QFETCH(QString, refusal);
    QFETCH(HRESULT, answer);
    QFETCH(bool, runsAddItem);

    Layout::Options options;
    options.withStub = refusal != "no program";
    Session session(options);
    QVERIFY(session.isValid());
    QVERIFY(makeFiles(session.work(), {"any:data.qz", "text:t.txt"}));
    const QStringList archive = inFolder(session.work(), {"data.qz"});
    const QStringList text = inFolder(session.work(), {"t.txt"});
    QCOMPARE(session.initialize(archive), S_OK);
    QCOMPARE(session.query(), HRESULT(6));

    CMINVOKECOMMANDINFOEX wide{};
    wide.cbSize = sizeof wide;
    wide.fMask = CMIC_MASK_UNICODE;
    // A handler that read the plain verb here would run offset 1.
    wide.lpVerb = reinterpret_cast<const char *>(std::uintptr_t(1));
    CMINVOKECOMMANDINFO plain = invokeRecord(1);
    CMINVOKECOMMANDINFO *info = &plain;

    DebugCapture capture;
    if (refusal == "string verb") {
        plain.lpVerb = "open";
    } else if (refusal == "wide string verb") {
        wide.lpVerbW = u"open";
        info = &wide;
    } else if (refusal == "verb 0x10001") {
        plain = invokeRecord(0x10001);
    } else if (refusal == "verb 0x7F0000000001") {
        plain = invokeRecord(std::uintptr_t(0x7F0000000001ull));
    } else if (refusal == "wide record, verbs 1") {
        wide.lpVerbW = reinterpret_cast<const WCHAR *>(std::uintptr_t(1));
        info = &wide;
    } else if (refusal == "offset past a short menu") {
        QCOMPARE(session.initialize(text), S_OK);
        QCOMPARE(session.query(), HRESULT(2));
        plain = invokeRecord(2);
    } else if (refusal == "offset left from a longer menu") {
        QCOMPARE(session.initialize(text), S_OK);
        QCOMPARE(session.query(), HRESULT(2));
        plain = invokeRecord(4);
    } else if (refusal == "no selection") {
        QCOMPARE(session.handler.init->Initialize(nullptr, nullptr, nullptr), S_OK);
        QCOMPARE(session.query(), HRESULT(0));
    } else if (refusal == "null record") {
        info = nullptr;
    }
    QCOMPARE(session.handler.menu->InvokeCommand(info), answer);
    const QStringList lines = capture.finish();

    if (runsAddItem) {
        QVERIFY(session.layout.waitForRecords(1));
        QCOMPARE(session.layout.records(),
                 QList<QByteArrayList>{expectedRecord(session.layout.programPath(), "-c=a", archive)});
        return;
    }
    if (refusal == "no program") {
        // The line names the program that was looked for: in the folder above the module's.
        const QString lookedFor = QFileInfo(session.layout.root()).canonicalFilePath() + "/Tomlivar";
        QVERIFY2(lines.contains("Tomlivar::ShellOverlay::InvokeCommand. ERROR: cannot start " + lookedFor),
                 qPrintable(lines.join('\n')));
        QVERIFY(session.layout.addStub());
    }

    // Nothing was started: a good command right after leaves exactly its own record.
    QCOMPARE(session.initialize(archive), S_OK);
    QCOMPARE(session.query(), HRESULT(6));
    QCOMPARE(session.invoke(1), S_OK);
    QVERIFY(session.layout.waitForRecords(1));
    QCOMPARE(session.layout.records(),
             QList<QByteArrayList>{expectedRecord(session.layout.programPath(), "-c=a", archive)});
}

void ContextMenuTest::initialize_data()
{
    // clang-format off
    QTest::addColumn<DataObject::Medium>("medium");
    QTest::addColumn<HRESULT>("answer");

    QTest::newRow("memory kept by the data object") << DataObject::Medium::Kept << S_OK;
    QTest::newRow("memory handed over") << DataObject::Medium::Handed << S_OK;
    QTest::newRow("GetData fails") << DataObject::Medium::Failing << E_FAIL;
    QTest::newRow("no memory in the medium") << DataObject::Medium::NullMemory << E_INVALIDARG;
    // clang-format on
}

void ContextMenuTest::initialize()
{
    QFETCH(DataObject::Medium, medium);
    QFETCH(HRESULT, answer);

    Session session;
    QVERIFY(session.isValid());
    const QStringList paths{session.work() + "/a.txt", session.work() + "/b.txt"};
    const ComRef<DataObject> data = DataObject::create(paths, medium);
    const std::uint32_t references = data->references();

    DebugCapture capture;
    QCOMPARE(session.handler.init->Initialize(nullptr, data.get(), nullptr), answer);
    const QStringList lines = capture.finish();

    QCOMPARE(data->getDataCalls(), 1);
    QCOMPARE(data->references(), references);
    if (data->lastBlock())
        QCOMPARE(globalLockCount(data->lastBlock()), 0);
    if (medium == DataObject::Medium::Failing)
        QVERIFY(lines.contains("Tomlivar::CShellContextMenu::Initialize. ERROR: pdtobj->GetData failed!"));
    // A refused selection leaves nothing selected.
    QCOMPARE(session.query(), HRESULT(answer == S_OK ? 2 : 0));
}

void ContextMenuTest::secondInitializeReplaces()
{
    Session session;
    QVERIFY(session.isValid());
    QVERIFY(makeFiles(session.work(), {"any:data.qz"}));
    QCOMPARE(session.initialize(inFolder(session.work(), {"data.qz"})), S_OK);
    const QStringList texts = inFolder(session.work(), {"one.txt", "two.txt"});
    QCOMPARE(session.recordsOfAdding(texts),
             QList<QByteArrayList>{expectedRecord(session.layout.programPath(), "-c=a", texts)});

    // A selection that cannot be read replaces the last one with none.
    QCOMPARE(session.initialize(texts, DataObject::Medium::Failing), E_FAIL);
    QCOMPARE(session.query(), HRESULT(0));
}

void ContextMenuTest::queryLimits_data()
{
    // clang-format off
    QTest::addColumn<QString>("limit");
    QTest::addColumn<QStringList>("items");

    QTest::newRow("room for two ids") << "room for two" << QStringList{"Open archive...", "Add to archive..."};
    QTest::newRow("no room") << "no room" << QStringList{};
    QTest::newRow("menu switched on") << "enabled" << oneArchiveItems("data");
    QTest::newRow("menu switched off") << "disabled" << QStringList{};
    QTest::newRow("no menu") << "no menu" << QStringList{};
    QTest::newRow("empty selection") << "empty selection" << QStringList{};
    // clang-format on
}

void ContextMenuTest::queryLimits()
{
    QFETCH(QString, limit);
    QFETCH(QStringList, items);

    if (limit == "enabled")
        setSetting("ContextMenuEnabled", true);
    if (limit == "disabled")
        setSetting("ContextMenuEnabled", false);
    Session session;
    QVERIFY(session.isValid());
    QVERIFY(makeFiles(session.work(), {"any:data.qz"}));
    QCOMPARE(session.initialize(limit == "empty selection" ? QStringList()
                                                           : inFolder(session.work(), {"data.qz"})),
             S_OK);

    HMENU menu = makeHostMenu();
    session.menus << menu;
    UINT idCmdLast = firstId + 50;
    if (limit == "room for two")
        idCmdLast = firstId + 1;
    if (limit == "no room")
        idCmdLast = firstId - 1;
    const HRESULT answer =
        session.handler.menu->QueryContextMenu(limit == "no menu" ? nullptr : menu, 1, firstId, idCmdLast, 0);
    QCOMPARE(answer, HRESULT(items.size()));
    if (items.isEmpty()) {
        // Not even an empty popup.
        QCOMPARE(menuTexts(menu), (QStringList{"Open", "Copy", "Properties"}));
    } else {
        HMENU submenu = submenuOf(menu);
        QVERIFY(submenu);
        QCOMPARE(menuTexts(submenu), shownTexts(items, systemIsRussian()));
        QCOMPARE(idsOf(submenu), expectedIds(items.size()));
    }
    // An offset the query did not hand out starts nothing.
    QCOMPARE(session.invoke(UINT(items.size())), limit == "empty selection" ? E_FAIL : E_INVALIDARG);
}

void ContextMenuTest::requery_data()
{
    QTest::addColumn<bool>("destroyFirstMenu");
    QTest::newRow("the file manager destroys the first menu") << true;
    QTest::newRow("the first menu stays") << false;
}

void ContextMenuTest::requery()
{
    QFETCH(bool, destroyFirstMenu);

    Session session;
    QVERIFY(session.isValid());
    QVERIFY(makeFiles(session.work(), {"any:data.qz"}));
    QCOMPARE(session.initialize(inFolder(session.work(), {"data.qz"})), S_OK);
    HMENU first = makeHostMenu();
    QCOMPARE(session.handler.menu->QueryContextMenu(first, 1, firstId, firstId + 50, 0), HRESULT(6));
    HMENU firstPopup = submenuOf(first);
    QVERIFY(firstPopup);
    if (destroyFirstMenu)
        QVERIFY(DestroyMenu(first));
    else
        session.menus << first;

    const QStringList texts = inFolder(session.work(), {"one.txt", "two.txt"});
    QCOMPARE(session.initialize(texts), S_OK);
    HMENU second = nullptr;
    QCOMPARE(session.query(&second), HRESULT(2));
    HMENU secondPopup = submenuOf(second);
    QVERIFY(secondPopup);
    QVERIFY(secondPopup != firstPopup);
    QCOMPARE(menuTexts(secondPopup), shownTexts(addItems, systemIsRussian()));

    // The first popup belonged to the first menu: it was neither destroyed again nor taken away.
    QCOMPARE(menuStaleCallCount(firstPopup), 0);
    QCOMPARE(menuStaleCallCount(first), 0);
    if (!destroyFirstMenu) {
        QVERIFY(IsMenu(firstPopup));
        QCOMPARE(submenuOf(first), firstPopup);
        QCOMPARE(menuTexts(firstPopup), shownTexts(oneArchiveItems("data"), systemIsRussian()));
    }

    QCOMPARE(session.invoke(0), S_OK);
    QVERIFY(session.layout.waitForRecords(1));
    QCOMPARE(session.layout.records(),
             QList<QByteArrayList>{expectedRecord(session.layout.programPath(), "-c=a", texts)});

    // Releasing the handler leaves the file manager's menus alone.
    session.handler = Handler();
    QCOMPARE(menuStaleCallCount(firstPopup), 0);
    QVERIFY(IsMenu(secondPopup));
}

void ContextMenuTest::commandString_data()
{
    // clang-format off
    QTest::addColumn<UINT>("type");
    QTest::addColumn<UINT>("cchMax");
    QTest::addColumn<bool>("nullName");
    QTest::addColumn<QByteArray>("written"); // the bytes written at the start of the buffer
    QTest::addColumn<HRESULT>("answer");

    const auto wide = [](const char16_t *text, int units) {
        return QByteArray(reinterpret_cast<const char *>(text), units * 2);
    };
    QTest::newRow("8-bit verb, cut") << GCS_VERBA << 4u << false << QByteArray("qzc\0", 4) << S_OK;
    QTest::newRow("wide verb, cut") << GCS_VERBW << 4u << false << wide(u"qzc", 4) << S_OK;
    QTest::newRow("8-bit help text") << GCS_HELPTEXTA << 64u << false << QByteArray("qzcmd12\0", 8) << S_OK;
    QTest::newRow("wide help text") << GCS_HELPTEXTW << 64u << false << wide(u"qzcmd12", 8) << S_OK;
    QTest::newRow("8-bit validation") << GCS_VALIDATEA << 64u << false << QByteArray() << S_OK;
    QTest::newRow("wide validation") << GCS_VALIDATEW << 64u << false << QByteArray() << S_OK;
    QTest::newRow("no room at all") << GCS_VERBA << 0u << false << QByteArray() << E_INVALIDARG;
    QTest::newRow("wide, no room at all") << GCS_VERBW << 0u << false << QByteArray() << E_INVALIDARG;
    QTest::newRow("room for the zero only") << GCS_VERBA << 1u << false << QByteArray("\0", 1) << S_OK;
    QTest::newRow("no name") << GCS_VERBW << 64u << true << QByteArray() << E_INVALIDARG;
    // clang-format on
}

void ContextMenuTest::commandString()
{
    QFETCH(UINT, type);
    QFETCH(UINT, cchMax);
    QFETCH(bool, nullName);
    QFETCH(QByteArray, written);
    QFETCH(HRESULT, answer);

    Session session;
    QVERIFY(session.isValid());
    const char sentinel = char(0xA5);
    QByteArray buffer(256, sentinel);
    QCOMPARE(
        session.handler.menu->GetCommandString(12, type, nullptr, nullName ? nullptr : buffer.data(), cchMax),
        answer);
    QCOMPARE(buffer.left(written.size()), written);
    QCOMPARE(buffer.mid(written.size()), QByteArray(256 - written.size(), sentinel));
}

void ContextMenuTest::interfaces()
{
    Session session;
    QVERIFY(session.isValid());
    IShellExtInit *init = session.handler.init.get();
    IContextMenu *menu = session.handler.menu.get();
    QVERIFY(static_cast<void *>(init) != static_cast<void *>(menu));

    // The object's IUnknown is its IShellExtInit part, from either part.
    for (IUnknown *part : {static_cast<IUnknown *>(init), static_cast<IUnknown *>(menu)}) {
        ComRef<IUnknown> unknown;
        QCOMPARE(part->QueryInterface(IID_IUnknown, unknown.putVoid()), S_OK);
        QCOMPARE(static_cast<void *>(unknown.get()), static_cast<void *>(init));
        ComRef<IShellExtInit> asInit;
        QCOMPARE(part->QueryInterface(IID_IShellExtInit, asInit.putVoid()), S_OK);
        QCOMPARE(asInit.get(), init);
        ComRef<IContextMenu> asMenu;
        QCOMPARE(part->QueryInterface(IID_IContextMenu, asMenu.putVoid()), S_OK);
        QCOMPARE(asMenu.get(), menu);

        void *other = reinterpret_cast<void *>(0x1);
        DebugCapture capture;
        QCOMPARE(part->QueryInterface(IID_IClassFactory, &other), E_NOINTERFACE);
        QVERIFY(
            capture.finish().contains("Tomlivar::CShellExt::QueryInterface(): Warning - Unknown Interface"));
        QCOMPARE(other, nullptr);
        QCOMPARE(part->QueryInterface(IID_IContextMenu, nullptr), E_POINTER);
    }
}

void ContextMenuTest::vtableSlots()
{
    Session session;
    QVERIFY(session.isValid());
    QVERIFY(makeFiles(session.work(), {"any:data.qz"}));
    void *menuPart = session.handler.menu.get();
    void *initPart = session.handler.init.get();
    void *factory = session.handler.factory.get();
    const auto slot = [](void *object, int index) { return (*static_cast<void ***>(object))[index]; };

    using AddRefSlot = std::uint32_t (*)(void *);
    for (void *object : {menuPart, initPart, factory}) {
        const std::uint32_t count = reinterpret_cast<AddRefSlot>(slot(object, 1))(object);
        QCOMPARE(reinterpret_cast<AddRefSlot>(slot(object, 2))(object), count - 1);
    }

    const ComRef<DataObject> data = DataObject::create(inFolder(session.work(), {"data.qz"}));
    using InitializeSlot = HRESULT (*)(void *, const void *, IDataObject *, void *);
    QCOMPARE(reinterpret_cast<InitializeSlot>(slot(initPart, 3))(initPart, nullptr, data.get(), nullptr),
             S_OK);

    HMENU menu = makeHostMenu();
    session.menus << menu;
    using QuerySlot = HRESULT (*)(void *, HMENU, UINT, UINT, UINT, UINT);
    QCOMPARE(reinterpret_cast<QuerySlot>(slot(menuPart, 3))(menuPart, menu, 1, firstId, firstId + 50, 0),
             HRESULT(6));
    using InvokeSlot = HRESULT (*)(void *, CMINVOKECOMMANDINFO *);
    CMINVOKECOMMANDINFO info = invokeRecord(4);
    QCOMPARE(reinterpret_cast<InvokeSlot>(slot(menuPart, 4))(menuPart, &info), S_OK);
    QVERIFY(session.layout.waitForRecords(1));
    QCOMPARE(session.layout.records().value(0).value(1), QByteArray("-c=eh"));
    using CommandStringSlot = HRESULT (*)(void *, UINT_PTR, UINT, UINT *, char *, UINT);
    char name[16] = {};
    QCOMPARE(
        reinterpret_cast<CommandStringSlot>(slot(menuPart, 5))(menuPart, 3, GCS_VERBA, nullptr, name, 16),
        S_OK);
    QCOMPARE(QByteArray(name), QByteArray("qzcmd3"));

    using CreateSlot = HRESULT (*)(void *, IUnknown *, const GUID *, void **);
    ComRef<IContextMenu> another;
    QCOMPARE(reinterpret_cast<CreateSlot>(slot(factory, 3))(factory, nullptr, &IID_IContextMenu,
                                                            another.putVoid()),
             S_OK);
    QVERIFY(another);
    using LockSlot = HRESULT (*)(void *, BOOL);
    QCOMPARE(reinterpret_cast<LockSlot>(slot(factory, 4))(factory, 1), S_OK);
    QCOMPARE(reinterpret_cast<LockSlot>(slot(factory, 4))(factory, 0), S_OK);
}

void ContextMenuTest::debugLines()
{
    Session session;
    QVERIFY(session.isValid());
    const QStringList paths = inFolder(session.work(), {"one.txt", QString::fromUtf8("два.txt")});
    DebugCapture capture;
    QCOMPARE(session.initialize(paths), S_OK);
    QCOMPARE(session.query(), HRESULT(2));
    QCOMPARE(session.invoke(1), S_OK);
    const QStringList lines = capture.finish();
    QVERIFY(session.layout.waitForRecords(1));

    // Whole UTF-8 lines, one per call, in the order of the calls.
    const QStringList expected{
        "Tomlivar::CShellExt::CShellContextMenu::Initialize",
        "Tomlivar::CShellContextMenu::Initialize. Files num 2",
        "Tomlivar::CShellContextMenu::Initialize. File " + paths.at(1),
        "Tomlivar::CShellContextMenu::Initialize. Exited",
        "Tomlivar::CShellContextMenu::QueryContextMenu",
        "Tomlivar::CShellContextMenu::InvokeCommand",
        "Tomlivar::ShellOverlay::InvokeCommand. CmdOffset == 1",
        "Tomlivar::ShellOverlay::InvokeCommand. Tomlivar name " + session.layout.programPath(),
    };
    int at = 0;
    for (const QString &line : expected) {
        const int found = lines.indexOf(line, at);
        QVERIFY2(found >= 0, qPrintable("missing or out of order: " + line + "\n" + lines.join('\n')));
        at = found + 1;
    }
    for (const QString &line : lines)
        QVERIFY2(line.startsWith("Tomlivar::"), qPrintable(line));
}

QTEST_APPLESS_MAIN(ContextMenuTest)
#include "tst_contextmenu.moc"
