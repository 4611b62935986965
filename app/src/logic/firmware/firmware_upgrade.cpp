/*
 * Drives one keyboard through a firmware upgrade as a coroutine on the event loop. Each pass finds
 * a candidate device, asks what it is, reads its model code and gets a checked image. A keyboard
 * still running its firmware is then sent to its bootloader and looked for again; one already
 * there is erased if its configuration asks for it, written, verified and told to run. The checked
 * image is kept between passes, so nothing changes on the keyboard before a usable image is in
 * hand. Flags shared with the page's calls decide whether closing stops the work, who disposes of
 * the reader and whether a restart may be offered afterwards.
 */
#include "logic/firmware/firmware_upgrade.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QTimer>

#include <algorithm>
#include <cctype>
#include <cmath>

#include "bridge/codec.h"
#include "bridge/diagnostics.h"

namespace quillon::firmware {

using client::Future;
using client::Promise;
using Reply = std::optional<std::vector<uint8_t>>;

namespace {

// Completes after `period` without blocking the thread. The application object is the timer's
// context, so the callback needs a running event loop. The lambda's copy of the promise completes
// the future returned here.
Future<void> pause(std::chrono::milliseconds period) {
  Promise<void> promise;
  auto done = promise.future();
  QTimer::singleShot(period, QCoreApplication::instance(),
                     [promise]() mutable { promise.setValue(); });
  return done;
}

std::string errorText(const std::exception_ptr& error) {
  return client::detail::describeException(error);
}

// A SHA-256 in hexadecimal, lowercased; none unless it is exactly 64 hexadecimal digits.
std::optional<std::string> normalizedSha256(const std::string& text) {
  // The length is checked first, so a hash with a prefix, blanks or a line end is refused instead
  // of trimmed.
  if (text.size() != 64) return std::nullopt;
  std::string out;
  out.reserve(64);
  for (char c : text) {
    // The cast matters: passing a negative char to isxdigit is undefined behaviour.
    const auto u = static_cast<unsigned char>(c);
    if (!std::isxdigit(u)) return std::nullopt;
    // Lower case, because fetchImage compares the result as text with the output of toHex, which
    // is lower case: "AB01..." becomes "ab01...".
    out += static_cast<char>(std::tolower(u));
  }
  return out;
}

}  // namespace

std::string toString(FirmwareUpdateState state) {
  switch (state) {
    case FirmwareUpdateState::allowUpdate:
      return "FirmwareUpdateState.allowUpdate";
    case FirmwareUpdateState::updating:
      return "FirmwareUpdateState.updating";
    case FirmwareUpdateState::updateSuccessful:
      return "FirmwareUpdateState.updateSuccessful";
  }
  // Reached only by a value outside the enumeration, such as one cast from an integer.
  return "FirmwareUpdateState.unknown";
}

// Binds the procedure to the real devices and the default store. Fields not set here, `timing` and
// `cameFromFirmware` among them, keep the defaults of the struct.
FirmwareUpgradeEnv FirmwareUpgradeEnv::application(
    std::function<std::vector<client::DeviceId>()> devices) {
  FirmwareUpgradeEnv env;
  env.devices = std::move(devices);
  env.hasReportId = [](const client::DeviceId& id, uint8_t reportId) {
    return model::hidDeclaresReport(id, reportId);
  };
  env.productId = [](const client::DeviceId& id) { return model::hidProductIdOf(id); };
  env.isActiveMode = [](const client::DeviceId& id) { return model::isActiveMode(id); };
  env.passiveMode = [](const client::DeviceId& id) { return model::passiveMode(id); };
  env.openPort = [](const client::DeviceId& id) { return bridgeReportPort(id); };
  env.store = std::make_shared<FirmwareStore>();
  return env;
}

// The object must be owned by a shared_ptr from the beginning: start() and restartKeyboard() call
// shared_from_this(), which throws without such an owner.
std::shared_ptr<FirmwareUpgradeProcedure> FirmwareUpgradeProcedure::create(FirmwareUpgradeEnv env) {
  return std::shared_ptr<FirmwareUpgradeProcedure>(new FirmwareUpgradeProcedure(std::move(env)));
}

// `flashIntact_` records whether the flash is known to hold runnable firmware. It starts from what
// the caller knows, turns true at a bootloader entry and false once an erase or write has begun.
FirmwareUpgradeProcedure::FirmwareUpgradeProcedure(FirmwareUpgradeEnv env)
    : env_(std::move(env)), flashIntact_(env_.cameFromFirmware) {}

// One object performs one upgrade: a second call does nothing. The coroutine holds its own
// shared_ptr, so the procedure lives to its end even when the caller lets go of it.
void FirmwareUpgradeProcedure::start() {
  if (started_) return;
  started_ = true;
  run(shared_from_this());
}

// Only marks the page as gone and stops what can be stopped; run() notices `shown_` at its next
// check and ends by itself. Later calls do nothing.
void FirmwareUpgradeProcedure::pageClosed() {
  if (!shown_) return;
  shown_ = false;
  // Moved out before the call: the local pointer keeps the HttpCancel alive while cancel() runs,
  // even if fetchImage resumes and resets `download_` meanwhile.
  if (auto download = std::move(download_)) download->cancel();
  // A write under way keeps its reader: the pass disposes of it once the write has ended.
  if (flashing_) return;
  if (auto reader = std::move(reader_)) {
    reader->dispose().then([](const Future<void>& done) {
      if (auto e = done.error()) {
        client::printLine("Failed to remove the report listener: " + errorText(e));
      }
    });
  }
}

// Does not look at `shown_`: lines are still printed and published after the page has closed. The
// list is copied, extended and set as a whole.
void FirmwareUpgradeProcedure::log(const std::string& line) {
  client::printLine(line);
  auto lines = logLines.value().value_or(std::vector<std::string>{});
  lines.push_back(line);
  logLines.set(std::move(lines));
}

// Replaces the last line, whatever it is, so a running counter takes one line of the list. The
// first progress line of a write therefore takes the place of "Writing flash...".
void FirmwareUpgradeProcedure::logOverwrite(const std::string& line) {
  client::printLine(line);
  auto lines = logLines.value().value_or(std::vector<std::string>{});
  if (!lines.empty()) lines.pop_back();
  lines.push_back(line);
  logLines.set(std::move(lines));
}

// The cause is kept and the line logged even with the page closed; only the published `failure`
// depends on the page. run() relies on `cause_` to tell a real failure from a mere closing.
void FirmwareUpgradeProcedure::logFailure(UpdateFailure what, const std::string& line) {
  cause_ = line;
  log(line);
  if (shown_) failure.set(what);
}

void FirmwareUpgradeProcedure::setStep(UpdateStep value) {
  if (shown_ && step.value() != value) step.set(value);
}

void FirmwareUpgradeProcedure::setCanCancel(bool value) {
  if (shown_ && canCancel.value() != value) canCancel.set(value);
}

// Pairs with enableCancel(). The flag makes repeated calls harmless: flash() disables before the
// erase and again before the write, and one enableCancel() undoes both.
void FirmwareUpgradeProcedure::disableCancel() {
  if (cancelDisabled_) return;
  cancelDisabled_ = true;
  setCanCancel(false);
}

void FirmwareUpgradeProcedure::enableCancel() {
  if (!cancelDisabled_) return;
  cancelDisabled_ = false;
  setCanCancel(true);
}

// A device qualifies when it declares the boot report and does not declare report 0x21. With
// several matches the last of the list wins; without a device source there is none.
std::optional<client::DeviceId> FirmwareUpgradeProcedure::candidate() const {
  std::optional<client::DeviceId> found;
  for (const auto& d : env_.devices ? env_.devices() : std::vector<client::DeviceId>{}) {
    if (env_.hasReportId(d, kBootReportId) && !env_.hasReportId(d, 0x21)) found = d;
  }
  return found;
}

// The whole upgrade, one loop turn per connection to the keyboard. `self` lives in the coroutine's
// frame, which keeps the object and the `timing` reference valid across every wait. Whatever the
// result, `finished_` is completed last, after the published values have settled.
Future<void> FirmwareUpgradeProcedure::run(std::shared_ptr<FirmwareUpgradeProcedure> self) {
  // Entered is the one result that starts another pass; the other three leave the loop.
  enum class End { Entered, Succeeded, Failed, Closed };
  const auto& timing = self->env_.timing;
  int entries = 0;
  // Looks for the keyboard again after one that could not be reached after an entry.
  constexpr int kLooksAfterEntry = 3;
  // Shared by the two retry branches below and not reset between passes, so the three extra looks
  // are for the whole run, not for each entry.
  int lookedAgain = 0;
  End end = End::Failed;
  for (;;) {
    self->setStep(UpdateStep::waiting);
    self->log("Waiting for device...");
    std::optional<client::DeviceId> device;
    // Polls without a time limit: only a candidate or the closing of the page ends the wait.
    for (;;) {
      if (!self->shown_) break;
      device = self->candidate();
      if (device) break;
      auto paused = pause(timing.devicePoll);
      co_await paused;
    }
    if (!self->shown_) {
      end = End::Closed;
      break;
    }
    self->keyboard.set(*device);
    self->updateState.set(FirmwareUpdateState::updating);
    self->setStep(UpdateStep::connecting);
    self->log("Switching to passive mode...");
    bool passive = false;
    std::exception_ptr error;
    try {
      auto asked = self->env_.isActiveMode(*device);
      const bool active = co_await asked;
      passive = true;
      if (active) {
        auto switching = self->env_.passiveMode(*device);
        const bool switched = co_await switching;
        passive = switched;
      }
    } catch (...) {
      error = std::current_exception();
    }
    // Right after a bootloader entry the list may still name the keyboard that is just
    // restarting: when it cannot be reached, it is looked for again (a few times) instead of
    // failing the update.
    if (!passive && error && entries > 0 && lookedAgain < kLooksAfterEntry) {
      ++lookedAgain;
      client::printLine("The keyboard is not there yet: " + errorText(error));
      auto paused = pause(timing.devicePoll);
      co_await paused;
      continue;
    }
    if (!passive) {
      self->logFailure(UpdateFailure::connection,
                       error ? "Failed to switch to passive mode: " + errorText(error)
                             : std::string("Failed to switch to passive mode"));
      end = End::Failed;
      break;
    }
    uint16_t pid = 0;
    std::shared_ptr<HidPassiveRW> reader;
    // C++ forbids co_await inside a catch block, so the exception is stored there and the retry,
    // which has to wait, follows after it.
    try {
      pid = self->env_.productId(*device);
      auto port = self->env_.openPort(*device);
      auto created = HidPassiveRW::create(std::move(port));
      reader = co_await created;
    } catch (...) {
      error = std::current_exception();
    }
    if (!reader && entries > 0 && lookedAgain < kLooksAfterEntry) {
      ++lookedAgain;
      client::printLine("The keyboard is not there yet: " + errorText(error));
      auto paused = pause(timing.devicePoll);
      co_await paused;
      continue;
    }
    if (!reader) {
      self->logFailure(UpdateFailure::connection,
                       "Failed to open the keyboard: " + errorText(error));
      end = End::Failed;
      break;
    }
    // Published so that pageClosed() can dispose of it. The local `reader` stays valid even when
    // pageClosed() has taken this one.
    self->reader_ = reader;
    if (!self->shown_) {
      // Closed while the reader started: its listener goes at once.
      self->reader_.reset();
      reader->dispose().then([](const Future<void>&) {});
    }

    // From here every way out disposes the reader.
    end = End::Failed;
    // Both describe this pass only: whether it began to change the flash, and which keyboard may
    // be offered a restart.
    self->flashTouched_ = false;
    self->restartable_.reset();
    try {
      auto settled = pause(timing.settle);
      co_await settled;
      // A page closed while the reader started has disposed of it already.
      if (reader->isDisposed()) throw std::runtime_error("the update page was closed");
      // Old input is dropped before the request, so that a report left from before cannot be read
      // as the identify reply.
      reader->discardStale();
      const Bytes identify = identifyQuery();
      auto sent = reader->send(identify);
      co_await sent;
      auto answer = reader->read(timing.identifyReply);
      const Reply reply = co_await answer;
      // Stays false when no reply comes or the reply lists no commands; the pass then goes on as
      // if the keyboard were already in its bootloader. Only a keyboard that lists the entry
      // command is sent there.
      bool enter = false;
      if (reply) {
        if (const auto apis = identifyApis(*reply)) {
          self->log("apis: " + hexBytes(*apis));
          enter = std::find(apis->begin(), apis->end(), kBootloaderEntryCommand) != apis->end();
        }
      }
      // Stops a keyboard that keeps coming back in its firmware from being sent round for ever.
      // The limit is tested before the entry: with a limit of 2, the third request to enter fails.
      if (enter && entries >= kMaxBootloaderEntries) {
        self->logFailure(UpdateFailure::bootloaderEntry,
                         "The keyboard did not stay in its bootloader after " +
                             std::to_string(kMaxBootloaderEntries) + " entries");
      } else {
        if (!enter) self->log("start upgrade");
        auto infoRead = self->readDeviceInfo(*reader, pid);
        const auto info = co_await infoRead;
        // The image is fetched and checked before anything changes on the keyboard; the one
        // fetched before a bootloader entry serves the passes after it when the bootloader
        // names the same keyboard.
        bool ready = false;
        if (info) {
          const auto& checked = self->checked_;
          // Both the product id and the model code must match. If the bootloader reports another
          // of either, the kept image is dropped and the right one fetched.
          if (checked && checked->pid == pid && checked->modelCode == info->modelCode) {
            ready = true;
          } else {
            self->checked_.reset();
            if (enter) self->log("Fetching the firmware before the bootloader entry...");
            auto fetching = self->fetchImage(pid, *info);
            ready = co_await fetching;
          }
        }
        if (!self->shown_) {
          end = End::Closed;
        } else if (!ready) {
          // Nothing was sent that changes the keyboard: one in its bootloader whose flash
          // holds its firmware can run it again.
          if (!enter && self->flashIntact_) self->restartable_ = *device;
        } else if (enter) {
          // From here on a keyboard that cannot be opened may simply be restarting, which is why
          // the retry branches test `entries`.
          ++entries;
          // It runs its firmware now, so its flash holds it when it comes back.
          self->flashIntact_ = true;
          self->setStep(UpdateStep::enteringBootloader);
          // The keyboard may leave at the first one: a failed write is no failure here.
          for (int i = 0; i < 2; ++i) {
            try {
              const Bytes entry = bootloaderEntry();
              auto entered = reader->sendUnanswered(entry);
              co_await entered;
            } catch (const std::exception& e) {
              client::printLine(std::string("Bootloader entry not sent: ") + e.what());
            }
          }
          end = End::Entered;
        } else {
          auto flashing = self->flash(*reader);
          const Outcome outcome = co_await flashing;
          if (outcome.success) {
            self->setStep(UpdateStep::restarting);
            self->log("Excute firmware...");
            // Only `runCmd` is filled in, from the layout that flash() used; the other fields keep
            // their defaults.
            BootloaderLayout run;
            run.runCmd = outcome.runCode;
            const Bytes runPacket = runCommand(run);
            auto ran = reader->sendUnanswered(runPacket);
            co_await ran;
            // It restarts into its new firmware and leaves on purpose.
            self->keyboard.set(std::nullopt);
            self->log("Firmware upgrade completed");
            end = End::Succeeded;
          } else if (!self->shown_) {
            // A write that failed after the page closed ends as Closed, but the cause stored by
            // logFailure stays and is not replaced below.
            end = End::Closed;
          } else if (!self->flashTouched_ && self->flashIntact_) {
            self->restartable_ = *device;
          }
        }
      }
    } catch (...) {
      error = std::current_exception();
    }
    // Cleared on every way out, exceptions included. While it was set, pageClosed() left the
    // reader alone, so the disposal below is the one that counts.
    self->flashing_ = false;
    if (self->flashTouched_) self->flashIntact_ = false;
    self->reader_.reset();
    // A listener that cannot be removed is only reported; it does not turn a finished upgrade into
    // a failed one.
    try {
      auto disposed = reader->dispose();
      co_await disposed;
    } catch (const std::exception& e) {
      client::printLine(std::string("Failed to remove the report listener: ") + e.what());
    }
    // Closing the page disposes of the reader under a running pass, so an exception with the page
    // gone counts as the closing and no connection failure is logged.
    if (error && !self->shown_) {
      end = End::Closed;
    } else if (error) {
      self->logFailure(UpdateFailure::connection, "Firmware upgrade stopped: " + errorText(error));
      end = End::Failed;
    }
    if (end != End::Entered) break;
    // The keyboard leaves for its bootloader: it is found again under a new id.
    self->keyboard.set(std::nullopt);
    auto paused = pause(timing.afterEntry);
    co_await paused;
  }

  if (end == End::Succeeded) {
    self->cause_.reset();
    self->logOverwrite("Waiting for device to reconnect...");
    // Seven steps from 0 to 1, with i = 3 giving 0.5. It is a fixed wait: nothing here checks that
    // the keyboard has come back.
    for (int i = 0; i <= 6; ++i) {
      self->progress.set(i / 6.0);
      auto paused = pause(timing.countdownStep);
      co_await paused;
    }
    if (self->shown_) {
      if (self->canCancel.value() != true) self->canCancel.set(true);
      self->updateState.set(FirmwareUpdateState::updateSuccessful);
    }
  } else {
    if (end == End::Closed && !self->cause_) self->cause_ = "The update page was closed";
    self->log("Firmware upgrade failed");
    // Reset directly because an exception in flash() skips its enableCancel(); `canCancel` itself
    // is set again below if the page is still shown.
    self->cancelDisabled_ = false;
    self->progress.set(std::nullopt);
    if (self->shown_) {
      if (self->restartable_) self->keyboardRestart.set(KeyboardRestart::offered);
      if (self->canCancel.value() != true) self->canCancel.set(true);
      self->updateState.set(FirmwareUpdateState::allowUpdate);
    }
  }
  self->finished_.setValue();
}

// Judges one reply to a written block. A time-out and a reply without a readable status are
// treated alike, as no answer; any status but 0 is a refusal. The failure is logged here, so
// callers only need to stop.
bool FirmwareUpgradeProcedure::checkStatus(const BootloaderLayout& layout, const Reply& reply) {
  const auto status = reply ? replyStatus(layout, *reply) : std::nullopt;
  if (!status) {
    logFailure(UpdateFailure::writeTimeOut, "Failed to write flash, res == null");
    return false;
  }
  if (*status != 0) {
    logFailure(UpdateFailure::write, "Failed to write flash, res == " + std::to_string(*status));
    // Status 2 comes with text from the keyboard. It is escaped and printed but not added to the
    // page's log. `reply` holds a value here, since a status was read from it.
    if (*status == 2) client::printLine("msg from device: " + escapedText(*reply));
    return false;
  }
  return true;
}

// Sends the image in blocks without waiting for each reply, keeping a limited number unanswered.
// Success needs exactly one good reply per block: one missing, refused or surplus fails the write.
// `layout` and `image` are references and must outlive the coroutine; flash() holds both as locals
// while it waits.
Future<bool> FirmwareUpgradeProcedure::writeImage(HidPassiveRW& reader,
                                                  const BootloaderLayout& layout,
                                                  const QByteArray& image) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(image.constData());
  const size_t total = static_cast<size_t>(image.size());
  const auto& timing = env_.timing;
  size_t sent = 0;
  size_t answered = 0;
  // Replies are matched to blocks by count alone, so a leftover one would be taken as the answer
  // to the first block.
  reader.discardStale();
  // Once begun, the write goes on whatever the page does: stopped half way it would leave the
  // flash erased and half written.
  for (size_t k = 0; k < total; k += kBlockSize) {
    // The last block may be short. If kBlockSize were 64, an image of 150 bytes would go out as
    // 64, 64 and 22 bytes at offsets 0, 64 and 128. The offsets fit 32 bits because fetchImage
    // limits the size to kMaxImageBytes.
    const size_t n = std::min(kBlockSize, total - k);
    const Bytes packet =
        writeCommand(layout, static_cast<uint32_t>(k), std::span<const uint8_t>(bytes + k, n));
    auto sentBlock = reader.send(packet);
    co_await sentBlock;
    ++sent;
    // With a window of 4, sending the fifth block makes 5 - 0 > 4, so one reply is awaited before
    // the sixth goes out. A refusal is thus noticed during the write, not only after the last
    // block.
    while (sent - answered > kWriteWindow) {
      auto answer = reader.read(timing.writeReply);
      const Reply reply = co_await answer;
      if (!checkStatus(layout, reply)) co_return false;
      ++answered;
    }
    // For a full block k / n is its index, so the progress moves at blocks 0, 100, 200 and so on
    // instead of at each one.
    if (k % n == 0 && (k / n) % 100 == 0) {
      progress.set(static_cast<double>(k + n) / static_cast<double>(total));
      logOverwrite("Write flash progress: " + std::to_string(k + n) + "/" + std::to_string(total));
    }
  }
  // Collects the replies still outstanding. Progress now counts answered blocks: 300 of 400 gives
  // 0.75, shown as three quarters of the image's bytes.
  while (answered < sent) {
    auto answer = reader.read(timing.writeReply);
    const Reply reply = co_await answer;
    if (!checkStatus(layout, reply)) co_return false;
    ++answered;
    if (answered % 100 == 0 || answered == sent) {
      const double fraction = static_cast<double>(answered) / static_cast<double>(sent);
      progress.set(fraction);
      logOverwrite("Write flash progress: " +
                   std::to_string(std::llround(fraction * static_cast<double>(total))) + " / " +
                   std::to_string(total));
    }
  }
  // Replies answer the blocks in the order sent, one each (they carry no address). A block
  // answered twice moves every later reply up by one, so the last block's own reply comes
  // after the count was met: until no reply can still come for any block, every further
  // reply fails the write, and a refusal among them is named.
  auto settled = reader.quiet();
  co_await settled;
  const auto surplus = reader.takeUnmatched();
  for (const auto& extra : surplus) {
    if (!checkStatus(layout, extra)) co_return false;
  }
  if (!surplus.empty()) {
    logFailure(UpdateFailure::write, "Failed to write flash: " + std::to_string(surplus.size()) +
                                         " more " + (surplus.size() == 1 ? "reply" : "replies") +
                                         " than blocks written");
    co_return false;
  }
  co_return true;
}

// Asks for version and model code; none, with the failure already logged, when no valid reply
// comes in time. `pid` is only logged here, as it comes from the device and not from this reply.
Future<std::optional<BootDeviceInfo>> FirmwareUpgradeProcedure::readDeviceInfo(
    HidPassiveRW& reader, uint16_t pid) {
  const auto& timing = env_.timing;
  log("Get device info...");
  // The identify request is over before the next one goes out: a duplicate or late identify
  // reply cannot pass for the device information.
  auto identified = reader.quiet();
  co_await identified;
  reader.discardStale();
  const Bytes query = deviceInfoQuery();
  auto querySent = reader.send(query);
  co_await querySent;
  // A reply that is not device information (a late answer to something else) is dropped,
  // and the real one awaited until the time is up.
  std::string why;
  std::optional<BootDeviceInfo> info;
  // One deadline covers all the replies. If the limit were 1000 ms and a wrong reply came after
  // 400, the next read would get 600, so a stream of wrong replies cannot prolong the wait.
  const auto deadline = std::chrono::steady_clock::now() + timing.deviceInfoReply;
  while (!info) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    auto infoRead = reader.read(left);
    const Reply infoReply = co_await infoRead;
    if (!infoReply) break;
    info = parseDeviceInfo(*infoReply, why);
    if (!info) {
      client::printLine("Device information reply refused (" + why + "): " + hexBytes(*infoReply));
      // The refused report used up the reply that was due for the query, so another is announced
      // before reading again.
      reader.expectReply();
    }
  }
  if (!info) {
    logFailure(UpdateFailure::connectionTimeOut, "Failed to get model code");
    co_return std::nullopt;
  }
  log("PID: " + std::to_string(pid));
  log("Version: " + std::to_string(info->version));
  log("Model code: " + std::to_string(info->modelCode));
  co_return info;
}

// Looks up, downloads and checks the image, and stores it in `checked_` only when every check has
// passed. Sends nothing to the keyboard. Each refusal is logged here; a closed page returns false
// without a failure.
Future<bool> FirmwareUpgradeProcedure::fetchImage(uint16_t pid, const BootDeviceInfo& info) {
  std::string why;
  log("Requesting firmware info...");
  auto fetched = env_.store->lookUpFirmwareConfig(pid, info.modelCode);
  const ConfigLookup found = co_await fetched;
  const std::optional<FirmwareConfig>& config = found.config;
  if (found.invalid) {
    // Its line names what was refused; nothing of it is fetched.
    logFailure(UpdateFailure::noFirmware, "Invalid firmware config");
    co_return false;
  }
  if (!config || !config->data) {
    logFailure(UpdateFailure::noFirmware, "No firmware data found");
    co_return false;
  }
  const auto layout = BootloaderLayout::fromConfig(*config, why);
  if (!layout) {
    client::printLine("Invalid firmware config: " + why);
    logFailure(UpdateFailure::noFirmware, "Invalid firmware config");
    co_return false;
  }
  // Kept before the download, so that sendRun() has the configured run code even when the download
  // or a later check fails.
  runCode_ = layout->runCmd;
  // The pointer refers into `found`, which stays alive in this coroutine's frame.
  const Data* entry = config->entryFor(info.modelCode);
  if (entry == nullptr) {
    logFailure(UpdateFailure::noFirmware,
               "No firmware data found for model code: " + std::to_string(info.modelCode));
    co_return false;
  }
  const auto url = env_.store->imageUrl(*config, *entry, why);
  log("Version: " + (entry->version ? std::to_string(*entry->version) : std::string("null")));
  if (entry->hasUnusableVersion()) {
    client::printLine("Invalid firmware config: the image's \"version\" " + std::to_string(*entry->version) +
                      " is no firmware version (0 to 65535)");
    logFailure(UpdateFailure::noFirmware, "Invalid firmware config");
    co_return false;
  }
  if (!url) {
    client::printLine("Invalid firmware config: " + why);
    logFailure(UpdateFailure::noFirmware, "Invalid firmware config");
    co_return false;
  }

  std::optional<std::string> expectedHash;
  // A hash that is present but malformed refuses the image before the download, rather than being
  // treated as if the store had named none.
  if (entry->sha256) {
    expectedHash = normalizedSha256(*entry->sha256);
    if (!expectedHash) {
      logFailure(UpdateFailure::noFirmware,
                 "Invalid firmware config: the image's \"sha256\" is not 64 hexadecimal digits");
      co_return false;
    }
  }

  setStep(UpdateStep::downloading);
  log("Downloading firmware...");
  HttpResponse response;
  std::exception_ptr error;
  // Exists only while the download runs; through it pageClosed() can cancel the request, which
  // then fails with an exception caught below.
  download_ = std::make_shared<HttpCancel>();
  try {
    // The procedure outlives the download: `this` is kept by the running procedure.
    std::function<void(int64_t, int64_t)> onProgress = [this](int64_t received, int64_t length) {
      // An unannounced length arrives as -1 and a zero one would divide by zero; both leave the
      // progress unset. 65536 of 262144 bytes gives 0.25.
      if (length >= 1) {
        progress.set(static_cast<double>(received) / static_cast<double>(length));
      }
    };
    auto download = env_.store->downloadImage(*url, onProgress, download_);
    response = co_await download;
  } catch (...) {
    error = std::current_exception();
  }
  download_.reset();
  progress.set(std::nullopt);
  // Tested before `error`, so that a download cancelled by closing the page is not reported as a
  // failed one.
  if (!shown_) co_return false;
  if (error) {
    logFailure(UpdateFailure::download, "Failed to download firmware " + errorText(error));
    co_return false;
  }
  // The client completes with any status, so the body of a 404 page would otherwise be taken for
  // an image.
  if (response.status != 200) {
    logFailure(UpdateFailure::download,
               "Failed to download firmware " + std::to_string(response.status));
    co_return false;
  }
  const QByteArray& image = response.body;
  const size_t size = static_cast<size_t>(image.size());
  log("response: " + std::to_string(size));
  const std::string sha256 =
      QCryptographicHash::hash(image, QCryptographicHash::Sha256).toHex().toStdString();
  log("Firmware image: " + std::to_string(size) + " bytes, SHA-256 " + sha256);
  // With a hash, the image is the one the store names; without, it is at least whole (the
  // transfer ended as its length or its chunks said) and within the size rules below.
  if (!expectedHash && !response.lengthChecked) {
    logFailure(UpdateFailure::download,
               "Failed to download firmware: the answer gave no length to check it by, and the "
               "store names no hash");
    co_return false;
  }
  if (expectedHash && *expectedHash != sha256) {
    logFailure(UpdateFailure::badFile, "Firmware hash mismatch: the image's SHA-256 is " + sha256 +
                                           ", the store names " + *expectedHash);
    co_return false;
  }
  // Products 2 and 6 have the lower limit kSmallFlashImageSize in addition to the general one.
  const bool smallFlash = pid == 2 || pid == 6;
  if (size < kMinImageSize || size > kMaxImageBytes || (smallFlash && size > kSmallFlashImageSize)) {
    logFailure(UpdateFailure::badFile, "Firmware size not correct");
    co_return false;
  }
  if (!layout->addresses(size)) {
    client::printLine("Invalid firmware config: \"addr_len\" " + std::to_string(layout->addrLen) +
                      " cannot address " + std::to_string(size) + " bytes");
    logFailure(UpdateFailure::noFirmware, "Invalid firmware config");
    co_return false;
  }

  // The ids are stored with the image so that a later pass can tell whether it still fits the
  // keyboard it finds.
  checked_ = CheckedImage{pid, info.modelCode, *layout, image};
  co_return true;
}

// Erases if configured, writes and verifies. Requires `checked_` to be set, which run() ensures by
// calling it only when `ready`. On success the run code goes back to run(), which starts the new
// firmware.
Future<FirmwareUpgradeProcedure::Outcome> FirmwareUpgradeProcedure::flash(HidPassiveRW& reader) {
  const auto& timing = env_.timing;
  const Outcome fail{};
  // Copies: the checked image stays as it is whatever happens meanwhile.
  const BootloaderLayout layout = checked_->layout;
  const QByteArray image = checked_->image;
  const size_t size = static_cast<size_t>(image.size());
  log("Upgrading firmware...");
  // The last point at which a closed page stops the upgrade; beyond it the flash is changed and
  // the work goes on.
  if (!shown_) co_return fail;
  log(std::string("Erase flash: ") + (layout.eraseFirst ? "true" : "false"));
  if (layout.eraseFirst) {
    disableCancel();
    setStep(UpdateStep::erasing);
    const Bytes erase = eraseCommand(layout, static_cast<uint32_t>(size));
    log("erase flash: " + hexBytes(erase));
    reader.discardStale();
    // Both flags are set before the send: the command may reach the keyboard even if the send
    // reports an error, and the page may close while the reply is awaited.
    flashTouched_ = true;
    flashing_ = true;
    auto eraseSent = reader.send(erase);
    co_await eraseSent;
    auto eraseRead = reader.read(timing.eraseReply);
    const Reply reply = co_await eraseRead;
    if (!reply) {
      logFailure(UpdateFailure::eraseTimeOut, "Failed to erase flash: no response");
      enableCancel();
      co_return fail;
    }
    // An empty status also differs from 0, so a reply that cannot be read fails the erase like a
    // refusal.
    if (replyStatus(layout, *reply) != uint8_t{0}) {
      logFailure(UpdateFailure::erase, "Failed to erase flash: " + hexBytes(*reply));
      enableCancel();
      co_return fail;
    }
    log("Erase flash result: " + hexBytes(*reply));
  }

  // The flash is erased now: the write follows whether the page is still shown or not.
  setStep(UpdateStep::writing);
  log("Writing flash...");
  disableCancel();
  flashTouched_ = true;
  flashing_ = true;
  auto writing = writeImage(reader, layout, image);
  const bool written = co_await writing;
  if (!written) {
    enableCancel();
    co_return fail;
  }
  progress.set(std::nullopt);
  log("Firmware upload completed");

  setStep(UpdateStep::verifying);
  const Bytes verify = verifyCommand(layout, static_cast<uint32_t>(size));
  log("Verifying firmware... " + decimalList(verify));
  reader.discardStale();
  auto verifySent = reader.send(verify);
  co_await verifySent;
  auto verifyRead = reader.read(timing.verifyReply);
  Reply reply = co_await verifyRead;
  // Accepts status 1 as well as 0, where checkStatus() accepts 0 alone. A reply without a status
  // equals neither and fails.
  const auto verified = [&](const Bytes& r) {
    const auto status = replyStatus(layout, r);
    return status == uint8_t{0} || status == uint8_t{1};
  };
  if (reply && verified(*reply)) {
    // A late duplicate of an earlier reply may have come first: the verify's own answer is
    // still on its way then, and a refusal among the replies still coming fails it.
    auto settledVerify = reader.quiet();
    co_await settledVerify;
    // The first refusal found replaces the good reply, so the code below reports it as the
    // verify's result.
    for (auto& extra : reader.takeUnmatched()) {
      if (!verified(extra)) {
        reply = std::move(extra);
        break;
      }
    }
  }
  enableCancel();
  if (!reply) {
    logFailure(UpdateFailure::verifyTimeOut, "Failed to verify firmware null");
    co_return fail;
  }
  if (verified(*reply)) {
    log("Firmware verified");
    co_return Outcome{true, layout.runCmd};
  }
  logFailure(UpdateFailure::verify, "Failed to verify firmware " + decimalList(*reply));
  co_return fail;
}

// Starts the old firmware of a keyboard left in its bootloader by an upgrade that failed before
// touching the flash. Answers false at once while the upgrade runs, when no keyboard was kept for
// it, or when a restart is being sent or was sent already.
Future<bool> FirmwareUpgradeProcedure::restartKeyboard() {
  const auto state = keyboardRestart.value();
  const bool offered = state == KeyboardRestart::offered || state == KeyboardRestart::failed;
  if (isRunning() || !restartable_ || !offered) return Future<bool>::ready(false);
  return sendRun(shared_from_this());
}

Future<bool> FirmwareUpgradeProcedure::sendRun(std::shared_ptr<FirmwareUpgradeProcedure> self) {
  // Leaving `offered` or `failed` makes restartKeyboard() refuse a second request while this one
  // is under way.
  self->keyboardRestart.set(KeyboardRestart::sending);
  const client::DeviceId device = *self->restartable_;
  self->log("Starting the keyboard's firmware...");
  std::shared_ptr<HidPassiveRW> reader;
  std::exception_ptr error;
  try {
    auto port = self->env_.openPort(device);
    auto created = HidPassiveRW::create(std::move(port));
    reader = co_await created;
    BootloaderLayout layout;
    layout.runCmd = self->runCode_;
    const Bytes packet = runCommand(layout);
    auto sent = reader->sendUnanswered(packet);
    co_await sent;
  } catch (...) {
    error = std::current_exception();
  }
  // Disposed whether or not the command went out; the reader is null only when opening the
  // keyboard failed.
  if (reader) {
    try {
      auto disposed = reader->dispose();
      co_await disposed;
    } catch (const std::exception& e) {
      client::printLine(std::string("Failed to remove the report listener: ") + e.what());
    }
  }
  if (error) {
    self->log("Failed to start the keyboard's firmware: " + errorText(error));
    // `restartable_` is kept in this case, so restartKeyboard() can be called again; it is cleared
    // only after a command that was sent.
    self->keyboardRestart.set(KeyboardRestart::failed);
    co_return false;
  }
  self->restartable_.reset();
  self->log("Run command sent: the keyboard starts its firmware");
  self->keyboardRestart.set(KeyboardRestart::sent);
  co_return true;
}

}  // namespace quillon::firmware
