/*
 * Fetches product configurations and firmware images from the store over HTTP. The client wraps
 * one Qt request in a future: its signal handlers share one state, record the first reason to stop
 * and abort the reply, and the handler for the finished signal alone settles the promise. The
 * store builds addresses from its base address, checks them before use, and looks for a model's
 * configuration first in the product's folder and then in the fallback folder. An image download
 * starts from the address derived from that configuration.
 */
#include "logic/firmware/firmware_store.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSet>
#include <QStringDecoder>
#include <QTimer>

#include "bridge/diagnostics.h"
#include "device/app_context.h"
#include "device/off_thread.h"

namespace quillon::firmware {

using client::Future;
using client::Promise;

namespace {
// Redirects one request follows; more are taken for a loop.
constexpr int kMaxRedirects = 5;

std::string redirectLoopText(const QUrl& url) {
  return "a redirect loop: " + url.toString().toStdString() + " was redirected more than " +
         std::to_string(kMaxRedirects) + " times";
}
}  // namespace

QtHttpClient::QtHttpClient() : manager_(std::make_unique<QNetworkAccessManager>()) {}
// Defaulted here, where QNetworkAccessManager is a complete type, because destroying manager_
// needs its full definition.
QtHttpClient::~QtHttpClient() = default;

void HttpCancel::cancel() {
  if (cancelled_) return;
  cancelled_ = true;
  // The flag is already set and the hook moved out, so it runs at most once. Aborting a reply
  // inside the hook can lead back into onCancel({}), which then returns without touching anything.
  if (auto hook = std::move(hook_)) hook();
}

// Holds one hook at a time: a new one replaces the old, and an empty one clears it. Registering
// after the cancellation runs the hook at once, so a late caller does not miss it.
void HttpCancel::onCancel(std::function<void()> hook) {
  if (cancelled_) {
    if (hook) hook();
    return;
  }
  hook_ = std::move(hook);
}

Future<HttpResponse> QtHttpClient::get(const QUrl& url, HttpGetOptions options) {
  std::string refused;
  if (!isAllowedStoreUrl(url, refused, options.allowLoopbackHttp)) {
    return Future<HttpResponse>::failed(
        std::make_exception_ptr(HttpError(url.toString().toStdString() + ": " + refused)));
  }
  // Tested before anything is sent, so a request cancelled beforehand never reaches the network.
  if (options.cancel && options.cancel->isCancelled()) {
    return Future<HttpResponse>::failed(std::make_exception_ptr(HttpError("cancelled")));
  }
  Promise<HttpResponse> promise;
  Future<HttpResponse> result = promise.future();
  QNetworkRequest request(url);
  // Each redirect is checked here: never to a less safe scheme, never off the allowed hosts.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::UserVerifiedRedirectPolicy);
  // One more than the client's own limit, so that the sixth redirect is still reported to the
  // handler below, which refuses it with its own message.
  request.setMaximumRedirectsAllowed(kMaxRedirects + 1);
  QNetworkReply* reply = manager_->get(request);

  struct State {
    QByteArray body;
    std::string failure;  // why the client gave up, when it did
    QUrl at;              // the address answering now (after redirects)
    int redirects = 0;
    QSet<QUrl> asked;     // every address asked for on the way
  };
  auto state = std::make_shared<State>();
  state->at = url;
  // A fragment is not sent to the server, so addresses differing only in it count as the same
  // request when loops are looked for.
  state->asked.insert(url.adjusted(QUrl::RemoveFragment));
  // The cancel hook may be called when the reply no longer exists; the QPointer is null by then
  // and the abort is skipped.
  QPointer<QNetworkReply> guard(reply);
  // Only the first reason is kept, since aborting can set off further failures. The promise is not
  // touched here: abort() makes the reply finish, and the finished handler reports the reason.
  auto giveUp = [state, guard](std::string why) {
    if (state->failure.empty()) state->failure = std::move(why);
    if (guard) guard->abort();
  };
  if (options.cancel) options.cancel->onCancel([giveUp] { giveUp("cancelled"); });

  // Under the user-verified policy Qt follows a redirect only once redirectAllowed is emitted.
  // Each path that gives up therefore returns without emitting it.
  QObject::connect(reply, &QNetworkReply::redirected, reply,
                   [reply, state, giveUp, url, allow = options.allowLoopbackHttp](const QUrl& to) {
                     const QUrl target = to.adjusted(QUrl::RemoveFragment);
                     // Qt asks again when it had to repeat the request of the last hop.
                     if (state->redirects > 0 && target == state->at.adjusted(QUrl::RemoveFragment)) {
                       Q_EMIT reply->redirectAllowed();
                       return;
                     }
                     // Caught here: Qt may end a loop as if it had been answered.
                     if (state->asked.contains(target)) {
                       giveUp("a redirect loop: " + state->at.toString().toStdString() +
                              " redirected back to " + to.toString().toStdString());
                       return;
                     }
                     // Counts before comparing: the fifth redirect passes (5 > 5 is false) and the
                     // sixth is refused.
                     if (++state->redirects > kMaxRedirects) {
                       giveUp(redirectLoopText(url));
                       return;
                     }
                     std::string why;
                     // Compared with the address that answered last, not with the first one, so
                     // that a chain which has reached https cannot leave it on a later hop.
                     if (!isAllowedRedirect(state->at, to, why, allow)) {
                       giveUp("redirected to " + to.toString().toStdString() + ", which is refused (" +
                              why + ")");
                       return;
                     }
                     // Moved forward only after the checks, so the error texts name the last
                     // address that was accepted.
                     state->at = to;
                     state->asked.insert(target);
                     Q_EMIT reply->redirectAllowed();
                   });
  if (options.timeout.count() > 0) {
    // Limits the whole transfer and is never restarted. As a child of the reply, the timer
    // disappears with it.
    auto* total = new QTimer(reply);
    total->setSingleShot(true);
    QObject::connect(total, &QTimer::timeout, reply, [giveUp, options] {
      giveUp("no complete answer within " + std::to_string(options.timeout.count()) + " ms");
    });
    total->start(options.timeout);
  }
  // Limits the gap between pieces of data: each readyRead restarts it with the same interval. It
  // stays null when no such limit is set, which the handler below has to test.
  QTimer* silence = nullptr;
  if (options.inactivityTimeout.count() > 0) {
    silence = new QTimer(reply);
    silence->setSingleShot(true);
    QObject::connect(silence, &QTimer::timeout, reply, [giveUp, options] {
      giveUp("no data for " + std::to_string(options.inactivityTimeout.count()) + " ms");
    });
    silence->start(options.inactivityTimeout);
  }
  const size_t limit = options.maxBytes;
  QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, giveUp, limit] {
    bool ok = false;
    const qlonglong announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&ok);
    // Refuses an oversized answer as soon as its header arrives. The length may be missing or
    // wrong, so the bytes received are counted as well; exactly `limit` bytes are still accepted.
    if (ok && announced > 0 && static_cast<qulonglong>(announced) > limit) {
      giveUp("the answer is larger than " + std::to_string(limit) + " bytes");
    }
  });
  QObject::connect(reply, &QNetworkReply::readyRead, reply,
                   [reply, state, giveUp, limit, silence, progress = options.progress] {
                     state->body += reply->readAll();
                     if (static_cast<size_t>(state->body.size()) > limit) {
                       giveUp("the answer is larger than " + std::to_string(limit) + " bytes");
                       return;
                     }
                     if (silence != nullptr) silence->start();
                     if (progress) {
                       bool ok = false;
                       const qlonglong total =
                           reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&ok);
                       // The total is -1 when the server announced no readable length, so a
                       // progress display must cope with an unknown size.
                       progress(state->body.size(), ok ? total : -1);
                     }
                   });
  QObject::connect(reply, &QNetworkReply::finished, reply,
                   [reply, state, promise, url, cancel = options.cancel]() mutable {
    // The reply is the sender of the signal being handled, so it must not be deleted before
    // control is back in the event loop.
    reply->deleteLater();
    // Drops the hook, so that cancelling after the end does nothing and the token no longer keeps
    // this request's state alive.
    if (cancel) cancel->onCancel({});
    auto fail = [&](const std::string& why) {
      promise.setError(std::make_exception_ptr(HttpError(why)));
    };
    // Has to come first: an abort leaves an error of Qt's own on the reply, which would hide the
    // actual reason.
    if (!state->failure.empty()) return fail(state->failure);
    if (reply->error() == QNetworkReply::TooManyRedirectsError) return fail(redirectLoopText(url));
    // Takes what arrived after the last readyRead; the length comparison below needs the complete
    // body.
    state->body += reply->readAll();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const int code = status.isValid() ? status.toInt() : 0;
    const QNetworkReply::NetworkError error = reply->error();
    // A transfer that ended with an error failed, whatever status came first. A status of 400
    // or more is a refusal the caller reads and names itself (the error only repeats it, and
    // Qt gives some of them, 400, 418 or 429 for one, errors of other groups).
    if (error != QNetworkReply::NoError && (!status.isValid() || code < 400)) {
      std::string why = reply->errorString().toStdString();
      if (status.isValid()) why += " (status " + std::to_string(code) + ")";
      return fail("the transfer failed: " + why + " after " +
                  std::to_string(state->body.size()) + " bytes");
    }
    if (!status.isValid()) return fail(reply->errorString().toStdString());
    // Qt ends some broken exchanges without an error and with no final status read.
    if (code < 200) {
      return fail("no final answer from " + state->at.toString().toStdString() + " (status " +
                  std::to_string(code) + ")");
    }
    // Followed redirects do not end here, so a 3xx status at this point, 304 for example, carries
    // no usable content.
    if (code >= 300 && code < 400) {
      return fail("an unfollowed redirect (status " + std::to_string(code) + ")");
    }
    // Without a content coding, the body is as long as announced.
    bool announced = false;
    const qlonglong length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&announced);
    // Qt can unpack a compressed body by itself, and the announced length then counts packed
    // bytes, so the two sizes are comparable only without a coding.
    const QByteArray coding = reply->rawHeader("Content-Encoding").trimmed().toLower();
    if (code == 200 && announced && (coding.isEmpty() || coding == "identity") &&
        length != state->body.size()) {
      return fail("the answer ended after " + std::to_string(state->body.size()) + " of " +
                  std::to_string(length) + " bytes");
    }
    HttpResponse response;
    response.lengthChecked = announced && (coding.isEmpty() || coding == "identity");
    response.status = code;
    response.body = std::move(state->body);
    response.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toString();
    promise.setValue(std::move(response));
  });
  return result;
}

std::shared_ptr<HttpClient> defaultHttpClient() {
  // Created on first use and deliberately never destroyed: the network manager's destructor would
  // otherwise run during static teardown, when the Qt application object may be gone.
  static auto* client = new std::shared_ptr<HttpClient>(std::make_shared<QtHttpClient>());
  return *client;
}

// Accepts https for any host and plain http only for this machine, and only when the caller allows
// it. `why` is written on refusal alone.
bool isAllowedStoreUrl(const QUrl& url, std::string& why, bool allowLoopbackHttp) {
  if (!url.isValid() || url.host().isEmpty()) {
    why = "not a valid address";
    return false;
  }
  const QString scheme = url.scheme().toLower();
  if (scheme == "https") return true;
  if (scheme == "http" && allowLoopbackHttp) {
    const QString host = url.host();
    const QHostAddress address(host);
    if (host.compare("localhost", Qt::CaseInsensitive) == 0 ||
        (!address.isNull() && address.isLoopback())) {
      return true;
    }
    why = "the store must be reached over https";
    return false;
  }
  why = "the store must be reached over https";
  return false;
}

bool isAllowedStoreBase(const std::string& base, std::string& why, bool allowLoopbackHttp) {
  // Folders are appended by plain concatenation: without the slash, a base ending in "fw" and
  // product 7 would give "fw7/" instead of "fw/7/".
  if (base.empty() || base.back() != '/') {
    why = "the base address must end with /";
    return false;
  }
  return isAllowedStoreUrl(QUrl(QString::fromStdString(base), QUrl::StrictMode), why,
                           allowLoopbackHttp);
}

bool isAllowedRedirect(const QUrl& from, const QUrl& to, std::string& why,
                       bool allowLoopbackHttp) {
  // Applies even when loopback http is allowed: a request that began on http may move to https,
  // but not back.
  if (from.scheme().compare("https", Qt::CaseInsensitive) == 0 &&
      to.scheme().compare("https", Qt::CaseInsensitive) != 0) {
    why = "an https request is never redirected to another scheme";
    return false;
  }
  return isAllowedStoreUrl(to, why, allowLoopbackHttp);
}

// Accepts only a relative path that stays below the folder it is appended to. An empty inner
// segment, as in "a//b", is accepted.
bool isSafeFilePath(std::string_view path, std::string& why) {
  if (path.empty()) {
    why = "empty";
    return false;
  }
  if (path.front() == '/') {
    why = "an absolute path";
    return false;
  }
  for (char c : path) {
    // Plain char may be signed; without the cast, the bytes of a UTF-8 name from 0x80 up would be
    // negative and be refused as control characters.
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) {
      why = "a control character";
      return false;
    }
    // "?" and "#" would end the path and begin a query or fragment, and a backslash can be taken
    // for a separator.
    if (c == '?' || c == '#' || c == '\\') {
      why = std::string("the character ") + c;
      return false;
    }
  }
  const size_t colon = path.find(':');
  // Only a colon before the first slash can end a scheme: "a:b/c" is refused and "a/b:c" passes.
  if (colon != std::string_view::npos && path.substr(0, colon).find('/') == std::string_view::npos) {
    why = "an address with a scheme";
    return false;
  }
  size_t start = 0;
  while (start <= path.size()) {
    // Without a further slash, find() gives npos and min() cuts it to the length. For "a/b" the
    // segments are 0 to 1 and 2 to 3, then start becomes 4 and the loop ends.
    const size_t end = std::min(path.find('/', start), path.size());
    // Decoded before comparing, so that "%2e%2e" is recognised as ".." and "%2F" as a slash inside
    // a segment.
    const QByteArray segment = QByteArray::fromPercentEncoding(
        QByteArray(path.data() + start, static_cast<qsizetype>(end - start)));
    if (segment == ".." || segment == ".") {
      why = "a dot segment";
      return false;
    }
    if (segment.contains('/') || segment.contains('\\')) {
      why = "an encoded separator";
      return false;
    }
    start = end + 1;
  }
  return true;
}

// Returns the body as UTF-8 for the JSON parser. A declared charset decides; without one, JSON is
// passed through and other types are read as Latin-1, where the byte E9 becomes C3 A9. An unknown
// charset leaves the bytes as they are.
QByteArray decodeBody(const HttpResponse& response) {
  const QString type = response.contentType.trimmed();
  const QString media = type.section(';', 0, 0).trimmed().toLower();
  QString charset;
  for (const QString& part : type.split(';').mid(1)) {
    const QString p = part.trimmed();
    if (p.startsWith("charset=", Qt::CaseInsensitive)) {
      charset = p.mid(8).remove('"').trimmed();
    }
  }
  if (charset.isEmpty()) {
    const bool json = media == "application/json" || media.endsWith("+json");
    if (json) return response.body;
    return QString::fromLatin1(response.body).toUtf8();
  }
  QStringDecoder decoder(charset.toUtf8().constData());
  if (!decoder.isValid()) return response.body;
  return QString(decoder(response.body)).toUtf8();
}

namespace {

// A server that answers with an error of its own (5xx) could not say what it holds.
bool isServerError(int status) { return status >= 500; }

// The parameters are taken by value because the coroutine outlives the call that starts it, and
// references could dangle across a suspension. It calls itself at most once, since a lookup in the
// fallback folder never falls back again.
Future<ConfigLookup> fetchConfig(std::shared_ptr<HttpClient> http, std::string base,
                                 StoreLimits limits, int64_t pid, int64_t modelCode) {
  const QString address = QString::fromStdString(base + std::to_string(pid) + "/config.json");
  const QUrl url(address, QUrl::StrictMode);
  std::string why;
  const ConfigLookup failed{std::nullopt, true};
  if (!isAllowedStoreBase(base, why, limits.allowLoopbackHttp)) {
    client::printLine("Failed to request firware info. " + address.toStdString() + ": " + why);
    co_return failed;
  }
  HttpResponse response;
  try {
    HttpGetOptions options;
    options.timeout = limits.configTimeout;
    options.maxBytes = kMaxConfigBytes;
    options.allowLoopbackHttp = limits.allowLoopbackHttp;
    auto got = http->get(url, options);
    response = co_await got;
  } catch (const std::exception& e) {
    client::printLine(std::string("Failed to request firware info. ") + e.what());
    co_return failed;
  }
  QByteArray body;
  if (response.status == 200) {
    body = decodeBody(response);
  } else if (pid != kFallbackPid) {
    auto next = fetchConfig(http, base, limits, kFallbackPid, modelCode);
    auto fallback = co_await next;
    // A 503 for the product's own folder leaves open whether it has a configuration, so finding
    // nothing in the fallback folder counts as a failure. After a 404 the fallback's own result
    // stands.
    if (!fallback.config && isServerError(response.status)) fallback.failed = true;
    co_return fallback;
  } else {
    // The answer is the server's page about the refusal, not a configuration.
    client::printLine("Failed to request firware info. " + address.toStdString() +
                      ": the store answered HTTP " + std::to_string(response.status));
    co_return ConfigLookup{std::nullopt, isServerError(response.status)};
  }
  std::optional<FirmwareConfig> config;
  try {
    // Read off the event loop: the window never waits on a document.
    auto parsed = model::offThread([body] { return FirmwareConfig::fromJson(JsonNode::parse(body)); });
    config = co_await parsed;
  } catch (const FirmwareFormatError& e) {
    client::printLine(std::string("Failed to parse firmware config. \n ") + e.what());
    // A malformed document ends the lookup as failed, without trying the fallback folder, which
    // might otherwise hide the error.
    co_return ConfigLookup{std::nullopt, true, true};
  }
  if (config->entryFor(modelCode) != nullptr) co_return ConfigLookup{std::move(config), false};
  // Both folders answered properly but neither lists the model: no configuration, and not reported
  // as a failure.
  if (pid == kFallbackPid) co_return ConfigLookup{};
  auto next = fetchConfig(http, base, limits, kFallbackPid, modelCode);
  auto fallback = co_await next;
  co_return fallback;
}

}  // namespace

FirmwareStore::FirmwareStore(std::shared_ptr<HttpClient> http, std::function<std::string()> baseUrl,
                             StoreLimits limits)
    : http_(std::move(http)), base_(std::move(baseUrl)), limits_(limits) {}

std::string FirmwareStore::baseUrl() const {
  // Asked for anew on each call, so a changed store address takes effect with the next request.
  return base_ ? base_() : model::AppContext::instance().firmwareBaseUrl;
}

Future<ConfigLookup> FirmwareStore::lookUpFirmwareConfig(int64_t pid, int64_t modelCode) {
  // The base address is fixed here for the whole lookup, so the product's folder and the fallback
  // folder are read from the same store.
  return fetchConfig(http_, baseUrl(), limits_, pid, modelCode);
}

Future<std::optional<FirmwareConfig>> FirmwareStore::getFirmwareConfig(int64_t pid,
                                                                       int64_t modelCode) {
  auto looking = lookUpFirmwareConfig(pid, modelCode);
  auto found = co_await looking;
  // Drops the failure flags: callers that must tell "no configuration" from "could not find out"
  // need lookUpFirmwareConfig.
  co_return std::move(found.config);
}

std::optional<QUrl> FirmwareStore::imageUrl(const FirmwareConfig& config, const Data& entry,
                                            std::string& why) const {
  // The folder comes from the configuration, not from the product that was looked up, because the
  // configuration may have been found in the fallback folder.
  if (!config.pid) {
    why = "the configuration names no product folder (\"pid\")";
    return std::nullopt;
  }
  if (!entry.filePath) {
    why = "the image has no \"file_path\"";
    return std::nullopt;
  }
  std::string unsafe;
  if (!isSafeFilePath(*entry.filePath, unsafe)) {
    why = "the image's \"file_path\" is refused (" + unsafe + ")";
    return std::nullopt;
  }
  const std::string base = baseUrl();
  if (!isAllowedStoreBase(base, why, limits_.allowLoopbackHttp)) return std::nullopt;
  const QUrl url(QString::fromStdString(base + std::to_string(*config.pid) + "/" + *entry.filePath),
                 QUrl::StrictMode);
  // Checked again as a whole, because a "file_path" that passed its own test can still make an
  // address that strict parsing rejects.
  if (!isAllowedStoreUrl(url, why, limits_.allowLoopbackHttp)) return std::nullopt;
  return url;
}

// A stalled transfer ends at the inactivity limit without waiting for the total one. An HTTP error
// such as 404 arrives as an ordinary response, so the caller must test the status, and the hash as
// well, before using the body.
Future<HttpResponse> FirmwareStore::downloadImage(const QUrl& url,
                                                  std::function<void(int64_t, int64_t)> progress,
                                                  std::shared_ptr<HttpCancel> cancel) {
  HttpGetOptions options;
  options.timeout = limits_.imageTimeout;
  options.inactivityTimeout = limits_.imageInactivityTimeout;
  options.allowLoopbackHttp = limits_.allowLoopbackHttp;
  options.cancel = std::move(cancel);
  options.maxBytes = kMaxImageBytes;
  options.progress = std::move(progress);
  return http_->get(url, std::move(options));
}

}  // namespace quillon::firmware
