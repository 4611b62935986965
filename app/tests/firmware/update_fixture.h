// Shared pieces of the firmware update tests: a loopback store with one product's
// configuration and image, test images, a recorder of the procedure's observable values, and
// a scripted bootloader in this process.
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "logic/firmware/firmware_upgrade.h"
#include "support/event_loop.h"
#include "support/loopback_http.h"

namespace quillon::firmware::test {

// An image of `size` bytes whose last 16 bytes are the trailer that names `version` (the
// simulated keyboard reports it after running the image).
inline QByteArray testImage(size_t size, uint16_t version = 0x08C5, uint8_t seed = 7) {
  QByteArray image(static_cast<qsizetype>(size), '\0');
  for (size_t i = 0; i < size; ++i) {
    image[static_cast<qsizetype>(i)] = static_cast<char>((i * 31 + seed + i / 256) & 0xFF);
  }
  if (size >= 16) {
    const qsizetype at = static_cast<qsizetype>(size - 16);
    image[at] = 'Q';
    image[at + 1] = 'F';
    image[at + 2] = 'W';
    image[at + 3] = '1';
    image[at + 4] = static_cast<char>(version & 0xFF);
    image[at + 5] = static_cast<char>(version >> 8);
  }
  return image;
}

inline std::string sha256(const QByteArray& bytes) {
  return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toStdString();
}

// A store on 127.0.0.1 serving "<base>/<pid>/config.json" and its image.
struct LoopbackStore {
  testing::LoopbackHttpServer server;
  std::string base() const { return server.url("/store/").toString().toStdString(); }
  StoreLimits limits = testLimits();
  std::shared_ptr<FirmwareStore> store() const {
    const std::string b = base();
    return std::make_shared<FirmwareStore>(defaultHttpClient(), [b] { return b; }, limits);
  }
  // The store's limits as a test uses them: plain http to this loopback server allowed.
  static StoreLimits testLimits() {
    StoreLimits l;
    l.allowLoopbackHttp = true;
    return l;
  }
  // `extra` (", " and top-level keys) is added to the document: more keys, or in place of the
  // defaults of the same name (a document writes no key twice).
  void serve(int pid, int modelCode, const QByteArray& image, const std::string& extra = "",
             const std::string& filePath = "fw/image.bin", bool withHash = true) {
    const std::vector<std::pair<std::string, std::string>> defaults = {
        {"pid", std::to_string(pid)},
        {"addr_len", "4"},
        {"erase_flash", "true"},
        {"data", "[{\"model\": \"m\", \"model_code\": " + std::to_string(modelCode) +
                     ", \"version\": 2245, \"file_path\": \"" + filePath + "\"" +
                     (withHash ? ", \"sha256\": \"" + sha256(image) + "\"" : std::string()) + "}]"},
    };
    const QJsonObject replaced =
        QJsonDocument::fromJson(QByteArray::fromStdString("{" + (extra.empty() ? "" : extra.substr(2)) + "}")).object();
    EXPECT_TRUE(extra.empty() || !replaced.isEmpty()) << "extra keys as JSON: " << extra;
    std::string doc = "{";
    for (const auto& [key, value] : defaults) {
      if (replaced.contains(QString::fromStdString(key))) continue;
      doc += (doc.size() > 1 ? ", \"" : "\"") + key + "\": " + value;
    }
    doc += (doc.size() > 1 ? extra : extra.substr(std::min<size_t>(extra.size(), 2))) + "}";
    server.route("/store/" + std::to_string(pid) + "/config.json",
                 {200, QByteArray::fromStdString(doc), {{"Content-Type", "application/json"}}});
    server.route("/store/" + std::to_string(pid) + "/" + filePath, {200, image});
  }
};

// Store documents that offer nothing for model `modelCode` of product `pid`, each otherwise
// the one LoopbackStore::serve writes (its entry at version 2246, newer than a keyboard at
// 2245; its image `image` at "fw/image.bin" with the right hash): a key twice in one object
// (the first value wrong, the last right), two images for the model, and versions that are
// no 16-bit version word (an entry that offers nothing), or no integer at all (a document
// that cannot be read).
struct RefusedDocument {
  const char* name;
  std::string text;
  friend void PrintTo(const RefusedDocument& d, std::ostream* os) { *os << d.name; }
};
inline std::vector<RefusedDocument> refusedDocuments(int pid, int modelCode, const QByteArray& image) {
  const std::string hash = sha256(image);
  const std::string wrong(64, 'a');
  const std::string head = "{\"pid\": " + std::to_string(pid) + ", \"addr_len\": 4, \"erase_flash\": true, ";
  const std::string model = "\"model_code\": " + std::to_string(modelCode);
  const auto entry = [&](const std::string& version, const std::string& more = "") {
    return "{" + model + ", \"version\": " + version + ", \"file_path\": \"fw/image.bin\", \"sha256\": \"" +
           hash + "\"" + more + "}";
  };
  const std::string data = "\"data\": [" + entry("2246") + "]}";
  std::vector<RefusedDocument> out = {
      {"PidTwiceAtTheTop", "{\"pid\": 9220, " + head.substr(1) + data},
      {"EraseTwiceAtTheTop", head + "\"erase_flash\": false, " + data},
      {"VerifyTwiceInTheCommands", head + "\"cmd\": {\"VERIFY\": 7, \"VERIFY\": 5}, " + data},
      {"HashTwiceInTheEntry",
       head + "\"data\": [{" + model + ", \"version\": 2246, \"file_path\": \"fw/image.bin\", \"sha256\": \"" +
           wrong + "\", \"sha256\": \"" + hash + "\"}]}"},
      {"HashTwiceSpelledTwoWays",
       head + "\"data\": [{" + model + ", \"version\": 2246, \"file_path\": \"fw/image.bin\", \"sha256\": \"" +
           wrong + "\", \"sha\\u0032\\u00356\": \"" + hash + "\"}]}"},
      {"TwoEntriesForTheModel",
       head + "\"data\": [" + entry("2246") + ", {" + model + ", \"version\": 2300, \"file_path\": \"fw/other.bin\"}]}"},
  };
  const std::pair<const char*, const char*> versions[] = {
      {"VersionMinusOne", "-1"},          {"Version65536", "65536"},
      {"Version67782", "67782"},          {"VersionInt64Max", "9223372036854775807"},
      {"VersionReal", "1.5"},             {"VersionText", "\"2246\""},
      {"VersionHuge", "1e30"},            {"VersionPast64Bits", "18446744073709551616"},
      {"VersionPast64BitsBelow", "-99999999999999999999"},
  };
  for (const auto& [name, version] : versions) out.push_back({name, head + "\"data\": [" + entry(version) + "]}"});
  return out;
}

// Every value the procedure showed, in order.
struct Recorder {
  std::vector<std::string> lines;  // each line as it was last written (overwrites replace)
  std::vector<FirmwareUpdateState> states;
  std::vector<bool> cancels;
  std::vector<std::optional<double>> progress;
  model::Subscription<std::vector<std::string>> linesSub;
  model::Subscription<FirmwareUpdateState> s;
  model::Subscription<bool> c;
  model::Subscription<double> p;
  std::vector<std::string> written;  // every line ever written, overwritten ones included

  explicit Recorder(FirmwareUpgradeProcedure& proc) {
    linesSub = proc.logLines.listen([this](const auto& v) {
      if (!v) return;
      lines = *v;
      if (!v->empty()) written.push_back(v->back());
    }, false);
    s = proc.updateState.listen([this](const auto& v) { states.push_back(*v); });
    c = proc.canCancel.listen([this](const auto& v) { cancels.push_back(*v); });
    p = proc.progress.listen([this](const auto& v) { progress.push_back(v); }, false);
  }
  bool wrote(const std::string& line) const {
    return std::find(written.begin(), written.end(), line) != written.end();
  }
  bool wroteStarting(const std::string& prefix) const {
    return std::any_of(written.begin(), written.end(),
                       [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
  }
};

// A bootloader as a RawReportPort: answers each packet after `delay`, keeps the written image.
struct ScriptedBootloader {
  BootloaderLayout layout;
  uint16_t version = 0x0883;
  uint16_t model = 3;
  std::chrono::milliseconds delay{1};
  QByteArray flash;
  std::vector<Bytes> sent;
  size_t starts = 0, stops = 0, writes = 0, writeReplies = 0, maxOutstanding = 0;
  size_t appMode = 0;     // identify replies that list 0xFF
  bool failSends = false;
  std::optional<uint8_t> stray;  // a report of this id before every reply
  // A reply of its own for a packet (none: the default; an empty list: no reply).
  std::function<std::optional<std::vector<Bytes>>(const Bytes&)> script;
  // How much later than `delay` the packet's reply number `index` goes out (none: at once).
  std::function<std::chrono::milliseconds(const Bytes& packet, size_t index)> lateBy;
  std::function<void(std::vector<uint8_t>)> sink;

  static Bytes reply(uint8_t status, const Bytes& data) {
    Bytes r(64, 0);
    r[0] = 2;
    r[1] = status;
    r[2] = static_cast<uint8_t>(data.size());
    std::copy(data.begin(), data.end(), r.begin() + 3);
    r[3 + data.size()] = checksum8(std::span(r).first(3 + data.size()));
    return r;
  }

  std::vector<Bytes> answer(const Bytes& p) {
    if (script) {
      if (auto own = script(p)) return *own;
    }
    const uint8_t cmd = p[1];
    if (cmd == kIdentifyCommand) {
      Bytes data = {'B', 'O', 'O', 'T', 0, 0, 0, 1, 0, 1, 2, 3, 4, 5};
      if (appMode > 0) data.push_back(0xFF);
      return {reply(0, data)};
    }
    if (cmd == kDeviceInfoCommand) {
      return {reply(0, {static_cast<uint8_t>(version >> 8), static_cast<uint8_t>(version & 0xFF),
                        static_cast<uint8_t>(model >> 8), static_cast<uint8_t>(model & 0xFF)})};
    }
    if (cmd == kBootloaderEntryCommand) {
      if (appMode > 0 && p.size() >= 5 && p[3] == (kCommandGuard & 0xFF)) --appMode;
      return {};
    }
    if (cmd == layout.writeCmd) {
      ++writes;
      maxOutstanding = std::max(maxOutstanding, writes - writeReplies);
      const size_t head = 3 + layout.addrLen + (layout.encrypt ? 1 : 0);
      const size_t n = p[2] - (head - 3);
      uint32_t offset = 0;
      for (unsigned i = 0; i < layout.addrLen; ++i) {
        const unsigned shift = layout.bigEndian ? layout.addrLen - 1 - i : i;
        offset |= uint32_t{p[3 + i]} << (8 * shift);
      }
      if (flash.size() < static_cast<qsizetype>(offset + n)) flash.resize(static_cast<qsizetype>(offset + n), '\xFF');
      for (size_t i = 0; i < n; ++i) flash[static_cast<qsizetype>(offset + i)] = static_cast<char>(p[head + i]);
      return {reply(0, {})};
    }
    if (cmd == layout.runCmd) return {};
    return {reply(0, {})};  // erase, verify
  }
};

class ScriptedPort : public RawReportPort {
 public:
  explicit ScriptedPort(std::shared_ptr<ScriptedBootloader> b) : b_(std::move(b)) {}
  client::Future<void> start(std::function<void(std::vector<uint8_t>)> onReport) override {
    ++b_->starts;
    b_->sink = std::move(onReport);
    return client::Future<void>::ready();
  }
  client::Future<void> send(const std::vector<uint8_t>& report) override {
    if (b_->failSends) {
      return client::Future<void>::failed(std::make_exception_ptr(client::HidError("Device not found")));
    }
    b_->sent.push_back(report);
    auto replies = b_->answer(report);
    const bool write = report[1] == b_->layout.writeCmd;
    for (size_t index = 0; index < replies.size(); ++index) {
      const Bytes& r = replies[index];
      const auto when = b_->delay + (b_->lateBy ? b_->lateBy(report, index) : std::chrono::milliseconds(0));
      std::vector<Bytes> out;
      if (b_->stray) {
        Bytes s(64, 0);
        s[0] = *b_->stray;
        out.push_back(s);
      }
      out.push_back(r);
      QTimer::singleShot(when, Qt::PreciseTimer, QCoreApplication::instance(), [b = b_, out, write] {
        if (write) ++b->writeReplies;
        for (const auto& o : out) {
          if (b->sink) b->sink(o);
        }
      });
    }
    return client::Future<void>::ready();
  }
  client::Future<void> stop() override {
    ++b_->stops;
    b_->sink = nullptr;
    return client::Future<void>::ready();
  }

 private:
  std::shared_ptr<ScriptedBootloader> b_;
};

// Reply windows far above the scripted and simulated bootloaders' reply times, yet short:
// the procedure waits out a window before the device information, after the writes and
// after the verify.
inline FirmwareUpgradeTiming fastTiming() {
  FirmwareUpgradeTiming t;
  t.devicePoll = std::chrono::milliseconds(20);
  t.settle = std::chrono::milliseconds(5);
  t.afterEntry = std::chrono::milliseconds(20);
  t.countdownStep = std::chrono::milliseconds(1);
  t.identifyReply = std::chrono::milliseconds(500);
  t.deviceInfoReply = std::chrono::milliseconds(500);
  t.eraseReply = std::chrono::milliseconds(500);
  t.writeReply = std::chrono::milliseconds(500);
  t.verifyReply = std::chrono::milliseconds(500);
  return t;
}

}  // namespace quillon::firmware::test
