#pragma once

#include <QList>
#include <QObject>
#include <QUrl>

// Stands in for the system's handler of a scheme, local files or web addresses
// (QDesktopServices::setUrlHandler with "open"): it keeps what the program asked to open.
class UrlSpy : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> urls;

public slots:
    void open(const QUrl &url) { urls.append(url); }
};
