#include "PageServer.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <stdexcept>

namespace tevrok::testing {

PageServer::PageServer()
{
    if (!server_.listen(QHostAddress::LocalHost))
        throw std::runtime_error("Cannot listen on 127.0.0.1: " + server_.errorString().toStdString());
    connect(&server_, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { answer(socket); });
        }
    });
}

void PageServer::addPage(const QString& path, const QByteArray& html, int delayMs)
{
    pages_.insert(path, {html, delayMs});
}

QString PageServer::url(const QString& path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path);
}

void PageServer::answer(QTcpSocket* socket)
{
    // The browser sends a GET without a body; the request is whole once its head is.
    if (!socket->property("request").toByteArray().isEmpty())
        return;
    QByteArray head = socket->property("head").toByteArray() + socket->readAll();
    socket->setProperty("head", head);
    if (!head.contains("\r\n\r\n"))
        return;
    const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
    const QString path = requestLine.size() > 1 ? QString::fromLatin1(requestLine[1]) : QString();
    socket->setProperty("request", path);
    requests_ << path;

    const auto found = pages_.constFind(path);
    const bool known = found != pages_.constEnd();
    const QByteArray body = known ? found->html : QByteArray("not found");
    const QByteArray response = (known ? QByteArray("HTTP/1.1 200 OK\r\n") : QByteArray("HTTP/1.1 404 Not Found\r\n")) +
                                "Content-Type: text/html; charset=utf-8\r\n"
                                "Content-Length: " +
                                QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    QPointer<QTcpSocket> open(socket);
    QTimer::singleShot(known ? found->delayMs : 0, this, [open, response] {
        if (!open)
            return;
        open->write(response);
        open->disconnectFromHost();
    });
}

} // namespace tevrok::testing
