#pragma once

#include <QDateTime>
#include <QString>
#include <QtGlobal>

// Every Qt message of a program goes to a log file in the program's application-data folder,
// "<data>/<application>/Logs/<fileName>", but only while the environment variable "TomlivarLog" is
// exactly "1".
void installLogHandler(const QString &fileName);
QString logFilePath();
void logMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message);

// One log line: "dd/MM hh:mm:ss message", local time.
QString formatLogLine(const QDateTime &time, const QString &message);

// A line for the person or script that started the program: "Tomlivar: text" on standard error.
void printErrorLine(const QString &text);
// A failure of a run that nobody watches (an XML task): written to the log, and on standard error
// as printErrorLine does, so that a script sees why the run failed.
void reportUnattendedFailure(const QString &text);
// How many failures reportUnattendedFailure has written in this process.
int unattendedFailureCount();

// A debug message followed by the milliseconds since the epoch modulo 100000.
void debugLog(const QString &text);
// A debug message with a tag, the millisecond counter and the time since the previous call.
void logTiming(int tag);

// The uninstall step: closes the log, moves it to the temporary folder as "b.log" (unless a file of
// that name is there already) and removes the program's application-data folder, but only when that
// folder is named after the application and lies inside the data root. Later messages are dropped and
// create nothing.
void removeLogsAndAppData();
