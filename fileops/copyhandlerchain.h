#pragma once

#include "qtcopythread.h"

#include <QByteArray>
#include <QString>

#include <memory>

#include <sys/stat.h>

// What one lstat found at a path.
struct PathStatus
{
    bool exists = false;
    struct stat info = {};

    static PathStatus of(const QByteArray &path);
    // The same, links followed.
    static PathStatus followed(const QByteArray &path);
    bool isDirectory() const { return exists && S_ISDIR(info.st_mode); }
    bool isLink() const { return exists && S_ISLNK(info.st_mode); }
    bool isRegular() const { return exists && S_ISREG(info.st_mode); }
    bool isSameFileAs(const struct stat &other) const
    {
        return exists && info.st_dev == other.st_dev && info.st_ino == other.st_ino;
    }
};

// One attempt at a request, shared by the nodes of its chain: the request as it was when the chain was
// built, each path tested once, and the error code that the attempt leaves.
struct CopyAttempt
{
    // destinationAbsent: the destination is known to be free, and is not looked up.
    CopyAttempt(QtCopyThread *thread, int id, const QtCopyThread::Request &request, bool destinationAbsent);
    // The request's destination becomes path (a rename decision).
    void setDestination(const QString &path);

    QtCopyThread *thread;
    int id;
    QtCopyThread::Request request;
    QByteArray source;
    QByteArray destination;
    PathStatus sourceStatus;
    PathStatus destinationStatus;
    // The destination was taken to be free without a lookup: a name found taken after all is a
    // conflict, not a failure.
    bool destinationAssumedAbsent;
    int error = QtFileCopier::NoError;
};

// One node of the chain that the worker builds for every attempt at a request. A node ends the
// attempt with an error, carries the request out itself (handled), or passes it to the node it wraps.
class ChainNode
{
public:
    ChainNode(CopyAttempt &attempt, std::unique_ptr<ChainNode> wrapped);
    virtual ~ChainNode();

    // The wrapped node's result; false without one.
    virtual bool handle();

    const QtCopyThread::Request &request() const { return m_attempt.request; }
    QtCopyThread *thread() const { return m_attempt.thread; }
    int id() const { return m_attempt.id; }
    int error() const { return m_attempt.error; }
    void setError(int code) { m_attempt.error = code; }
    bool hasOption(int option) const { return request().options & option; }

protected:
    CopyAttempt &m_attempt;
    std::unique_ptr<ChainNode> m_wrapped;
};

// A canceled request (a skip decision, cancel, cancelAll) ends here, with a folder's children.
class CanceledNode : public ChainNode
{
public:
    CanceledNode(CopyAttempt &attempt, std::unique_ptr<ChainNode> wrapped, bool canceled);
    bool handle() override;

private:
    bool m_canceled;
};

class SourceExistsNode : public ChainNode
{
public:
    using ChainNode::ChainNode;
    bool handle() override;
};

// An existing destination that is not a folder needs a decision to replace or rename it.
class OverwriteNode : public ChainNode
{
public:
    OverwriteNode(CopyAttempt &attempt, std::unique_ptr<ChainNode> wrapped, bool overwriteAllowed,
                  bool renameAll, bool renameThis);
    bool handle() override;

private:
    bool m_overwriteAllowed;
    bool m_renameAll;
    bool m_renameThis;
};

class MakeLinksNode : public ChainNode
{
public:
    using ChainNode::ChainNode;
    bool handle() override;
};

// A move within one file system is a rename of the whole request.
class RenameNode : public ChainNode
{
public:
    using ChainNode::ChainNode;
    bool handle() override;
};

// A move copies, then removes the source; a retry after a failed removal only removes.
class MoveNode : public ChainNode
{
public:
    using ChainNode::ChainNode;
    bool handle() override;

private:
    bool removeSource();
};

// A folder request: the folder is made (or merged into) and its children handled, nested.
class CopyDirNode : public ChainNode
{
public:
    using ChainNode::ChainNode;
    bool handle() override;
};

// A file request: a link is made again as a link, a regular file copied, anything else refused.
class CopyFileNode : public ChainNode
{
public:
    CopyFileNode(CopyAttempt &attempt, bool renameAll, bool renameThis);
    bool handle() override;

private:
    bool copyLink();
    bool copyLocally();
    bool copyThroughAdministrator();
    // An existing destination that is not a regular file (a link, a FIFO...) is never opened: it goes,
    // and a new file is made.
    int openDestination(const struct stat &source);
    // Moves the data chunk by chunk; the error code, Canceled included.
    int copyData(int in, int out, qint64 size);
    bool fail(int code);

    bool m_renameAll;
    bool m_renameThis;
};

// Builds the chain for one attempt, runs it and leaves the attempt's error code in error; true when the
// request was handled.
bool runCopyChain(QtCopyThread *thread, int id, const QtCopyThread::Request &request,
                  const QtCopyThread::Decisions &decisions, int &error);
