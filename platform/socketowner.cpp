/*
 * Answers who owns a loopback TCP connection or listener by joining two procfs sources: the socket
 * tables give an inode for each endpoint, and the links in a process's fd folder show whether it
 * holds that inode. Table text goes through parseRow into rows with 16-byte addresses, and the
 * ownership checks match those rows against what the process holds. The overloads without rows
 * read the tables afresh and hand them on. Nothing is kept between calls, so an answer describes
 * only the moment it was made.
 */
#include "socketowner.h"

#include <QByteArrayList>
#include <QFile>

#include <cerrno>

#include <arpa/inet.h>
#include <dirent.h>
#include <signal.h>
#include <unistd.h>

namespace {

bool parseHexWord(const QByteArray &text, quint32 &value)
{
    if (text.size() != 8)
        return false;
    bool ok = false;
    value = text.toUInt(&ok, 16);
    return ok;
}

// "0100007F:0400": the address as the kernel prints it (native words of the network-order address),
// then the port in plain hex.
bool parseEndpoint(const QByteArray &text, bool v6, TcpTableRow::Address &address, quint16 &port)
{
    const int colon = text.indexOf(':');
    if (colon < 0)
        return false;
    const QByteArray hexAddress = text.left(colon);
    const QByteArray hexPort = text.mid(colon + 1);
    if (hexPort.isEmpty() || hexPort.size() > 4)
        return false;
    bool ok = false;
    port = static_cast<quint16>(hexPort.toUInt(&ok, 16));
    if (!ok)
        return false;
    const int words = v6 ? 4 : 1;
    if (hexAddress.size() != 8 * words)
        return false;
    // Filled apart from the output, so address stays untouched when a later word is malformed;
    // port has been written by then, and parseRow drops the whole row.
    TcpTableRow::Address bytes{};
    for (int i = 0; i < words; ++i) {
        quint32 word = 0;
        if (!parseHexWord(hexAddress.mid(8 * i, 8), word))
            return false;
        // On a little-endian machine "0100007F" reads as 0x0100007F and ntohl makes it 0x7F000001,
        // so the bytes come out as 127, 0, 0, 1. IPv4 puts them at 12 to 15, behind the mapped
        // prefix; word i of an IPv6 address starts at 4 * i.
        const quint32 host = ntohl(word);
        const int base = v6 ? 4 * i : 12;
        bytes[base] = static_cast<quint8>(host >> 24);
        bytes[base + 1] = static_cast<quint8>(host >> 16);
        bytes[base + 2] = static_cast<quint8>(host >> 8);
        bytes[base + 3] = static_cast<quint8>(host);
    }
    if (!v6) {
        bytes[10] = 0xff;
        bytes[11] = 0xff;
    }
    address = bytes;
    return true;
}

QByteArray readWholeFile(const QString &path)
{
    // /proc files report size 0: read until the end.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

// The fields of /proc/<pid>/stat after the process name, which may hold spaces and parentheses.
QByteArrayList statFieldsAfterName(qint64 pid)
{
    const QByteArray stat = readWholeFile(QStringLiteral("/proc/%1/stat").arg(pid));
    // The last parenthesis ends the name even when the name has its own: "7 (a) b) S 1" leaves "S
    // 1".
    const int close = stat.lastIndexOf(')');
    if (close < 0)
        return {};
    return stat.mid(close + 1).simplified().split(' ');
}

const TcpTableRow::Address anyV6{};

} // namespace

TcpTableRow::Address SocketOwner::mappedV4(quint32 hostOrderAddress)
{
    TcpTableRow::Address bytes{};
    bytes[10] = 0xff;
    bytes[11] = 0xff;
    bytes[12] = static_cast<quint8>(hostOrderAddress >> 24);
    bytes[13] = static_cast<quint8>(hostOrderAddress >> 16);
    bytes[14] = static_cast<quint8>(hostOrderAddress >> 8);
    bytes[15] = static_cast<quint8>(hostOrderAddress);
    return bytes;
}

std::optional<TcpTableRow> SocketOwner::parseRow(const QByteArray &line, bool v6Table)
{
    const QByteArrayList fields = line.simplified().split(' ');
    // The header's first field has no colon at its end, and the empty piece after the last newline
    // has too few fields, so both stop here. Index 9, the inode, is the highest one read.
    if (fields.size() < 10 || !fields.at(0).endsWith(':'))
        return std::nullopt;
    TcpTableRow row;
    row.fromV6Table = v6Table;
    if (!parseEndpoint(fields.at(1), v6Table, row.localAddress, row.localPort))
        return std::nullopt;
    if (!parseEndpoint(fields.at(2), v6Table, row.remoteAddress, row.remotePort))
        return std::nullopt;
    bool ok = false;
    row.state = fields.at(3).toInt(&ok, 16);
    if (!ok || fields.at(3).size() != 2)
        return std::nullopt;
    row.uid = fields.at(7).toUInt(&ok);
    if (!ok)
        return std::nullopt;
    row.inode = fields.at(9).toULongLong(&ok);
    if (!ok)
        return std::nullopt;
    return row;
}

QVector<TcpTableRow> SocketOwner::readTables()
{
    QVector<TcpTableRow> rows;
    const struct
    {
        const char *path;
        bool v6;
    } tables[] = {{"/proc/net/tcp", false}, {"/proc/net/tcp6", true}};
    for (const auto &table : tables) {
        // A table that cannot be opened reads as empty text and adds no rows, so a system without
        // IPv6 still gets its IPv4 rows.
        const QByteArray text = readWholeFile(QString::fromLatin1(table.path));
        for (const QByteArray &line : text.split('\n')) {
            if (const auto row = parseRow(line, table.v6))
                rows.append(*row);
        }
    }
    return rows;
}

std::optional<quint64> SocketOwner::processStartTime(qint64 pid)
{
    if (pid <= 0)
        return std::nullopt;
    const QByteArrayList fields = statFieldsAfterName(pid);
    // The list starts at field 3 (the state).
    constexpr int startTimeIndex = 22 - 3;
    if (fields.size() <= startTimeIndex)
        return std::nullopt;
    bool ok = false;
    const quint64 value = fields.at(startTimeIndex).toULongLong(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

bool SocketOwner::isProcessRunning(qint64 pid)
{
    // Zero and negative pids address process groups in kill, so they must not reach it.
    if (pid <= 0)
        return false;
    // Signal 0 delivers nothing and only tests for the process; EPERM means that it exists under
    // another user.
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM)
        return false;
    const QByteArrayList fields = statFieldsAfterName(pid);
    // kill also succeeds on a zombie, hence the look at the state letter. An empty list, as when
    // the process ends between the two steps, counts as not running.
    return !fields.isEmpty() && fields.at(0) != "Z" && fields.at(0) != "X";
}

bool SocketOwner::canReadProcessDescriptors(qint64 pid)
{
    const QByteArray folder = QStringLiteral("/proc/%1/fd").arg(pid).toLatin1();
    DIR *dir = ::opendir(folder.constData());
    if (!dir)
        return false;
    ::closedir(dir);
    return true;
}

bool SocketOwner::processHoldsSocket(qint64 pid, quint64 inode)
{
    if (pid <= 0 || inode == 0)
        return false;
    const QByteArray folder = QStringLiteral("/proc/%1/fd").arg(pid).toLatin1();
    DIR *dir = ::opendir(folder.constData());
    if (!dir)
        return false;
    const QByteArray wanted = "socket:[" + QByteArray::number(inode) + "]";
    bool found = false;
    while (const dirent *entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        const QByteArray link = folder + '/' + entry->d_name;
        // The longest wanted text has 29 characters: 8 for the prefix, up to 20 digits and the
        // bracket. readlink cuts longer targets to 64 bytes without a terminator, so the length is
        // passed on and a cut target cannot match.
        char target[64];
        const ssize_t length = ::readlink(link.constData(), target, sizeof target);
        if (length > 0 && QByteArray(target, static_cast<int>(length)) == wanted) {
            found = true;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

std::optional<uint> SocketOwner::processUid(qint64 pid)
{
    const QByteArray status = readWholeFile(QStringLiteral("/proc/%1/status").arg(pid));
    for (const QByteArray &line : status.split('\n')) {
        if (!line.startsWith("Uid:"))
            continue;
        // The line lists the real, effective, saved and file-system uid: "Uid: 1000 0 0 0" gives
        // 0.
        const QByteArrayList ids = line.mid(4).simplified().split(' ');
        if (ids.size() < 2)
            return std::nullopt;
        bool ok = false;
        const uint uid = ids.at(1).toUInt(&ok);
        if (!ok)
            return std::nullopt;
        return uid;
    }
    return std::nullopt;
}

bool SocketOwner::isPeerOwnedBy(quint32 peerAddress, quint16 peerPort, quint32 serverAddress,
                                quint16 serverPort, qint64 pid, quint64 startTime)
{
    return isPeerOwnedBy(readTables(), peerAddress, peerPort, serverAddress, serverPort, pid, startTime);
}

bool SocketOwner::isPeerOwnedBy(const QVector<TcpTableRow> &rows, quint32 peerAddress, quint16 peerPort,
                                quint32 serverAddress, quint16 serverPort, qint64 pid, quint64 startTime)
{
    if (peerAddress != 0x7F000001u)
        return false;
    const TcpTableRow::Address peer = mappedV4(peerAddress);
    const TcpTableRow::Address server = mappedV4(serverAddress);
    quint64 inode = 0;
    for (const TcpTableRow &row : rows) {
        // A connection within one machine has a row for each end. Taking the peer as the local
        // side picks the client's socket; the row with the sides swapped carries the server's own
        // inode.
        if (row.state == stateEstablished && row.localAddress == peer && row.localPort == peerPort &&
            row.remoteAddress == server && row.remotePort == serverPort) {
            inode = row.inode;
            break;
        }
    }
    if (inode == 0 || !processHoldsSocket(pid, inode))
        return false;
    // A pid reused by another process since the start has another start time.
    const std::optional<quint64> now = processStartTime(pid);
    return now && *now == startTime;
}

bool SocketOwner::isListenerOwnedBy(quint16 port, qint64 pid, uint uid)
{
    return isListenerOwnedBy(readTables(), port, pid, uid);
}

bool SocketOwner::isListenerOwnedBy(const QVector<TcpTableRow> &rows, quint16 port, qint64 pid, uint uid)
{
    if (!isProcessRunning(pid))
        return false;
    const TcpTableRow::Address loopback = mappedV4(0x7F000001u);
    const TcpTableRow::Address anyV4 = mappedV4(0);
    // Without this distinction a folder closed to the caller would look like a process that does
    // not hold the socket; in that case the uid alone decides.
    const bool descriptorsReadable = canReadProcessDescriptors(pid);
    int listeners = 0;
    for (const TcpTableRow &row : rows) {
        if (row.state != stateListen || row.localPort != port)
            continue;
        // Listeners that take connections to 127.0.0.1: the v4 table gives 127.0.0.1 and 0.0.0.0 (in
        // mapped form), the v6 table "::" and the mapped forms of both.
        const bool acceptsLoopback = row.localAddress == loopback || row.localAddress == anyV4 ||
                                     (row.fromV6Table && row.localAddress == anyV6);
        if (!acceptsLoopback)
            continue;
        ++listeners;
        if (row.uid != uid)
            return false;
        if (descriptorsReadable && !processHoldsSocket(pid, row.inode))
            return false;
    }
    return listeners > 0;
}
