#pragma once

#include "qtfilecopier.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QList>
#include <QString>

#include <functional>

// Records every signal of a QtFileCopier in order and answers its questions the way a test tells it:
// by calling a decision slot. Without an answer of its own a question is skipped.
class CopyRecorder
{
public:
    struct Event
    {
        // "started", "progress", "finished", "error", "canceled", "done" or "state".
        QString kind;
        int id = -1;
        // Progress bytes, the error code or the state.
        qint64 value = 0;
        // finished, error and done: the signal's bool.
        bool flag = false;
    };

    using Answer = std::function<void(QtFileCopier &copier, int id, QtFileCopier::Error error)>;

    explicit CopyRecorder(QtFileCopier &copier, bool answersQuestions = true) : m_copier(copier)
    {
        QObject::connect(&copier, &QtFileCopier::started, &m_context, [this](int id) { add("started", id); });
        QObject::connect(&copier, &QtFileCopier::dataTransferProgress, &m_context,
                         [this](int id, qint64 bytes) { add("progress", id, bytes); });
        QObject::connect(&copier, &QtFileCopier::finished, &m_context,
                         [this](int id, bool error) { add("finished", id, 0, error); });
        QObject::connect(&copier, &QtFileCopier::canceled, &m_context, [this] { add("canceled"); });
        QObject::connect(&copier, &QtFileCopier::done, &m_context, [this](bool error) {
            add("done", -1, 0, error);
            ++m_doneCount;
        });
        QObject::connect(&copier, &QtFileCopier::stateChanged, &m_context,
                         [this](QtFileCopier::E_State state) { add("state", -1, state); });
        if (answersQuestions)
            QObject::connect(&copier, &QtFileCopier::error, &m_context,
                             [this](int id, QtFileCopier::Error error, bool stopped) {
                                 add("error", id, error, stopped);
                                 if (!stopped)
                                     return;
                                 ++m_questions;
                                 const Answer answer =
                                     m_answers.isEmpty() ? m_default : m_answers.takeFirst();
                                 if (answer)
                                     answer(m_copier, id, error);
                                 else
                                     m_copier.skip();
                             });
    }

    // The next question gets this answer; later ones get the next, then the default.
    void answerNext(Answer answer) { m_answers.append(std::move(answer)); }
    void answerAllWith(Answer answer) { m_default = std::move(answer); }
    static Answer slot(void (QtFileCopier::*decision)())
    {
        return [decision](QtFileCopier &copier, int, QtFileCopier::Error) { (copier.*decision)(); };
    }

    // Spins the event loop until done has come count times in all.
    bool waitForDone(int count = 1, int timeoutMs = 60000)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (m_doneCount < count && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
        return m_doneCount >= count;
    }

    const QList<Event> &events() const { return m_events; }
    int questions() const { return m_questions; }
    QList<Event> eventsOf(const QString &kind) const
    {
        QList<Event> found;
        for (const Event &event : m_events) {
            if (event.kind == kind)
                found.append(event);
        }
        return found;
    }
    QList<int> idsOf(const QString &kind) const
    {
        QList<int> ids;
        for (const Event &event : eventsOf(kind))
            ids.append(event.id);
        return ids;
    }
    // "code@id" of every error, with "!" when the worker waited for a decision.
    QStringList errors() const
    {
        QStringList list;
        for (const Event &event : eventsOf(QStringLiteral("error")))
            list << QStringLiteral("%1@%2%3").arg(event.value).arg(event.id).arg(event.flag ? "!" : "");
        return list;
    }
    // The same for the questions only: the errors after which the worker waited.
    QStringList asked() const
    {
        QStringList list;
        for (const QString &error : errors()) {
            if (error.endsWith(QLatin1Char('!')))
                list << error;
        }
        return list;
    }
    // The signals after a point, as "kind" or "kind(value)" for done and state.
    QStringList tail(int from) const
    {
        QStringList list;
        for (int i = from; i < m_events.size(); ++i) {
            const Event &event = m_events.at(i);
            if (event.kind == QLatin1String("done"))
                list << QStringLiteral("done(%1)").arg(event.flag ? "true" : "false");
            else if (event.kind == QLatin1String("state"))
                list << QStringLiteral("state(%1)").arg(event.value);
            else
                list << event.kind;
        }
        return list;
    }

private:
    void add(const char *kind, int id = -1, qint64 value = 0, bool flag = false)
    {
        m_events.append({QString::fromLatin1(kind), id, value, flag});
    }

    QtFileCopier &m_copier;
    QObject m_context;
    QList<Event> m_events;
    QList<Answer> m_answers;
    Answer m_default;
    int m_doneCount = 0;
    int m_questions = 0;
};
