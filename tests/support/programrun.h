#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

// The real program and outside tools, run as child processes by the end-to-end tests. Every run of the
// program gets a private HOME, XDG_* and TMPDIR and a time limit: offscreen, a box that nobody answers
// never returns, so a hang shows as a time-out instead of a stuck test.
namespace programrun {

struct Run
{
    bool finished = false;
    int exitCode = -1;
    QString log;
    // What the program wrote on standard error.
    QString errors;
};

struct Launch
{
    // The program file; the build's own by default.
    QString program = QStringLiteral(TOMLIVAR_BIN_DIR "/Tomlivar");
    // Started in front of the program, which follows as "$0" with the arguments after it, e.g.
    // {"bash", "-c", "ulimit -f 8; exec \"$0\" \"$@\""}.
    QStringList wrapper;
    int timeoutMs = 30000;
    // Changes to the environment, after the private folders: "NAME=value" sets, "NAME" removes.
    QStringList environment;
};

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The exit code of an outside tool, or -1 when it did not end normally within a minute.
inline int runTool(const QString &program, const QStringList &arguments, const QString &folder = {})
{
    QProcess process;
    if (!folder.isEmpty())
        process.setWorkingDirectory(folder);
    process.start(program, arguments);
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// What an outside tool writes on standard output, or an empty text when it failed.
inline QString toolOutput(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return QString();
    }
    const QString output = QString::fromUtf8(process.readAllStandardOutput());
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0 ? output : QString();
}

// The paths that 7z l lists, in its order; empty when it cannot list the archive.
inline QStringList listedBy7z(const QString &archive, const QString &password = QString())
{
    QStringList arguments{QStringLiteral("l"), QStringLiteral("-slt"), QStringLiteral("-ba")};
    if (!password.isEmpty())
        arguments << QStringLiteral("-p") + password;
    arguments << archive;
    const QString output = toolOutput(QStringLiteral("7z"), arguments);
    QStringList paths;
    static const QRegularExpression pathLine(QStringLiteral("^Path = (.*)$"),
                                             QRegularExpression::MultilineOption);
    for (auto match = pathLine.globalMatch(output); match.hasNext();)
        paths << match.next().captured(1);
    return paths;
}

// The entry names of an archive as `7z l -slt` gives them, sorted, without the archive's own line.
inline QStringList storedNames(const QString &archive)
{
    QStringList names = listedBy7z(archive);
    names.sort();
    return names;
}

// Makes the private folders below home (which may exist already, with settings written into its
// "config") and gives the environment that points the program at them.
inline QProcessEnvironment privateEnvironment(const QString &home)
{
    QDir().mkpath(home + QStringLiteral("/runtime"));
    QFile::setPermissions(home + QStringLiteral("/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QDir().mkpath(home + QStringLiteral("/tmp"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_CONFIG_DIRS"), home + QStringLiteral("/etc"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    // The machine-wide data folder that a run may write comes first; the system's stay behind it.
    env.insert(QStringLiteral("XDG_DATA_DIRS"),
               home + QStringLiteral("/share:") +
                   env.value(QStringLiteral("XDG_DATA_DIRS"), QStringLiteral("/usr/local/share:/usr/share")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/runtime"));
    env.insert(QStringLiteral("TMPDIR"), home + QStringLiteral("/tmp"));
    env.insert(QStringLiteral("TomlivarLog"), QStringLiteral("1"));
    return env;
}

// One run of the program in workingFolder under the private folders of home; the log is the one it
// wrote there.
inline Run runProgram(const QStringList &arguments, const QString &workingFolder, const QString &home,
                      const Launch &launch = {})
{
    QProcess process;
    QProcessEnvironment env = privateEnvironment(home);
    for (const QString &change : launch.environment) {
        const int equals = change.indexOf(QLatin1Char('='));
        if (equals < 0)
            env.remove(change);
        else
            env.insert(change.left(equals), change.mid(equals + 1));
    }
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(workingFolder);
    if (launch.wrapper.isEmpty())
        process.start(launch.program, arguments);
    else
        process.start(launch.wrapper.first(),
                      launch.wrapper.mid(1) + QStringList{launch.program} + arguments);
    Run run;
    if (!process.waitForFinished(launch.timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.finished = true;
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.errors = QString::fromUtf8(process.readAllStandardError());
    QFile log(home + QStringLiteral("/data/Tomlivar/Logs/Tomlivar.log"));
    if (log.open(QIODevice::ReadOnly))
        run.log = QString::fromUtf8(log.readAll());
    return run;
}

} // namespace programrun
