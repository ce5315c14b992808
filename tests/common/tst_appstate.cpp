/*
 * Checks which file paths moduleFilePath() and appFilePath() report when a program or module is
 * reached by absolute, relative, linked or PATH-found names, and checks the two mode flags. The
 * executable has two roles: main() normally runs the Qt Test object, but with --child it becomes a
 * small helper that prints paths to standard output. The test object starts such helpers through
 * runChildProcess() and compares their lines with canonical paths stored by initTestCase(). The
 * folder tree and links built there are used by the later data rows, so it has to run first, as Qt
 * Test arranges.
 */
#include "appstate.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <cstring>

#include <dlfcn.h>
#include <unistd.h>

namespace {

using ProbeFunction = QString (*)();

void printLine(const QString &text)
{
    // One path per line in the file name encoding; runChildProcess() undoes both steps when it
    // decodes and splits the output.
    std::printf("%s\n", QFile::encodeName(text).constData());
}

// Child "paths": what a program started in the way the parent chose sees.
int runPathsChild(int argc, char **argv)
{
    const QString startedAs = QFile::decodeName(argv[0]);
    QCoreApplication app(argc, argv);
    setAppFilePath(startedAs);
    printLine(moduleFilePath());
    printLine(appFilePath());
    printLine(startedAs);
    return 0;
}

// Child "probe <module>": loads the module the way the parent chose, asks it for its path, then
// asks again after leaving the working folder that a relative load depended on.
int runProbeChild(int argc, char **argv)
{
    // main() only guarantees three arguments, while this mode also needs the module path in
    // argv[3]. The exit code 2 reaches the parent as a "child failed" line.
    if (argc < 4)
        return 2;
    QCoreApplication app(argc, argv);
    // RTLD_NOW makes unresolved symbols fail here instead of at the first call, and RTLD_LOCAL
    // keeps the module's symbols from serving libraries loaded later.
    void *module = ::dlopen(argv[3], RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        std::fprintf(stderr, "dlopen: %s\n", ::dlerror());
        return 2;
    }
    const auto probe = reinterpret_cast<ProbeFunction>(::dlsym(module, "probeModuleFilePath"));
    if (!probe)
        return 2;
    printLine(probe());
    // From here a relative argv[3] no longer leads to the module, so the second answer is right
    // only if it does not depend on the current folder.
    if (::chdir("/") != 0)
        return 2;
    printLine(probe());
    return 0;
}

int runChild(int argc, char **argv)
{
    if (std::strcmp(argv[2], "paths") == 0)
        return runPathsChild(argc, argv);
    if (std::strcmp(argv[2], "probe") == 0)
        return runProbeChild(argc, argv);
    return 2;
}

// Resolves links and dots, and gives an empty string when the file does not exist.
QString canonical(const QString &path)
{
    return QFileInfo(path).canonicalFilePath();
}

} // namespace

// Qt Test runs the private slots in declaration order, with initTestCase() once at the start and
// cleanup() after each test function or data row. A slot ending in _data supplies the rows for the
// slot of the same name without the suffix.
class TestAppState : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void moduleFilePathInProgram();
    void programStartedInDifferentWays_data();
    void programStartedInDifferentWays();
    void setAppFilePathResolvesTheGivenPath_data();
    void setAppFilePathResolvesTheGivenPath();
    void moduleFilePathInLoadedModule();
    void moduleLoadedInDifferentWays_data();
    void moduleLoadedInDifferentWays();
    void flags();

private:
    QStringList runChildProcess(const QString &program, const QStringList &arguments,
                                const QString &workingDir, const QString &pathVariable = QString());

    // Owns the folder tree on disk, which is removed when the test object is destroyed.
    QTemporaryDir temp;
    QString realExe;
    QString realModule;
    QString linksDir;
    QString fakeProgram;
    QString savedCurrent;
    QByteArray savedPath;
};

void TestAppState::initTestCase()
{
    QVERIFY(temp.isValid());
    realExe = canonical(QCoreApplication::applicationFilePath());
    // The data rows spell out this file name, so a renamed executable has to fail here.
    QVERIFY(realExe.endsWith("/tst_appstate"));
    QVERIFY(QFileInfo(realExe).isExecutable());
    realModule = canonical(TOMLIVAR_PROBE_MODULE);
    QVERIFY2(!realModule.isEmpty(), TOMLIVAR_PROBE_MODULE);

    // <temp>/links: links to the test program and to the probe module.
    // <temp>/prog: a stand-in program file, a folder, and <temp>/links/fake-link pointing at the file.
    const QString t = canonical(temp.path());
    linksDir = t + "/links";
    QVERIFY(QDir().mkpath(linksDir));
    QVERIFY(QFile::link(realExe, linksDir + "/tool-link"));
    QVERIFY(QFile::link(realModule, linksDir + "/probe-link.so"));
    QVERIFY(QDir().mkpath(t + "/prog/sub"));
    fakeProgram = t + "/prog/fake-tool";
    QFile fake(fakeProgram);
    QVERIFY(fake.open(QIODevice::WriteOnly));
    fake.write("#!/bin/sh\n");
    fake.close();
    QVERIFY(fake.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                QFileDevice::ReadOther | QFileDevice::ExeOther));
    // A relative link target counts from the link's own folder, so links/../prog/fake-tool leads
    // to prog/fake-tool whatever the current folder is.
    QVERIFY(QFile::link("../prog/fake-tool", linksDir + "/fake-link"));

    // Taken before any test changes them, because cleanup() puts these values back after each row.
    savedCurrent = QDir::currentPath();
    savedPath = qgetenv("PATH");
}

void TestAppState::cleanup()
{
    QDir::setCurrent(savedCurrent);
    qputenv("PATH", savedPath);
}

// Returns the child's output lines. On a timeout, a failed start, a crash or a nonzero exit code
// it returns a single message line instead, which makes the caller's comparison fail. An empty
// pathVariable lets the child inherit the current environment.
QStringList TestAppState::runChildProcess(const QString &program, const QStringList &arguments,
                                          const QString &workingDir, const QString &pathVariable)
{
    QProcess child;
    child.setWorkingDirectory(workingDir);
    if (!pathVariable.isEmpty()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("PATH", pathVariable);
        child.setProcessEnvironment(environment);
    }
    child.start(program, arguments);
    if (!child.waitForFinished(30000)) {
        child.kill();
        // Waits for the killed child to end, so that the QProcess is not destroyed while it is
        // still running.
        child.waitForFinished();
        return {"child did not finish"};
    }
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        return {
            QString("child failed: %1 %2").arg(child.exitCode()).arg(QString(child.readAllStandardError()))};
    // Skipping empty parts drops the piece after the last newline. It also drops a path printed as
    // empty, so three printed lines would arrive as two and fail the size check.
    return QFile::decodeName(child.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

void TestAppState::moduleFilePathInProgram()
{
    QCOMPARE(moduleFilePath(), realExe);
}

void TestAppState::programStartedInDifferentWays_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("workingDir");
    QTest::addColumn<QString>("pathVariable");
    QTest::addColumn<QString>("argv0");

    const QStringList child{"--child", "paths"};
    const QString exeDir = QFileInfo(realExe).path();
    const QString t = canonical(temp.path());
    // For example, from /tmp/x to /build/t/tst_appstate this gives ../../build/t/tst_appstate.
    // Both ends are canonical so that the number of ".." steps fits the real folders.
    const QString relativeFromTemp = QDir(t).relativeFilePath(realExe);
    const QString pathPrefix = ":/usr/bin:/bin";

    QTest::newRow("absolute path") << realExe << child << t << QString() << realExe;
    QTest::newRow("./name from the program's folder")
        << "./tst_appstate" << child << exeDir << QString() << "./tst_appstate";
    QTest::newRow("relative path from elsewhere")
        << relativeFromTemp << child << t << QString() << relativeFromTemp;
    QTest::newRow("symbolic link") << linksDir + "/tool-link" << child << t << QString()
                                   << linksDir + "/tool-link";
    QTest::newRow("relative symbolic link")
        << "./tool-link" << child << linksDir << QString() << "./tool-link";
    // The shell looks the bare name up in the child's PATH and passes it on unchanged as argv[0].
    // With exec the program replaces the shell, so the output and exit code are its own.
    QTest::newRow("bare name on PATH") << "/bin/sh" << QStringList{"-c", "exec tst_appstate --child paths"}
                                       << t << exeDir + pathPrefix << "tst_appstate";
    QTest::newRow("bare name of a link on PATH")
        << "/bin/sh" << QStringList{"-c", "exec tool-link --child paths"} << t << linksDir + pathPrefix
        << "tool-link";
}

void TestAppState::programStartedInDifferentWays()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(QString, workingDir);
    QFETCH(QString, pathVariable);
    QFETCH(QString, argv0);

    const QStringList lines = runChildProcess(program, arguments, workingDir, pathVariable);
    QCOMPARE(lines.size(), 3);
    // The child really was started the way this row means.
    QCOMPARE(lines.at(2), argv0);
    QCOMPARE(lines.at(0), realExe);
    QCOMPARE(lines.at(1), realExe);
}

void TestAppState::setAppFilePathResolvesTheGivenPath_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("currentDir");
    QTest::addColumn<QString>("pathVariable");
    QTest::addColumn<QString>("expected");

    const QString t = canonical(temp.path());
    const QString prog = t + "/prog";
    // Marks rows that leave PATH as it is.
    const QString none;
    QTest::newRow("./name") << "./fake-tool" << prog << none << fakeProgram;
    QTest::newRow("../ path") << "../prog/fake-tool" << linksDir << none << fakeProgram;
    // The current folder holds no fake-tool, so only the PATH search can find it.
    QTest::newRow("bare name on PATH") << "fake-tool" << t << prog << fakeProgram;
    QTest::newRow("bare name of a link on PATH") << "fake-link" << t << linksDir << fakeProgram;
    QTest::newRow("through a link") << linksDir + "/fake-link" << t << none << fakeProgram;
    QTest::newRow("relative link") << "links/fake-link" << t << none << fakeProgram;
    QTest::newRow("absolute path") << fakeProgram << t << none << fakeProgram;
    // Here prog//./sub/../fake-tool reduces to prog/fake-tool; the sub folder was created so that
    // the ".." step also works on disk.
    QTest::newRow("unclean absolute path") << prog + "//./sub/../fake-tool" << t << none << fakeProgram;
    // What names no program file falls back to the running program's own file.
    QTest::newRow("bare name not on PATH") << "no-such-tool" << t << prog << realExe;
    QTest::newRow("missing relative path") << "./no-such-tool" << prog << none << realExe;
    // Folders usually carry execute permission too, so a check of that permission alone would
    // accept this one.
    QTest::newRow("a folder") << prog + "/sub" << t << none << realExe;
    QTest::newRow("empty") << "" << t << none << realExe;
}

void TestAppState::setAppFilePathResolvesTheGivenPath()
{
    QFETCH(QString, given);
    QFETCH(QString, currentDir);
    QFETCH(QString, pathVariable);
    QFETCH(QString, expected);

    QVERIFY(QDir::setCurrent(currentDir));
    // Changes the test process itself, unlike the child tests, so the next row relies on cleanup()
    // to restore PATH and the current folder.
    if (!pathVariable.isEmpty())
        qputenv("PATH", QFile::encodeName(pathVariable));
    setAppFilePath(given);
    QCOMPARE(appFilePath(), expected);
}

void TestAppState::moduleFilePathInLoadedModule()
{
    void *module = ::dlopen(TOMLIVAR_PROBE_MODULE, RTLD_NOW | RTLD_LOCAL);
    QVERIFY2(module, ::dlerror());
    const auto probe = reinterpret_cast<ProbeFunction>(::dlsym(module, "probeModuleFilePath"));
    QVERIFY(probe);
    // The call runs the copy of moduleFilePath() built into the module, so the module's file is
    // expected and not the program's.
    QCOMPARE(probe(), realModule);
    // The program's own copy still names the program.
    QCOMPARE(moduleFilePath(), realExe);
    ::dlclose(module);
}

void TestAppState::moduleLoadedInDifferentWays_data()
{
    QTest::addColumn<QString>("loadPath");
    QTest::addColumn<QString>("workingDir");

    const QString moduleDir = QFileInfo(realModule).path();
    const QString moduleName = QFileInfo(realModule).fileName();
    const QString t = canonical(temp.path());
    QTest::newRow("absolute path") << realModule << t;
    // The "./" matters: dlopen searches the library folders for a name without a slash instead of
    // using the current folder.
    QTest::newRow("./name") << "./" + moduleName << moduleDir;
    // For a module at /b/m/p.so this loads m/p.so with /b as the working folder.
    QTest::newRow("relative path from the parent folder")
        << QFileInfo(moduleDir).fileName() + "/" + moduleName << QFileInfo(moduleDir).path();
    QTest::newRow("symbolic link") << linksDir + "/probe-link.so" << t;
    QTest::newRow("relative symbolic link") << "./probe-link.so" << linksDir;
}

void TestAppState::moduleLoadedInDifferentWays()
{
    QFETCH(QString, loadPath);
    QFETCH(QString, workingDir);

    // Each row gets a new process because dlopen hands back the existing module when the same file
    // is already loaded, which would hide the new load path.
    const QStringList lines = runChildProcess(realExe, {"--child", "probe", loadPath}, workingDir);
    // The two equal entries are the answers before and after the child changes to the root folder.
    QCOMPARE(lines, QStringList({realModule, realModule}));
}

// Changes one flag while checking the other, so flags sharing storage would be noticed. Both must
// start as false and are false again at the end.
void TestAppState::flags()
{
    QCOMPARE(isElevatedMode(), false);
    QCOMPARE(isSilentMode(), false);
    setElevatedMode(true);
    QCOMPARE(isElevatedMode(), true);
    QCOMPARE(isSilentMode(), false);
    setSilentMode(true);
    setElevatedMode(false);
    QCOMPARE(isElevatedMode(), false);
    QCOMPARE(isSilentMode(), true);
    setSilentMode(false);
    QCOMPARE(isSilentMode(), false);
}

int main(int argc, char **argv)
{
    // Decided before Qt Test sees the arguments, since it would reject --child and its own report
    // would mix with the printed paths. The count check also lets runChild() read argv[2].
    if (argc >= 3 && std::strcmp(argv[1], "--child") == 0)
        return runChild(argc, argv);
    QCoreApplication app(argc, argv);
    TestAppState test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_appstate.moc"
