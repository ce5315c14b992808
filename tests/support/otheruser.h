#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

// Cases that run this test program as another user through setpriv. The build folder may not be
// reachable for that user (a clone inside root's home), so the case runs a copy placed in a folder
// of its own, with the codec library's link beside it as in the test output folder.
namespace otheruser {

// setpriv's arguments that run `program` as nobody.
inline QStringList asNobody(const QString &program)
{
    return {"--reuid=65534", "--regid=65534", "--clear-groups", program};
}

// Copies the running test program into `folder` (made reachable for others) and returns the copy's
// path, or an empty string when the copy fails.
inline QString copyOfTestProgram(const QString &folder)
{
    const QFileDevice::Permissions reachable =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup |
        QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;
    if (!QDir().mkpath(folder) || !QFile::setPermissions(folder, reachable))
        return QString();
    const QFileInfo source(QCoreApplication::applicationFilePath());
    const QString copy = QDir(folder).filePath(source.fileName());
    QFile::remove(copy);
    if (!QFile::copy(source.filePath(), copy) || !QFile::setPermissions(copy, reachable))
        return QString();
    const QFileInfo codec(source.dir().filePath(QStringLiteral("7z.so")));
    if (codec.isSymLink() &&
        !QFile::link(codec.symLinkTarget(), QDir(folder).filePath(QStringLiteral("7z.so"))))
        return QString();
    return copy;
}

// Runs one case of this test program, "function" or "function:tag", by command (the program and
// what goes before it), with env. True when the child ran and passed the case; output receives what
// it printed.
inline bool runCase(const QStringList &command, const QProcessEnvironment &env, const QString &testCase,
                    QString &output)
{
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(command.first(), command.mid(1) << testCase);
    const bool ended = child.waitForFinished(100000);
    output = QString::fromUtf8(child.readAll());
    const QString function = testCase.section(QLatin1Char(':'), 0, 0);
    const QString tag = testCase.section(QLatin1Char(':'), 1);
    const QRegularExpression passed(
        QStringLiteral("^PASS   : \\w+::%1\\(%2\\)$")
            .arg(QRegularExpression::escape(function), QRegularExpression::escape(tag)),
        QRegularExpression::MultilineOption);
    return ended && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0 &&
           passed.match(output).hasMatch();
}

// Runs one case of this test program as nobody in a copy of the program, with HOME, TMPDIR and the XDG
// folders of its own that nobody owns.
inline bool runCaseAsNobody(const QString &testCase, QString &output)
{
    QTemporaryDir base(QDir::tempPath() + QStringLiteral("/as-nobody-XXXXXX"));
    if (!base.isValid() || ::chmod(QFile::encodeName(base.path()).constData(), 0755) != 0) {
        output = QStringLiteral("no folder for the other user");
        return false;
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const struct
    {
        const char *variable;
        const char *folder;
    } folders[] = {{"HOME", "home"},          {"TMPDIR", "tmp"},           {"XDG_CONFIG_HOME", "config"},
                   {"XDG_DATA_HOME", "data"}, {"XDG_CACHE_HOME", "cache"}, {"XDG_RUNTIME_DIR", "runtime"}};
    for (const auto &entry : folders) {
        const QString folder = base.filePath(QLatin1String(entry.folder));
        const QByteArray name = QFile::encodeName(folder);
        const mode_t mode = qstrcmp(entry.variable, "XDG_RUNTIME_DIR") == 0 ? 0700 : 0755;
        if (!QDir().mkpath(folder) || ::chown(name.constData(), 65534, 65534) != 0 ||
            ::chmod(name.constData(), mode) != 0) {
            output = QStringLiteral("cannot prepare ") + folder;
            return false;
        }
        env.insert(QLatin1String(entry.variable), folder);
    }
    const QString copy = copyOfTestProgram(base.filePath(QStringLiteral("program")));
    if (copy.isEmpty()) {
        output = QStringLiteral("the test program cannot be copied");
        return false;
    }
    return runCase(QStringList{QStringLiteral("setpriv")} + asNobody(copy), env, testCase, output);
}

} // namespace otheruser
