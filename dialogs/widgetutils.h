#pragma once

#include <QString>
#include <QVariant>

class QComboBox;
class QPushButton;
class QTextEdit;
class QWidget;

// Small helpers that every dialog of the program shares.

// The program icon, and no context-help button in the title bar.
void setAppWindowIcon(QWidget *window);
// The path in this platform's separators, with doubled separators collapsed.
QString nativePathCopy(const QString &path);
// The user-role data of the current item; an integer 0 when no item is current.
QVariant comboCurrentData(const QComboBox *combo);
// Makes current the first item whose valid user-role data equals value; no match changes nothing.
void selectComboItemByData(QComboBox *combo, const QVariant &value);
// A "..." button beside a path: without side padding the style's least button width does not apply,
// so the button asks for no more room than its text needs.
void setChooserButtonPadding(QPushButton *button);
// Sets the text and fixes the height to the laid-out document's, plus 3 pixels.
void setTextEditAutoHeight(QTextEdit *edit, const QString &text);
// The information box, with one OK button, for a new name that cannot be used: "The name "name""
// followed by cannotBeUsed in bold, then the hint. The callers pass their texts translated in their
// own contexts.
void showInvalidFileNameBox(QWidget *parent, const QString &title, const QString &name,
                            const QString &cannotBeUsed, const QString &hint);
