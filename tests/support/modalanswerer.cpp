/*
 * Answers modal windows and popup menus while the code that opened them is blocked in a nested
 * event loop. A 10 ms timer compares the name of the topmost one with the first expected step: a
 * match uses up the step and schedules its action, an ignored name is passed over, and anything
 * else is recorded as a fault and dismissed. Steps are matched strictly in order. Watchers of
 * ignored windows are also started by an application-wide event filter, so they need not wait for
 * a tick.
 */
#include "modalanswerer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QTest>

ModalAnswerer::ModalAnswerer(QObject *parent) : QObject(parent)
{
    connect(&timer, &QTimer::timeout, this, &ModalAnswerer::poll);
    timer.start(10);
    qApp->installEventFilter(this);
}

bool ModalAnswerer::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto *widget = static_cast<QWidget *>(watched);
        // Show events arrive for child widgets too; only top-level windows are looked up, so a
        // child with a watched name starts nothing.
        const auto watcher = widget->isWindow() ? watchers.constFind(nameOf(widget)) : watchers.constEnd();
        // From the event loop, not inside the show: a dialog answered while exec() is still showing
        // it would never leave exec(). What the window posts at its own show runs after this.
        if (watcher != watchers.constEnd()) {
            // The window may be deleted before the queued call runs, so it is held by a guarded
            // pointer and checked again there.
            const QPointer<QWidget> shown(widget);
            const Action action = *watcher;
            QMetaObject::invokeMethod(
                this,
                [shown, action] {
                    if (shown && shown->isVisible())
                        action(shown);
                },
                Qt::QueuedConnection);
        }
    }
    return QObject::eventFilter(watched, event);
}

ModalAnswerer::~ModalAnswerer() = default;

void ModalAnswerer::expect(const QString &name, Action action, std::function<bool()> when)
{
    steps.append(Step{name, std::move(action), std::move(when)});
}

void ModalAnswerer::ignore(const QString &name, Action watcher)
{
    ignored.append(name);
    if (watcher)
        watchers.insert(name, std::move(watcher));
}

QString ModalAnswerer::nameOf(const QWidget *widget)
{
    // A window without an object name goes by its class, so a plain message box is expected as
    // "QMessageBox".
    return widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className())
                                          : widget->objectName();
}

ModalAnswerer::Action ModalAnswerer::click(const QString &buttonObjectName)
{
    // The name is captured by value, as the action runs long after this function has returned.
    return [buttonObjectName](QWidget *modal) {
        if (auto *button = modal->findChild<QAbstractButton *>(buttonObjectName))
            button->click();
        else
            qWarning("ModalAnswerer: no button %s", qPrintable(buttonObjectName));
    };
}

ModalAnswerer::Action ModalAnswerer::clickText(const QString &buttonText)
{
    return [buttonText](QWidget *modal) {
        const QList<QAbstractButton *> buttons = modal->findChildren<QAbstractButton *>();
        for (QAbstractButton *button : buttons) {
            // The text must match exactly, mnemonic marker included: "OK" does not find a button
            // whose text is "&OK". Hidden buttons are passed over, since a dialog may hold several
            // with the same text.
            if (button->text() == buttonText && button->isVisible()) {
                button->click();
                return;
            }
        }
        qWarning("ModalAnswerer: no visible button \"%s\"", qPrintable(buttonText));
    };
}

ModalAnswerer::Action ModalAnswerer::typeAndClick(const QString &editObjectName, const QString &text,
                                                  const QString &buttonObjectName)
{
    return [=](QWidget *modal) {
        if (auto *edit = modal->findChild<QLineEdit *>(editObjectName))
            edit->setText(text);
        else if (auto *combo = modal->findChild<QComboBox *>(editObjectName))
            combo->setCurrentText(text);
        click(buttonObjectName)(modal);
    };
}

ModalAnswerer::Action ModalAnswerer::tickAndClickText(const QString &checkBoxText, const QString &buttonText)
{
    return [=](QWidget *modal) {
        bool ticked = false;
        for (QCheckBox *box : modal->findChildren<QCheckBox *>()) {
            if (box->text() == checkBoxText && box->isVisible()) {
                box->setChecked(true);
                ticked = true;
                break;
            }
        }
        if (!ticked)
            qWarning("ModalAnswerer: no visible check box \"%s\"", qPrintable(checkBoxText));
        clickText(buttonText)(modal);
    };
}

ModalAnswerer::Action ModalAnswerer::runThenClickText(std::function<void()> action, const QString &buttonText)
{
    return [=](QWidget *modal) {
        action();
        clickText(buttonText)(modal);
    };
}

ModalAnswerer::Action ModalAnswerer::answerPassword(const QString &password)
{
    // An empty password stands for cancelling the question, so it cannot be used to submit an
    // empty field.
    return password.isEmpty() ? click(QStringLiteral("pbCancel"))
                              : typeAndClick(QStringLiteral("lineEdit"), password, QStringLiteral("pbOk"));
}

ModalAnswerer::Action ModalAnswerer::key(int key)
{
    return [key](QWidget *modal) {
        // As typed: to the widget with the focus, which passes what it does not use to the dialog.
        QWidget *target = modal->focusWidget() ? modal->focusWidget() : modal;
        QTest::keyClick(target, Qt::Key(key));
    };
}

ModalAnswerer::Action ModalAnswerer::chooseMenuEntry(const QString &text)
{
    return [text](QWidget *popup) {
        auto *menu = qobject_cast<QMenu *>(popup);
        QAction *chosen = nullptr;
        if (menu) {
            for (QAction *action : menu->actions()) {
                if (!action->isSeparator() && action->text() == text)
                    chosen = action;
            }
        }
        // The popup is closed first because trigger() runs the connected slots at once, and these
        // may open a dialog of their own.
        popup->close();
        if (chosen)
            chosen->trigger();
        else
            qWarning("ModalAnswerer: no menu entry \"%s\"", qPrintable(text));
    };
}

ModalAnswerer::Action ModalAnswerer::typeFileNames(const QString &text)
{
    return [text](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        auto *edit = modal->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        if (!dialog || !edit) {
            qWarning("ModalAnswerer: no file dialog with a file name field");
            modal->close();
            return;
        }
        edit->setText(text);
        // The file dialog's own accept, which reads the typed names, is reached through the base.
        static_cast<QDialog *>(dialog)->accept();
    };
}

ModalAnswerer::Action ModalAnswerer::closeWindow()
{
    return [](QWidget *modal) { modal->close(); };
}

QList<ModalAnswerer::Seen> ModalAnswerer::seen() const
{
    return seenWidgets;
}

QStringList ModalAnswerer::failures() const
{
    return faults;
}

int ModalAnswerer::pendingSteps() const
{
    return steps.size();
}

bool ModalAnswerer::waitForSteps(int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    // A step leaves the list before its action has started, so the list alone would end the wait
    // with the last answer still due; acting covers that gap.
    while ((!steps.isEmpty() || acting) && clock.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return steps.isEmpty() && !acting;
}

void ModalAnswerer::poll()
{
    // An answer is already scheduled for a window that is still open; without this check the next
    // tick would take the same window for the following step or for a fault.
    if (acting)
        return;
    // A popup menu opened from a dialog is above it.
    QWidget *modal = QApplication::activePopupWidget();
    if (!modal || !modal->isVisible())
        modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible())
        return;
    const QString name = nameOf(modal);
    const bool named = !steps.isEmpty() && steps.first().name == name;
    // An expected step wins over the ignore list, so a name on both is answered when its turn
    // comes. Otherwise the watcher runs again on each tick that finds the window on top, and has
    // to bear repeated calls.
    if (!named && ignored.contains(name)) {
        if (const Action watcher = watchers.value(name))
            watcher(modal);
        return;
    }

    // Title, text and entries are copied now, because the action may destroy the window.
    Seen seenWidget{name, modal->windowTitle(), QString(), QStringList()};
    if (auto *box = qobject_cast<QMessageBox *>(modal))
        seenWidget.text = box->text();
    if (auto *menu = qobject_cast<QMenu *>(modal)) {
        for (const QAction *action : menu->actions())
            seenWidget.entries << (action->isSeparator() ? QStringLiteral("\u2014") : action->text());
    }

    Action action;
    if (named) {
        // A condition that does not hold yet is no fault: the step stays first in the list and is
        // tried again on the next tick, with nothing recorded.
        if (steps.first().when && !steps.first().when())
            return;
        action = steps.takeFirst().action;
    } else {
        // The fault is kept for the test to read, and the window is dismissed so that the code
        // blocked in it can return instead of hanging the run.
        faults.append(QStringLiteral("unexpected %1 \"%2\" %3").arg(name, seenWidget.title, seenWidget.text));
        action = [](QWidget *widget) {
            if (auto *dialog = qobject_cast<QDialog *>(widget))
                dialog->reject();
            else
                widget->close();
        };
    }
    seenWidgets.append(seenWidget);
    acting = true;
    QPointer<QWidget> target(modal);
    // Deferred so that poll() returns first: Qt does not deliver a timer's timeout again while its
    // handler is still running, and an action that opens another dialog needs further ticks to
    // have it answered.
    QTimer::singleShot(0, this, [this, target, action]() {
        // Cleared before the action, not after it: the action may block in a new dialog, and
        // poll() would skip that dialog as long as the flag was set.
        acting = false;
        if (target)
            action(target);
    });
}
