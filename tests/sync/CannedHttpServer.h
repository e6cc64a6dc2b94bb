#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

// An HTTP server on 127.0.0.1 that answers each request with the next
// queued answer, for what no real server does on request (odd statuses,
// broken XML). It runs on the test's thread: the client's own event loop
// serves it while a request waits.
class CannedHttpServer {
public:
    struct Request {
        QByteArray method;
        QByteArray path;
        QByteArray head;  // the request line and headers
        QByteArray body;
    };

    CannedHttpServer()
    {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                socket->setParent(&server_);
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { read(socket); });
            }
        });
    }

    void queue(int status, const QByteArray& body, const QByteArray& extraHeaders = QByteArray())
    {
        answers_ << "HTTP/1.1 " + QByteArray::number(status) + " Canned\r\nContent-Type: application/xml\r\n"
                + extraHeaders + "Content-Length: " + QByteArray::number(body.size())
                + "\r\nConnection: close\r\n\r\n" + body;
    }

    // Requests are taken in but never answered: a server that hangs.
    void holdAnswers() { hold_ = true; }

    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(server_.serverPort())); }
    const QList<Request>& requests() const { return requests_; }

private:
    void read(QTcpSocket* socket)
    {
        QByteArray& buffer = buffers_[socket];
        buffer += socket->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QByteArray head = buffer.left(end);
        qsizetype length = 0;
        for (const QByteArray& line : head.split('\n')) {
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
        }
        if (buffer.size() < end + 4 + length)
            return;
        const QList<QByteArray> first = head.left(head.indexOf('\r')).split(' ');
        requests_ << Request{first.value(0), first.value(1), head, buffer.mid(end + 4, length)};
        buffers_.remove(socket);
        if (hold_)
            return;
        socket->write(answers_.isEmpty() ? QByteArray("HTTP/1.1 500 Nothing queued\r\nContent-Length: 0\r\n\r\n")
                                         : answers_.takeFirst());
        socket->disconnectFromHost();
    }

    QTcpServer server_;
    QList<QByteArray> answers_;
    QList<Request> requests_;
    QHash<QTcpSocket*, QByteArray> buffers_;
    bool hold_ = false;
};
