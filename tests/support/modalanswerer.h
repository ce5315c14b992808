#pragma once

#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>

class QWidget;

// Answers the modal dialogs, boxes and popup menus of a test the way a user would: it polls
// QApplication::activePopupWidget() and then activeModalWidget() every 10 ms and runs the next step
// of its script on the real widget (clicks a real button, chooses a menu entry, presses a key,
// closes the window). The action runs from the event
// loop, not inside the poll, so a dialog that it opens is answered in turn. A modal widget with no
// step for it is a failure and is rejected, so that no test hangs on it.
class ModalAnswerer : public QObject
{
    Q_OBJECT

public:
    using Action = std::function<void(QWidget *modal)>;

    struct Seen
    {
        // The object name, or the class name when the object has none.
        QString name;
        QString title;
        // The text of a message box; empty for other dialogs.
        QString text;
        // The entries of a popup menu, "—" for a separator; empty for other windows.
        QStringList entries;
    };

    explicit ModalAnswerer(QObject *parent = nullptr);
    ~ModalAnswerer() override;

    // The next step: when the active modal widget has this name (object or class name) and when
    // holds (if given), the action runs on it.
    void expect(const QString &name, Action action, std::function<bool()> when = {});
    // A modal widget of this name stays alone unless a step names it: the progress dialog's own
    // loop, for example. watcher, if given, runs on it when it is shown and at every poll that
    // leaves it alone, so that a window up for less than a poll is still seen.
    void ignore(const QString &name, Action watcher = {});

    static Action click(const QString &buttonObjectName);
    static Action clickText(const QString &buttonText);
    // Sets a child line edit's or editable combo box's text, then clicks a button.
    static Action typeAndClick(const QString &editObjectName, const QString &text,
                               const QString &buttonObjectName);
    // Ticks the visible check box with this text (one made in code has no object name), then clicks
    // the visible button with buttonText.
    static Action tickAndClickText(const QString &checkBoxText, const QString &buttonText);
    // Runs a test action (clearing what made an attempt fail, say), then clicks the visible button
    // with buttonText.
    static Action runThenClickText(std::function<void()> action, const QString &buttonText);
    // The password dialog's answer: the password typed and OK, or Cancel for an empty one.
    static Action answerPassword(const QString &password);
    static Action key(int key);
    // A popup menu's answer: the menu closes and the entry with this text is triggered, as a click
    // on it does.
    static Action chooseMenuEntry(const QString &text);
    // A file dialog's answer: the text typed into its file name field (names in double quotes for
    // several), then accepted.
    static Action typeFileNames(const QString &text);
    static Action closeWindow();

    QList<Seen> seen() const;
    QStringList failures() const;
    int pendingSteps() const;
    // Spins the event loop until every step has run; false on the time limit.
    bool waitForSteps(int timeoutMs = 10000);

    // The object name, or the class name when there is none.
    static QString nameOf(const QWidget *widget);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void poll();

private:
    struct Step
    {
        QString name;
        Action action;
        std::function<bool()> when;
    };

    QTimer timer;
    QList<Step> steps;
    QStringList ignored;
    QMap<QString, Action> watchers;
    QList<Seen> seenWidgets;
    QStringList faults;
    bool acting = false;
};
