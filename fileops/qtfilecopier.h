#pragma once

#include <QList>
#include <QMap>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QTimer>

class QtCopyThread;

// One queued copy or move; the argument type of the worker's copy slots.
struct CopyRequest
{
    // The requests of a folder's direct entries, in creation order: subfolders, then links, then files.
    QList<int> childIds;
    QString source;
    // Absolute, the entry's own name included.
    QString destination;
    bool move = false;
    bool directory = false;
    int options = 0;
    // A folder whose entries could not be listed, so none of them was queued: it fails at its turn
    // instead of becoming an empty copy.
    bool unlisted = false;
};
Q_DECLARE_METATYPE(CopyRequest)

// Copies and moves files and folder trees in the background, in one worker thread, and asks its owner
// for a decision whenever a request fails: the worker then waits until a decision slot is called. It
// lives in the thread that creates it and reports only through its signals.
class QtFileCopier : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int progressInterval READ progressInterval WRITE setProgressInterval)
    Q_PROPERTY(bool autoReset READ autoReset WRITE setAutoReset)

public:
    enum CopyOption
    {
        // Errors are reported without a question; an existing destination file is not an error.
        NoInteraction = 1,
        // A destination that cannot be opened for writing is deleted and made again.
        ForceReplace = 2,
        // A link to the source is made instead of a copy.
        MakeLinks = 4,
        // A link source stands for its target.
        FollowLinks = 8,
    };
    Q_ENUM(CopyOption)

    enum E_State
    {
        Idle = 0,
        Busy = 1,
        WaitingForDecision = 2,
    };
    Q_ENUM(E_State)

    // The administrator program's copy reports the same numbers.
    enum Error
    {
        NoError = 0,
        SourceDoesNotExist = 1,
        DestinationAlreadyExists = 2,
        SourceDirectoryOmitted = 3,
        SourceFileOmitted = 4,
        PathToDestinationDoesNotExist = 5,
        CannotCreateDestinationDirectory = 6,
        CannotOpenSourceFile = 7,
        CannotOpenDestinationFile = 8,
        CannotRemoveDestinationFile = 9,
        CannotCreateSymbolicLink = 10,
        CannotReadSourceFile = 11,
        CannotWriteDestinationFile = 12,
        CannotRemoveSource = 13,
        Canceled = 14,
    };
    Q_ENUM(Error)

    explicit QtFileCopier(QObject *parent = nullptr);
    ~QtFileCopier() override;

    // One file (a link, a FIFO and the like count as files); -1 outside Idle or for a folder. A
    // destination that is an existing folder receives the source under its own name.
    int copy(const QString &source, const QString &destination, int options = 0);
    // A folder and everything below it, root first; empty outside Idle or for a missing source. A
    // destination that is an existing folder receives the tree under the source folder's name.
    QList<int> copyDirectory(const QString &source, const QString &destination, int options = 0);
    // As copy and copyDirectory, in any state; MakeLinks and FollowLinks are cleared with a warning.
    int move(const QString &source, const QString &destination, int options = 0);
    QList<int> moveDirectory(const QString &source, const QString &destination, int options = 0);
    // Hands every unfinished request to the worker again.
    void startQueued();

    // Paths of an unfinished request (still answered in a slot on its finished signal); empty for an
    // unknown id.
    QString sourceFilePath(int id) const;
    QString destinationFilePath(int id) const;

    int progressInterval() const;
    void setProgressInterval(int ms);
    bool autoReset() const;
    void setAutoReset(bool on);
    E_State state() const { return m_state; }

public slots:
    void cancelAll();
    void cancel(int id);
    void skip();
    void skipAll();
    void retry();
    void overwrite();
    void overwriteAll();
    void rename();
    void renameAll();
    void reset();
    void resetSkip();
    void resetOverwrite();

signals:
    // stopped: the worker waits for a decision slot.
    void error(int id, QtFileCopier::Error error, bool stopped);
    void stateChanged(QtFileCopier::E_State state);
    void done(bool error);
    void started(int id);
    // Bytes of this request done so far.
    void dataTransferProgress(int id, qint64 progress);
    void finished(int id, bool error);
    void canceled();

private slots:
    void copyStarted(int id);
    void copyFinished(int id, bool error);
    void copyCanceled();
    void copyError(int id, QtFileCopier::Error error, bool stopped);
    void progressRequest();
    // Passes on what the worker has reported since the last call, in order.
    void drainWorkerEvents();

private:
    CopyRequest makeRequest(const QString &source, const QString &destination, int options, bool move,
                            bool directory, bool mayNameFolder) const;
    int addRequest(const QString &source, const QString &destination, int options, bool move);
    QList<int> addDirectoryRequests(const QString &source, const QString &destination, int options,
                                    bool move);
    void collectDirectoryRequests(const QString &source, const QString &destination, int options, bool move,
                                  QMap<int, CopyRequest> &tree, QList<QPair<quint64, quint64>> &path);
    void removeRequestTree(int id);
    // Work queued while nothing is pending starts a new batch.
    void beginBatchIfIdle();
    void handOver(const QMap<int, CopyRequest> &requests);
    void enterState(E_State state);
    // A decision slot: only while a decision is awaited; the worker goes on.
    void decide(void (QtCopyThread::*change)());
    static int withoutMoveOptions(int options);

    QtCopyThread *m_worker;
    QTimer m_progressTimer;
    // The worker's reports are collected and passed on in batches, not one queued call each.
    QTimer m_drainTimer;
    E_State m_state = Idle;
    bool m_errorSeen = false;
    int m_nextId = 0;
    QMap<int, CopyRequest> m_requests;
    bool m_autoReset = true;
};
