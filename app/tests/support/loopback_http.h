// A small HTTP/1.1 server on 127.0.0.1 for the tests of the application's network clients
// (firmware store, translation service, update feed). It serves fixed routes from the test's
// event loop, can answer late or never, and records every request it received. A route can
// also answer raw bytes, written as they stand in timed pieces (rawReply, cutReply,
// chunkedReply, dripReply): a server that cuts its body short, stalls or drips.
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

// Raw bytes of an answer, written `after` the piece before them.
struct RawPiece {
  QByteArray bytes;
  std::chrono::milliseconds after{0};
};

struct HttpReply {
  int status = 200;
  QByteArray body;
  std::map<std::string, std::string> headers;  // besides Content-Length and Connection
  std::chrono::milliseconds delay{0};          // answer this much later
  // Never answer (the connection stays open); with `raw`: stay open after the pieces.
  bool hang = false;
  // When not empty: the answer as written, head included, instead of the fields above; the
  // connection closes after the last piece.
  std::vector<RawPiece> raw;
};

// A 200 answer whose head announces `announced` bytes and whose body is `body`, then closed.
HttpReply cutReply(const QByteArray& body, qsizetype announced);
// A chunked 200 answer: `chunks` is the body as written after the head (sizes, chunks and the
// last chunk, or a malformed piece), then closed.
HttpReply chunkedReply(const QByteArray& chunks);
// A 200 answer of `total` bytes that announces them and sends `piece` bytes every `interval`.
HttpReply dripReply(qsizetype total, qsizetype piece, std::chrono::milliseconds interval);
// A 200 answer that announces `announced` bytes, sends `sent` of them and then neither sends
// nor closes.
HttpReply stallReply(qsizetype sent, qsizetype announced);
// A 302 answer to `location`.
HttpReply redirectReply(const QString& location);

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
