#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTcpServer>

namespace tevrok::testing {

// A web server on 127.0.0.1 and a free port, answering on the test's own thread: pages are
// served while the test handles events (the browser loads them then). Each page can be held
// back for a while before it is answered, like a slow site.
class PageServer : public QObject {
    Q_OBJECT

public:
    PageServer();

    // Serves html at path, delayMs after the request has arrived.
    void addPage(const QString& path, const QByteArray& html, int delayMs = 0);
    QString url(const QString& path) const;
    // The paths requested so far, in order.
    QStringList requests() const { return requests_; }

private:
    struct Page {
        QByteArray html;
        int delayMs = 0;
    };
    void answer(class QTcpSocket* socket);

    QTcpServer server_;
    QHash<QString, Page> pages_;
    QStringList requests_;
};

} // namespace tevrok::testing
