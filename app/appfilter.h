#pragma once

#include <QObject>

// Swallows the user's clicks and keys while the program may not be disturbed (an archive's item list
// being read in the GUI thread). Pointer moves still pass, so hover keeps working.
class AppFilter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

// The one filter of the process, made on first use.
AppFilter *appFilter();

// Pushes one more wait cursor and puts the filter on the application object (once, however often this
// is called).
void beginBusy();
// Pops every override cursor, however many were pushed, and takes the filter off again.
void endBusy();
