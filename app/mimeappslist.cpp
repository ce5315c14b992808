#include "mimeappslist.h"

#include "platformnames.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QSaveFile>
#include <QStandardPaths>
#include <QVector>

namespace {

const QByteArray ownId = names::desktopEntry;
// The skeleton of a file made to register: both groups, the first followed by a blank line.
const QByteArray newFileText = "[Added Associations]\n\n[Default Applications]\n";
const QByteArray editedGroups[] = {"[Added Associations]", "[Default Applications]"};

// A line and the end that followed it ("\n", "\r\n", or nothing for an unterminated last line), so
// that the file comes back byte for byte.
struct Line
{
    QByteArray text;
    QByteArray end;
};

QVector<Line> splitLines(const QByteArray &bytes)
{
    QVector<Line> lines;
    int start = 0;
    while (start < bytes.size()) {
        const int newline = bytes.indexOf('\n', start);
        Line line;
        if (newline < 0) {
            line.text = bytes.mid(start);
            start = bytes.size();
        } else {
            line.text = bytes.mid(start, newline - start);
            line.end = "\n";
            start = newline + 1;
        }
        if (line.text.endsWith('\r')) {
            line.text.chop(1);
            line.end.prepend('\r');
        }
        lines << line;
    }
    return lines;
}

QByteArray joinLines(const QVector<Line> &lines)
{
    QByteArray bytes;
    for (const Line &line : lines)
        bytes += line.text + line.end;
    return bytes;
}

bool isGroupHeader(const QByteArray &text)
{
    const QByteArray trimmed = text.trimmed();
    return trimmed.startsWith('[') && trimmed.endsWith(']');
}

// The key of an entry line: the text before the first "=", blanks trimmed. Comments, headers and
// lines without "=" have none.
QByteArray entryKey(const QByteArray &text)
{
    const QByteArray trimmed = text.trimmed();
    const int equals = text.indexOf('=');
    if (trimmed.startsWith('#') || trimmed.startsWith('[') || equals < 0)
        return QByteArray();
    return text.left(equals).trimmed();
}

// Where the value of an entry line begins, after the "=" and the blanks that follow it.
int valueStart(const QByteArray &text)
{
    int start = text.indexOf('=') + 1;
    while (start < text.size() && (text.at(start) == ' ' || text.at(start) == '\t'))
        ++start;
    return start;
}

QList<QByteArray> entryIds(const QByteArray &text)
{
    QList<QByteArray> ids;
    for (const QByteArray &id : text.mid(valueStart(text)).split(';')) {
        const QByteArray trimmed = id.trimmed();
        if (!trimmed.isEmpty())
            ids << trimmed;
    }
    return ids;
}

QByteArray idList(const QList<QByteArray> &ids)
{
    QByteArray value;
    for (const QByteArray &id : ids)
        value += id + ';';
    return value;
}

// Where a group stands in the file: its first header (-1 when missing) and the rows of the type's
// lines in every section of that name.
struct GroupEntries
{
    int header = -1;
    QVector<int> rows;
};

GroupEntries findEntries(const QVector<Line> &lines, const QByteArray &group, const QByteArray &key)
{
    GroupEntries found;
    bool inGroup = false;
    for (int row = 0; row < lines.size(); ++row) {
        const QByteArray &text = lines.at(row).text;
        if (isGroupHeader(text)) {
            inGroup = text.trimmed() == group;
            if (inGroup && found.header < 0)
                found.header = row;
        } else if (inGroup && entryKey(text) == key) {
            found.rows << row;
        }
    }
    return found;
}

void unregisterInGroup(QVector<Line> &lines, const GroupEntries &entries)
{
    for (int i = entries.rows.size() - 1; i >= 0; --i) {
        Line &line = lines[entries.rows.at(i)];
        QList<QByteArray> ids = entryIds(line.text);
        if (ids.removeAll(ownId) == 0)
            continue;
        if (ids.isEmpty())
            lines.remove(entries.rows.at(i));
        else
            line.text = line.text.left(valueStart(line.text)) + idList(ids);
    }
}

void registerInGroup(QVector<Line> &lines, const QByteArray &group, const GroupEntries &entries,
                     const QByteArray &key)
{
    QList<QByteArray> others;
    for (const int row : entries.rows)
        others += entryIds(lines.at(row).text);
    others.removeAll(ownId);
    // The plain form when the program is the only handler; otherwise a list, ours first.
    const QByteArray text =
        key + '=' + (others.isEmpty() ? ownId : idList(QList<QByteArray>{ownId} + others));

    int header = entries.header;
    if (header >= 0 && entries.rows == QVector<int>{header + 1} && lines.at(header + 1).text == text)
        return;
    for (int i = entries.rows.size() - 1; i >= 0; --i)
        lines.remove(entries.rows.at(i));
    // A key line before the first group would make readers drop the whole file, so a missing group
    // goes to the end.
    if (header < 0) {
        if (!lines.isEmpty() && lines.last().end.isEmpty())
            lines.last().end = "\n";
        lines << Line{group, "\n"};
        header = lines.size() - 1;
    }
    Line &headerLine = lines[header];
    if (headerLine.end.isEmpty())
        headerLine.end = "\n";
    lines.insert(header + 1, Line{text, headerLine.end});
}

} // namespace

QString mimeAppsListPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QLatin1String("/mimeapps.list");
}

std::optional<QByteArray> editMimeAppsText(const std::optional<QByteArray> &text, const QString &mimeType,
                                           bool registered)
{
    // Taking the program back never makes a file.
    if (!text && !registered)
        return std::nullopt;
    QVector<Line> lines = splitLines(text ? *text : newFileText);
    const QByteArray key = mimeType.toUtf8();
    for (const QByteArray &group : editedGroups) {
        // Found again for each group: an insertion in one moves the lines of the other.
        const GroupEntries entries = findEntries(lines, group, key);
        if (registered)
            registerInGroup(lines, group, entries, key);
        else
            unregisterInGroup(lines, entries);
    }
    return joinLines(lines);
}

void updateMimeAppsList(const QString &path, const QString &mimeType, bool registered)
{
    const QFileInfo info(path);
    std::optional<QByteArray> before;
    if (info.exists()) {
        if (!info.isFile()) {
            qDebug() << "mimeapps.list is not a file, left alone:" << path;
            return;
        }
        // Editing what could not be read would replace the user's associations with ours alone.
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            qDebug() << "mimeapps.list cannot be read, left alone:" << path << file.errorString();
            return;
        }
        before = file.readAll();
        if (file.error() != QFileDevice::NoError) {
            qDebug() << "mimeapps.list cannot be read, left alone:" << path << file.errorString();
            return;
        }
    }

    const std::optional<QByteArray> after = editMimeAppsText(before, mimeType, registered);
    if (!after || after == before)
        return;
    // QSaveFile writes through a link to its target and keeps the file's mode.
    QDir().mkpath(info.absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(*after) != after->size() || !file.commit())
        qDebug() << "mimeapps.list could not be written:" << path << file.errorString();
}
