// The firmware store: per product a configuration document "config.json" and the images it
// names, below one base address. Requests go through HttpClient, a small interface over
// Qt Network (QtHttpClient), each with a time-out and a size limit, so a stalled or hostile
// server can neither hang nor flood the application.
#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "bridge/future.h"
#include "logic/firmware/firmware_config.h"

class QNetworkAccessManager;

namespace quillon::firmware {

// The fallback product whose configuration serves keyboards that have none of their own.
inline constexpr int64_t kFallbackPid = 0xF003;
// Limits of the requests: a configuration document must arrive whole within 10 s; an image
// within 5 minutes, and fails after 15 s without data.
inline constexpr std::chrono::milliseconds kConfigTimeout{10000};
inline constexpr std::chrono::milliseconds kImageTimeout{300000};
inline constexpr std::chrono::milliseconds kImageInactivityTimeout{15000};
inline constexpr size_t kMaxConfigBytes = 1u << 20;
inline constexpr size_t kMaxImageBytes = 16u << 20;

// A request that failed: no connection, a time-out, a refused address or redirect, a body
// over its limit, or a transfer that ended with an error (a body shorter than its
// Content-Length, a cut chunked body, a body that does not decompress).
class HttpError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct HttpResponse {
  int status = 0;
  QByteArray body;
  QString contentType;  // the Content-Type header, as sent
  // True when the body is as long as its Content-Length said (an answer sent as it stands).
  // A chunked answer has no length of its own: a chunk header that does not parse reads as
  // the last chunk, so such a body may end early without any error.
  bool lengthChecked = false;
};

// Lets the owner of a request stop it: the request then fails with HttpError("cancelled").
class HttpCancel {
 public:
  void cancel();
  bool isCancelled() const { return cancelled_; }
  // Called at once when already cancelled. One hook; a later one replaces it.
  void onCancel(std::function<void()> hook);

 private:
  bool cancelled_ = false;
  std::function<void()> hook_;
};

struct HttpGetOptions {
  // Whole-request limit (zero: none) and the longest silence of the connection (zero: none).
  std::chrono::milliseconds timeout{0};
  std::chrono::milliseconds inactivityTimeout{0};
  size_t maxBytes = kMaxConfigBytes;
  // Called as the body arrives: bytes so far and the announced length (-1: not announced).
  std::function<void(int64_t received, int64_t total)> progress;
  // Plain http to a loopback address, for tests' local servers; the application never sets
  // it. Without it only https is fetched, redirects included.
  bool allowLoopbackHttp = false;
  std::shared_ptr<HttpCancel> cancel;
};

class HttpClient {
 public:
  virtual ~HttpClient() = default;
  // GET `url`; completes with the response (any status) or fails with HttpError.
  virtual client::Future<HttpResponse> get(const QUrl& url, HttpGetOptions options) = 0;
};

// HttpClient over QNetworkAccessManager, on the thread of the event loop.
class QtHttpClient : public HttpClient {
 public:
  QtHttpClient();
  ~QtHttpClient() override;
  client::Future<HttpResponse> get(const QUrl& url, HttpGetOptions options) override;

 private:
  std::unique_ptr<QNetworkAccessManager> manager_;
};

// The process's client (made at first use).
std::shared_ptr<HttpClient> defaultHttpClient();

// True when `url` may be fetched: https, or (only with `allowLoopbackHttp`, for tests) http
// to a loopback address.
bool isAllowedStoreUrl(const QUrl& url, std::string& why, bool allowLoopbackHttp = false);
// The same for a base address, which must also end with "/".
bool isAllowedStoreBase(const std::string& base, std::string& why, bool allowLoopbackHttp = false);
// True when a request to `from` may follow a redirect to `to`: `to` is allowed by itself and
// no less safe (an https request is never redirected to http, loopback included).
bool isAllowedRedirect(const QUrl& from, const QUrl& to, std::string& why,
                       bool allowLoopbackHttp = false);
// True when `path` is a plain relative path below the product's folder: no scheme, no "..",
// no leading "/", no "?", "#", backslash or control characters.
bool isSafeFilePath(std::string_view path, std::string& why);

// The body as text by the Content-Type's charset (JSON without one: UTF-8, any other type
// without one: Latin-1), handed back as UTF-8.
QByteArray decodeBody(const HttpResponse& response);

// The limits of the store's requests (the defaults above; tests shorten them).
struct StoreLimits {
  std::chrono::milliseconds configTimeout = kConfigTimeout;
  std::chrono::milliseconds imageTimeout = kImageTimeout;
  std::chrono::milliseconds imageInactivityTimeout = kImageInactivityTimeout;
  // Plain http to loopback addresses: only the tests' local stores set it.
  bool allowLoopbackHttp = false;
};

// What a configuration lookup found. `failed`: nothing was found and the store could not be
// read on the way (no connection, a refused address, a time-out, a server error, a document
// that does not parse), so it is not known whether the store lists the keyboard; a store that
// answered that it has nothing for it (a 404, no entry for the model code) has not failed.
// `invalid`: the store sent a document that could not be read (not JSON, a key twice, a
// value of the wrong type, two images for one model), so nothing was taken from it.
struct ConfigLookup {
  std::optional<FirmwareConfig> config;
  bool failed = false;
  bool invalid = false;
};

class FirmwareStore {
 public:
  // `baseUrl` answers the store's base address at each request; by default the process's
  // firmwareBaseUrl.
  explicit FirmwareStore(std::shared_ptr<HttpClient> http = defaultHttpClient(),
                         std::function<std::string()> baseUrl = {}, StoreLimits limits = {});

  // The configuration of product `pid` that lists `modelCode`, else that of the fallback
  // product; none when neither does or a request or parse failed (one line printed).
  client::Future<std::optional<FirmwareConfig>> getFirmwareConfig(int64_t pid, int64_t modelCode);
  // The same, telling a store that could not be read from one that has nothing.
  client::Future<ConfigLookup> lookUpFirmwareConfig(int64_t pid, int64_t modelCode);

  // The address of an image; none (with the reason) when the configuration has no "pid",
  // the entry's "file_path" is missing or unsafe, or the base address is refused.
  std::optional<QUrl> imageUrl(const FirmwareConfig& config, const Data& entry,
                               std::string& why) const;

  // Downloads an image of at most kMaxImageBytes; `cancel` stops it.
  client::Future<HttpResponse> downloadImage(const QUrl& url,
                                             std::function<void(int64_t, int64_t)> progress,
                                             std::shared_ptr<HttpCancel> cancel = nullptr);

  std::string baseUrl() const;
  HttpClient& http() { return *http_; }
  const StoreLimits& limits() const { return limits_; }

 private:
  std::shared_ptr<HttpClient> http_;
  std::function<std::string()> base_;
  StoreLimits limits_;
};

}  // namespace quillon::firmware
