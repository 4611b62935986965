/*
 * Serves scripted HTTP replies on the loopback interface, driven by the Qt event loop. Each
 * connection collects bytes until the blank line that ends a request head, records the path and
 * looks up its route; the reply then goes out whole, in timed raw pieces, or not at all. Builder
 * functions make cut, chunked, slow and stalled transfers as raw pieces, which bypass the normal
 * header assembly.
 */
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
  // Port 0 lets the system pick a free port, which url() then puts in the address.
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
    // A request can arrive in several reads, so the bytes gathered so far live as long as the
    // connection's handler.
    auto buffer = std::make_shared<QByteArray>();
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
      buffer->append(socket->readAll());
      const qsizetype end = buffer->indexOf("\r\n\r\n");
      if (end < 0) return;
      const QByteArray head = buffer->left(end);
      buffer->remove(0, end + 4);
      const QList<QByteArray> words = head.left(head.indexOf("\r\n")).split(' ');
      // "GET /a?x=1 HTTP/1.1" gives the path "/a?x=1": the query is part of what routes and
      // requestCount() compare.
      const std::string path = words.size() >= 2 ? words[1].toStdString() : std::string();
      requests_.push_back(path);

      HttpReply reply;
      if (auto it = routes_.find(path); it != routes_.end()) {
        reply = it->second;
      } else {
        reply.status = 404;
        reply.body = "not found";
      }
      QPointer<QTcpSocket> guard(socket);
      if (!reply.raw.empty()) {
        std::chrono::milliseconds at{0};
        for (size_t i = 0; i < reply.raw.size(); ++i) {
          // All timers start now, so the delays add up: pieces with 10, 20 and 20 ms fire at 10,
          // 30 and 50 ms.
          at += reply.raw[i].after;
          const bool last = i + 1 == reply.raw.size();
          QTimer::singleShot(at, socket, [guard, bytes = reply.raw[i].bytes, last,
                                          close = !reply.hang] {
            if (!guard) return;
            guard->write(bytes);
            if (last && close) guard->disconnectFromHost();
          });
        }
        return;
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
      auto send = [guard, out] {
        if (!guard) return;
        guard->write(out);
        // The socket closes only after its pending bytes are written, so the reply is not cut
        // short.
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

namespace {

QByteArray head(const QByteArray& extra) {
  return "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n" + extra +
         "Connection: close\r\n\r\n";
}

QByteArray lengthHeader(qsizetype n) { return "Content-Length: " + QByteArray::number(n) + "\r\n"; }

QByteArray filler(qsizetype n, char seed) {
  QByteArray out(n, '\0');
  for (qsizetype i = 0; i < n; ++i) out[i] = static_cast<char>(seed + i * 7);
  return out;
}

}  // namespace

// With `announced` above the body's size, the connection closes before the promised length
// arrives.
HttpReply cutReply(const QByteArray& body, qsizetype announced) {
  HttpReply r;
  r.raw = {{head(lengthHeader(announced)) + body}};
  return r;
}

HttpReply chunkedReply(const QByteArray& chunks) {
  HttpReply r;
  r.raw = {{head("Transfer-Encoding: chunked\r\n") + chunks}};
  return r;
}

// A total of 10 in pieces of 4 sends 4, 4 and 2 bytes, each one interval after the one before.
// `piece` must be positive, or the loop does not end.
HttpReply dripReply(qsizetype total, qsizetype piece, std::chrono::milliseconds interval) {
  HttpReply r;
  r.raw.push_back({head(lengthHeader(total))});
  for (qsizetype sent = 0; sent < total; sent += piece) {
    r.raw.push_back({filler(std::min(piece, total - sent), 'd'), interval});
  }
  return r;
}

HttpReply stallReply(qsizetype sent, qsizetype announced) {
  HttpReply r;
  r.raw = {{head(lengthHeader(announced)) + filler(sent, 's')}};
  // Keeps the socket open after the last raw piece, so the missing bytes neither arrive nor end in
  // a disconnect.
  r.hang = true;
  return r;
}

HttpReply redirectReply(const QString& location) {
  HttpReply r;
  r.status = 302;
  r.headers["Location"] = location.toStdString();
  return r;
}

}  // namespace quillon::testing
