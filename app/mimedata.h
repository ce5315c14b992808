#pragma once

#include <QMimeData>
#include <QStringList>

// Drag data that tells, through dataRequested, the moment a drop target really asks for it: the
// archive model extracts the dragged entries only then. A request counts while the left button is up
// and either the drop lands on one of the program's own panels or it comes less than 100 ms after the
// main window last saw the button down, which is how a drop into another program asks.
class MimeData : public QMimeData
{
    Q_OBJECT

public:
    using QMimeData::QMimeData;

    // Always offers "text/uri-list", also before any URL was set.
    QStringList formats() const override;
    QVariant retrieveData(const QString &mimeType, QVariant::Type type) const override;

signals:
    void dataRequested(QString mimeType);
};

// True only while a drop onto one of the program's panels is being handled.
bool isInternalDropActive();
void setInternalDropActive();
void clearInternalDropActive();
