#include "support/loopback_http.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace quillon::testing {

LoopbackHttpServer::LoopbackHttpServer() {
  QObject::connect(&server_, &QTcpServer::newConnection, this, [this] { onConnection(); });
  server_.listen(QHostAddress::LocalHost, 0);
}

LoopbackHttpServer::~LoopbackHttpServer() { server_.close(); }

QUrl LoopbackHttpServer::url(const QString& path) const {
  return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path));
}

void LoopbackHttpServer::route(const std::string& path, HttpReply reply) {
  routes_[path] = std::move(reply);
}

size_t LoopbackHttpServer::requestCount(const std::string& path) const {
  return static_cast<size_t>(std::count(requests_.begin(), requests_.end(), path));
}

void LoopbackHttpServer::onConnection() {
  while (QTcpSocket* socket = server_.nextPendingConnection()) {
    socket->setParent(this);
    auto buffer = std::make_shared<QByteArray>();
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
      buffer->append(socket->readAll());
      const qsizetype end = buffer->indexOf("\r\n\r\n");
      if (end < 0) return;
      const QByteArray head = buffer->left(end);
      buffer->remove(0, end + 4);
      const QList<QByteArray> words = head.left(head.indexOf("\r\n")).split(' ');
      const std::string path = words.size() >= 2 ? words[1].toStdString() : std::string();
      requests_.push_back(path);

      HttpReply reply;
      if (auto it = routes_.find(path); it != routes_.end()) {
        reply = it->second;
      } else {
        reply.status = 404;
        reply.body = "not found";
      }
      if (reply.hang) return;
      QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) +
                       (reply.status < 400 ? " OK" : " Error") + "\r\n";
      for (const auto& [name, value] : reply.headers) {
        out += QByteArray::fromStdString(name) + ": " + QByteArray::fromStdString(value) +
               "\r\n";
      }
      out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
      out += "Connection: close\r\n\r\n";
      out += reply.body;
      QPointer<QTcpSocket> guard(socket);
      auto send = [guard, out] {
        if (!guard) return;
        guard->write(out);
        guard->disconnectFromHost();
      };
      if (reply.delay.count() > 0) {
        QTimer::singleShot(reply.delay, socket, send);
      } else {
        send();
      }
    });
  }
}

}  // namespace quillon::testing
