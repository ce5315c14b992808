#pragma once

#include <QByteArray>
#include <QVector>
#include <QtGlobal>

#include <array>
#include <optional>

// One row of /proc/net/tcp or /proc/net/tcp6. IPv4 addresses are kept in their IPv4-mapped IPv6 form
// (::ffff:a.b.c.d), so that rows of both tables compare alike.
struct TcpTableRow
{
    using Address = std::array<quint8, 16>;

    bool fromV6Table = false;
    Address localAddress{};
    quint16 localPort = 0;
    Address remoteAddress{};
    quint16 remotePort = 0;
    int state = 0;
    uint uid = 0;
    quint64 inode = 0;
};

// Finds which process owns a loopback TCP endpoint, from the kernel's socket tables and the processes'
// descriptor folders. Used by the administrator program to serve only its starter, and by the main
// program to talk only to the administrator program that it started.
class SocketOwner
{
public:
    static constexpr int stateEstablished = 0x01;
    static constexpr int stateListen = 0x0A;

    // A host-order IPv4 address in the mapped form used by TcpTableRow.
    static TcpTableRow::Address mappedV4(quint32 hostOrderAddress);

    // Parses one line of the table; the header and malformed lines give nothing.
    static std::optional<TcpTableRow> parseRow(const QByteArray &line, bool v6Table);
    // Every row of /proc/net/tcp and /proc/net/tcp6.
    static QVector<TcpTableRow> readTables();

    // Field 22 of /proc/<pid>/stat, counted after the last ")": the process's start time in clock ticks.
    static std::optional<quint64> processStartTime(qint64 pid);
    // The process exists and is not a zombie.
    static bool isProcessRunning(qint64 pid);
    // /proc/<pid>/fd holds "socket:[inode]". Unreadable folders give false.
    static bool processHoldsSocket(qint64 pid, quint64 inode);
    static bool canReadProcessDescriptors(qint64 pid);
    // The effective uid of a process, from /proc/<pid>/status.
    static std::optional<uint> processUid(qint64 pid);

    // The server's check of an accepted connection: the peer is 127.0.0.1, its established row
    // (peer to server) has a socket inode that the starter holds, and the starter's start time is
    // still the recorded one. Addresses are host order.
    static bool isPeerOwnedBy(quint32 peerAddress, quint16 peerPort, quint32 serverAddress,
                              quint16 serverPort, qint64 pid, quint64 startTime);
    static bool isPeerOwnedBy(const QVector<TcpTableRow> &rows, quint32 peerAddress, quint16 peerPort,
                              quint32 serverAddress, quint16 serverPort, qint64 pid, quint64 startTime);

    // The client's check of the port it connected to: every listener that takes connections to
    // 127.0.0.1 on the port belongs to uid, and (where its descriptors can be read) to pid, which must
    // be running. There must be at least one.
    static bool isListenerOwnedBy(quint16 port, qint64 pid, uint uid);
    static bool isListenerOwnedBy(const QVector<TcpTableRow> &rows, quint16 port, qint64 pid, uint uid);
};
