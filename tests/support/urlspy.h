#pragma once

#include <QList>
#include <QObject>
#include <QUrl>

// Takes the addresses that the desktop services would open, in a test that installs it with
// QDesktopServices::setUrlHandler(scheme, spy, "open"): nothing outside the test starts.
class UrlSpy : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> urls;

public slots:
    void open(const QUrl &url) { urls.append(url); }
};
