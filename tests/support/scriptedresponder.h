#pragma once

#include "passwordquestion.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class FileArchive;
class FileDeleter;
class QThread;

// Answers a FileArchive's or a FileDeleter's blocking questions in the test's GUI thread, from an
// ordered script, the way the progress dialogs and their question dialogs do: each conflict answer
// writes the one ConflictChoices pair that the dialog's button writes, and a question closed without
// a button chooses cancel for all. It also stands in for the GUI thread's password question. An
// unscripted question is a test failure and is answered as closed, so the worker ends instead of
// hanging.
class ScriptedResponder : public QObject, public PasswordQuestion
{
    Q_OBJECT

public:
    enum class Answer
    {
        Replace,
        ReplaceAll,
        Rename,
        RenameAll,
        Skip,
        SkipAll,
        Retry,
        RetryAsAdministrator,
        RetryAsAdministratorForAll,
        Close,
        Password,
        CancelPassword
    };

    struct Call
    {
        QString signal;
        QStringList arguments;
        QThread *thread = nullptr;
    };

    explicit ScriptedResponder(QObject *parent = nullptr);

    // The answer of a button text ("Skip", "Retry as administrator (for all)"...); Close for any other.
    static Answer answerNamed(const QString &text);

    // The GUI thread's password question, answered from the same script; recorded as a
    // "passwordQuestion" call. Install it with PasswordQuestion::install.
    bool askPassword(QString &password) override;

    // Connects the questions with blocking queued connections and finished with a queued one, as
    // the progress dialog does. The worker must run in another thread than this object.
    void attach(FileArchive *worker);
    // The delete worker's access question and its end, connected the same way.
    void attach(FileDeleter *worker);

    // Appends an answer to the script; action runs in the GUI thread before the answer is given.
    void expect(Answer answer, std::function<void()> action = {});
    void expectPassword(const QString &password, std::function<void()> action = {});

    // Every signal received, in order, with its arguments and the thread its slot ran in.
    QList<Call> calls() const;
    // The calls of one signal ("fileExists", "cannotAccessFile", "getPassword", "progressError").
    QList<Call> calls(const QString &signal) const;
    // Questions asked: fileExists, cannotAccessFile and getPassword.
    int questionCount() const;
    QStringList errorTexts() const;
    // Script entries not used yet.
    int pendingAnswers() const;
    // Unscripted or mismatched questions; a test checks that this is empty.
    QStringList failures() const;
    bool isFinished() const;
    // Forgets calls, errors, failures, the script and the finished state.
    void clear();

private slots:
    void onFileExists(QString filePath, QDateTime modifiedTime);
    void onCannotAccessFile(QString filePath);
    void onGetPassword(QString &password, bool &doCancel);
    void onProgressError(QString errorMessage);
    void onFinished();

private:
    struct Step
    {
        Answer answer;
        QString password;
        std::function<void()> action;
    };

    enum class Question
    {
        FileExists,
        AccessDenied,
        Password
    };

    void record(const QString &signal, const QStringList &arguments);
    // Takes the next step and runs its action; false when the script is empty.
    bool nextStep(Step &step, const QString &question);
    bool fits(Answer answer, Question question) const;
    void answerConflict(Answer answer);

    QList<Step> script;
    QList<Call> received;
    QStringList errors;
    QStringList faults;
    bool finishedSeen = false;
};
