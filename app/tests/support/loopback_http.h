// A small HTTP/1.1 server on 127.0.0.1 for the tests of the application's network clients
// (firmware store, translation service, update feed). It serves fixed routes from the test's
// event loop, can answer late or never, and records every request it received.
//
//   LoopbackHttpServer server;
//   server.route("/config.json", {200, R"({"a": 1})"});
//   QUrl url = server.url("/config.json");   // http://127.0.0.1:PORT/config.json
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QUrl>

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace quillon::testing {

struct HttpReply {
  int status = 200;
  QByteArray body;
  std::map<std::string, std::string> headers;  // besides Content-Length and Connection
  std::chrono::milliseconds delay{0};          // answer this much later
  bool hang = false;                           // never answer (the connection stays open)
};

class LoopbackHttpServer : public QObject {
 public:
  // Listens on a free port of 127.0.0.1 at once.
  LoopbackHttpServer();
  ~LoopbackHttpServer() override;

  bool isListening() const { return server_.isListening(); }
  quint16 port() const { return server_.serverPort(); }
  // http://127.0.0.1:PORT followed by `path`.
  QUrl url(const QString& path = QStringLiteral("/")) const;

  // The reply to GET `path` (the path with its query, as in the request line); unknown paths
  // answer 404.
  void route(const std::string& path, HttpReply reply);
  void clearRoutes() { routes_.clear(); }

  // Request lines' paths, in the order they arrived.
  const std::vector<std::string>& requests() const { return requests_; }
  size_t requestCount(const std::string& path) const;

 private:
  void onConnection();
  QTcpServer server_;
  std::map<std::string, HttpReply> routes_;
  std::vector<std::string> requests_;
};

}  // namespace quillon::testing
