/*
 * Answers the questions of archive and delete workers from a script, in place of the person at the
 * dialogs. A test queues steps and attaches a worker; each question is then recorded, takes the
 * first step off the script, and is answered if that step fits the kind of question. Answers to
 * file questions go into the ConflictChoices pairs that all workers share, password answers into
 * the asker's own variables. A question with no step, or with one that doesn't fit, adds a fault
 * and is cancelled, so the run goes on and the test can look at failures() afterwards.
 */
#include "scriptedresponder.h"

#include "conflictchoices.h"
#include "filearchive.h"
#include "filedeleter.h"

#include <QThread>

namespace {

// Writes both fields, so a forAll left by an earlier answer to the same pair doesn't survive. The
// other pairs stay as they are.
void choose(ConflictChoice &pair, bool forAll)
{
    pair.chosen = true;
    pair.forAll = forAll;
}

// These texts serve both ways: answerNamed() searches them, and the fault messages quote them.
QString answerName(ScriptedResponder::Answer answer)
{
    switch (answer) {
    case ScriptedResponder::Answer::Replace:
        return QStringLiteral("Replace");
    case ScriptedResponder::Answer::ReplaceAll:
        return QStringLiteral("Replace All");
    case ScriptedResponder::Answer::Rename:
        return QStringLiteral("Rename");
    case ScriptedResponder::Answer::RenameAll:
        return QStringLiteral("Rename All");
    case ScriptedResponder::Answer::Skip:
        return QStringLiteral("Skip");
    case ScriptedResponder::Answer::SkipAll:
        return QStringLiteral("Skip All");
    case ScriptedResponder::Answer::Retry:
        return QStringLiteral("Retry");
    case ScriptedResponder::Answer::RetryAsAdministrator:
        return QStringLiteral("Retry as administrator");
    case ScriptedResponder::Answer::RetryAsAdministratorForAll:
        return QStringLiteral("Retry as administrator (for all)");
    case ScriptedResponder::Answer::Close:
        return QStringLiteral("Close");
    case ScriptedResponder::Answer::Password:
        return QStringLiteral("Password");
    case ScriptedResponder::Answer::CancelPassword:
        return QStringLiteral("Cancel password");
    }
    return QString();
}

} // namespace

ScriptedResponder::ScriptedResponder(QObject *parent) : QObject(parent)
{
}

ScriptedResponder::Answer ScriptedResponder::answerNamed(const QString &text)
{
    // Walks the enumeration by number, so CancelPassword has to stay its last value: one added
    // behind it would not be found.
    for (int i = 0; i <= int(Answer::CancelPassword); ++i) {
        if (answerName(Answer(i)) == text)
            return Answer(i);
    }
    // The comparison is exact, so "replace" with a small r matches nothing and gives Close, just
    // as the text "Close" does.
    return Answer::Close;
}

void ScriptedResponder::attach(FileArchive *worker)
{
    // The worker's thread waits until the slot returns, so the answer is in place when its emit
    // ends. This needs the worker to emit from another thread than this object's, whose event loop
    // must be running; within one thread the emit would deadlock.
    connect(worker, &FileArchive::fileExists, this, &ScriptedResponder::onFileExists,
            Qt::BlockingQueuedConnection);
    connect(worker, &FileArchive::progressError, this, &ScriptedResponder::onProgressError,
            Qt::BlockingQueuedConnection);
    // The slot writes through references to the emitter's variables, which is another reason why
    // the emitter has to wait.
    connect(worker, &FileArchive::getPassword, this, &ScriptedResponder::onGetPassword,
            Qt::BlockingQueuedConnection);
    // Nothing is answered here, so the worker doesn't wait; isFinished() turns true once this
    // object's event loop delivers the call.
    connect(worker, &FileArchive::finished, this, &ScriptedResponder::onFinished, Qt::QueuedConnection);
    connect(worker, &FileArchive::cannotAccessFile, this, &ScriptedResponder::onCannotAccessFile,
            Qt::BlockingQueuedConnection);
}

void ScriptedResponder::attach(FileDeleter *worker)
{
    connect(worker, &FileDeleter::cannotAccessFile, this, &ScriptedResponder::onCannotAccessFile,
            Qt::BlockingQueuedConnection);
    connect(worker, &FileDeleter::finished, this, &ScriptedResponder::onFinished, Qt::QueuedConnection);
}

// Steps are used in the order they were queued. Answer::Password queued here carries an empty
// password; expectPassword() supplies a real one.
void ScriptedResponder::expect(Answer answer, std::function<void()> action)
{
    script.append(Step{answer, QString(), std::move(action)});
}

void ScriptedResponder::expectPassword(const QString &password, std::function<void()> action)
{
    script.append(Step{Answer::Password, password, std::move(action)});
}

QList<ScriptedResponder::Call> ScriptedResponder::calls() const
{
    return received;
}

QList<ScriptedResponder::Call> ScriptedResponder::calls(const QString &signal) const
{
    QList<Call> result;
    for (const Call &call : received)
        if (call.signal == signal)
            result.append(call);
    return result;
}

int ScriptedResponder::questionCount() const
{
    int count = 0;
    // An error report asks nothing. For example, fileExists, progressError and getPassword give 2.
    for (const Call &call : received)
        if (call.signal != QLatin1String("progressError"))
            ++count;
    return count;
}

QStringList ScriptedResponder::errorTexts() const
{
    return errors;
}

// Steps that no question has taken yet; more than 0 after a run means that fewer questions came
// than were scripted.
int ScriptedResponder::pendingAnswers() const
{
    return script.size();
}

QStringList ScriptedResponder::failures() const
{
    return faults;
}

bool ScriptedResponder::isFinished() const
{
    return finishedSeen;
}

// Connections stay, so an attached worker goes on being answered, from whatever is queued next.
void ScriptedResponder::clear()
{
    script.clear();
    received.clear();
    errors.clear();
    faults.clear();
    finishedSeen = false;
}

// The handlers call this before they take a step, so unscripted questions are on record too. The
// thread is the one the handler runs in, not the emitter's.
void ScriptedResponder::record(const QString &signal, const QStringList &arguments)
{
    received.append(Call{signal, arguments, QThread::currentThread()});
}

bool ScriptedResponder::nextStep(Step &step, const QString &question)
{
    if (script.isEmpty()) {
        faults.append(QStringLiteral("unscripted question: ") + question);
        return false;
    }
    // The step leaves the script before its action runs, so the action may queue further steps.
    // The action runs before the answer is checked or given, while a worker that asked by signal
    // is still waiting.
    step = script.takeFirst();
    if (step.action)
        step.action();
    return true;
}

// Only the buttons that the question's dialog shows can answer it.
bool ScriptedResponder::fits(Answer answer, Question question) const
{
    // A password question is refused with CancelPassword instead.
    if (answer == Answer::Close)
        return question != Question::Password;
    switch (question) {
    case Question::FileExists:
        return answer == Answer::Replace || answer == Answer::ReplaceAll || answer == Answer::Rename ||
               answer == Answer::RenameAll || answer == Answer::Skip || answer == Answer::SkipAll;
    case Question::AccessDenied:
        return answer == Answer::Retry || answer == Answer::Skip || answer == Answer::SkipAll ||
               answer == Answer::RetryAsAdministrator || answer == Answer::RetryAsAdministratorForAll;
    case Question::Password:
        return answer == Answer::Password || answer == Answer::CancelPassword;
    }
    return false;
}

void ScriptedResponder::answerConflict(Answer answer)
{
    // ReplaceAll, for example, sets chosen and forAll of the replace pair, while Replace sets
    // chosen and clears forAll.
    switch (answer) {
    case Answer::Replace:
        choose(ConflictChoices::replace, false);
        break;
    case Answer::ReplaceAll:
        choose(ConflictChoices::replace, true);
        break;
    case Answer::Rename:
        choose(ConflictChoices::rename, false);
        break;
    case Answer::RenameAll:
        choose(ConflictChoices::rename, true);
        break;
    case Answer::Skip:
        choose(ConflictChoices::skip, false);
        break;
    case Answer::SkipAll:
        choose(ConflictChoices::skip, true);
        break;
    case Answer::Retry:
        choose(ConflictChoices::retry, false);
        break;
    case Answer::RetryAsAdministrator:
        choose(ConflictChoices::asAdministrator, false);
        break;
    case Answer::RetryAsAdministratorForAll:
        choose(ConflictChoices::asAdministrator, true);
        break;
    case Answer::Close:
    case Answer::Password:
    case Answer::CancelPassword:
        // The progress dialog's answer to a question closed without a button.
        choose(ConflictChoices::cancel, true);
        break;
    }
}

void ScriptedResponder::onFileExists(QString filePath, QDateTime modifiedTime)
{
    record(QStringLiteral("fileExists"), {filePath, modifiedTime.toString(Qt::ISODateWithMs)});
    Step step;
    if (!nextStep(step, QStringLiteral("fileExists ") + filePath)) {
        answerConflict(Answer::Close);
        return;
    }
    // The unfitting step is already used up, so the next question gets the one after it.
    if (!fits(step.answer, Question::FileExists)) {
        faults.append(QStringLiteral("no such button for fileExists: ") + answerName(step.answer));
        answerConflict(Answer::Close);
        return;
    }
    answerConflict(step.answer);
}

void ScriptedResponder::onCannotAccessFile(QString filePath)
{
    record(QStringLiteral("cannotAccessFile"), {filePath});
    Step step;
    if (!nextStep(step, QStringLiteral("cannotAccessFile ") + filePath)) {
        answerConflict(Answer::Close);
        return;
    }
    // Rename, for example, fits an existing file but not a denied one: it ends here as a fault and
    // a cancel.
    if (!fits(step.answer, Question::AccessDenied)) {
        faults.append(QStringLiteral("no such button for cannotAccessFile: ") + answerName(step.answer));
        answerConflict(Answer::Close);
        return;
    }
    answerConflict(step.answer);
}

void ScriptedResponder::onGetPassword(QString &password, bool &doCancel)
{
    // The arguments as they arrive; the answer is never recorded.
    record(QStringLiteral("getPassword"),
           {password, doCancel ? QStringLiteral("true") : QStringLiteral("false")});
    // As the progress dialog: the field starts empty, and a refused dialog cancels.
    password.clear();
    doCancel = true;
    Step step;
    if (!nextStep(step, QStringLiteral("getPassword")))
        return;
    if (!fits(step.answer, Question::Password)) {
        faults.append(QStringLiteral("no such button for getPassword: ") + answerName(step.answer));
        return;
    }
    // CancelPassword fits as well but changes nothing, so the cancel set above stands.
    if (step.answer == Answer::Password) {
        password = step.password;
        doCancel = false;
    }
}

// The same question asked by a direct call, with the result returned instead of signalled. On
// false, whether refused, unscripted or unfitting, password is left empty.
bool ScriptedResponder::askPassword(QString &password)
{
    record(QStringLiteral("passwordQuestion"), {});
    password.clear();
    Step step;
    if (!nextStep(step, QStringLiteral("passwordQuestion")))
        return false;
    if (!fits(step.answer, Question::Password)) {
        faults.append(QStringLiteral("no such button for passwordQuestion: ") + answerName(step.answer));
        return false;
    }
    if (step.answer != Answer::Password)
        return false;
    password = step.password;
    return true;
}

// Takes no step from the script, so errors don't shift the answers meant for later questions.
void ScriptedResponder::onProgressError(QString errorMessage)
{
    record(QStringLiteral("progressError"), {errorMessage});
    errors.append(errorMessage);
}

void ScriptedResponder::onFinished()
{
    finishedSeen = true;
}
