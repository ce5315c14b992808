/*
 * Starts, recognises and ends the administrator program that the file clients talk to.
 * HelperProcesses keeps the record of the running program; the code here chooses how to start it
 * and which uid to expect, then checks a port's listener against that record.
 */
#include "administratorlauncher.h"

#include "fileclient.h"
#include "helperprocesses.h"
#include "platformnames.h"
#include "socketowner.h"

#include <QCoreApplication>
#include <QStandardPaths>
#include <QStringList>

#include <unistd.h>

namespace {

constexpr int directStartTimeoutMs = 10 * 1000;
// Through pkexec the user types a password first.
constexpr int elevatorStartTimeoutMs = 5 * 60 * 1000;

} // namespace

bool startAdministratorHelper()
{
    const QString program = QCoreApplication::applicationDirPath() + QLatin1Char('/') +
                            QLatin1String(names::administratorProgram);
    const QString starter = QString::number(::getpid());
    if (::geteuid() == 0) {
        return HelperProcesses::start({program, starter}, HelperProcesses::Road::Direct, ::geteuid(),
                                      directStartTimeoutMs);
    }
    const QString elevator = QStandardPaths::findExecutable(QStringLiteral("pkexec"));
    if (elevator.isEmpty()) {
        qWarning("The administrator program cannot be started: pkexec is not installed");
        return false;
    }
    // pkexec runs its command as root by default, so the listener is later expected to have uid 0.
    return HelperProcesses::start({elevator, program, starter}, HelperProcesses::Road::Elevator, 0,
                                  elevatorStartTimeoutMs);
}

void stopAdministratorHelper()
{
    // The clients go first, so that they can still say goodbye to a running program.
    FileClient::releaseSharedReader();
    FileClient::releaseSharedWriter();
    HelperProcesses::stopAll();
}

bool isAdministratorListener(quint16 port)
{
    const std::optional<HelperProcesses::Record> helper = HelperProcesses::current();
    // Without a record no listener is accepted, whoever owns the port.
    if (!helper)
        return false;
    return SocketOwner::isListenerOwnedBy(port, helper->pid, helper->expectedUid);
}

void adoptAdministratorHelper(qint64 pid)
{
    const std::optional<uint> uid = SocketOwner::processUid(pid);
    // If the uid of the process cannot be read, it is assumed to run as this process's user.
    HelperProcesses::adopt(pid, uid ? *uid : ::geteuid());
}

qint64 administratorHelperPid()
{
    const std::optional<HelperProcesses::Record> helper = HelperProcesses::current();
    return helper ? helper->pid : 0;
}
