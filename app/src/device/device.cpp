/*
 * Keeps one model per connected keyboard, fills its parts from the keyboard and sends changes
 * back. Loads go from getReady through loadOnce, where callers of the same part share one read, to
 * loadPart, which fills the part or list. Writes send a copy of a record; the echo of a write that
 * was taken is cloned into the matching part, and commit follows a group of writes with one
 * save-all. Status reports arrive through a subscription and may move the model to another
 * profile, which empties the lists tied to a profile and rereads the lighting and the gamepad.
 * Coroutines here hold a shared pointer to the model across their waits, since close may drop the
 * cached one at any time.
 */
#include "device/device.h"

#include <algorithm>
#include <array>
#include <limits>
#include <set>
#include <stdexcept>
#include <utility>

#include "bridge/diagnostics.h"
#include "device/app_context.h"
#include "device/continuation.h"
#include "quillon/record_layouts.h"

namespace quillon::model {

using client::Future;

namespace {

// The entry at place n names the enumerator whose value is n, so this table and kFailedTexts must
// both follow the order of the enum. An entry left out at the end would be a null pointer, which
// textForm would then append to a string.
constexpr std::array<const char*, kVeyraDeviceApisCount> kApiNames = {
    "deviceInfo", "deviceName", "systemInfo",   "deviceOptions",      "rfOptions",
    "keyInfos",   "ledInfos",   "colorTables",  "touchSensitivities", "texts",
    "passwords",  "scriptNames", "script",      "analogKeysInfosV2",  "advancedKeys",
    "ledEffect",  "gamePad",    "ambientLed"};

// What a load answers for a part that its read left without data.
constexpr std::array<const char*, kVeyraDeviceApisCount> kFailedTexts = {
    "Failed to get device info",      "Failed to get device name",
    "Failed to get system info",      "Failed to get optional bytes",
    "Failed to get RF configuration", "Failed to get key infos",
    "Failed to get led infos",        "Failed to get color tables",
    "Failed to get touch sensitivities", "Failed to get texts",
    "Failed to get passwords",        "Failed to get script names",
    "Failed to get script",           "Failed to get analog key infos",
    "Failed to get advanced keys",    "Failed to get LED effect",
    "Failed to get gamepad configuration", "Failed to get ambient LEDs"};

}  // namespace

namespace {
// The largest script area the library reads (its addressable areas stop at 16 MiB); a free
// slot's placeholder is never made larger.
constexpr uint32_t kMaxScriptBytes = 16u * 1024 * 1024;
}  // namespace

// Built on the first call and never freed, so the reference stays good until the process ends,
// static destruction included. The enumerators must run from 0 to the count minus 1 without gaps,
// because they are made by casting the loop index.
const std::vector<VeyraDeviceApis>& everyPart() {
  static const auto* parts = [] {
    auto* all = new std::vector<VeyraDeviceApis>();
    for (size_t i = 0; i < kVeyraDeviceApisCount; ++i) all->push_back(static_cast<VeyraDeviceApis>(i));
    return all;
  }();
  return *parts;
}

// Indexes kApiNames with the enumerator's value, so value 0 gives "VeyraDeviceApis.deviceInfo".
// The value must lie below kVeyraDeviceApisCount.
std::string textForm(VeyraDeviceApis api) {
  return std::string("VeyraDeviceApis.") + kApiNames[static_cast<size_t>(api)];
}

// --- SharedLoad ---

Future<void> SharedLoad::join() {
  // A join that comes after the load has ended gets the same outcome at once. Without this test it
  // would add itself to a waiter list that finish has already served and would wait forever.
  if (done_) {
    return error_ ? Future<void>::failed(error_) : Future<void>::ready();
  }
  client::Promise<void> promise;
  // The stored promise and the one that gives the future belong together: finish completes the
  // stored one, and the caller's future ends with it.
  waiters_.push_back(promise);
  return promise.future();
}

// Ends the load for all who joined it. A null `error` means success; otherwise each waiter gets
// the same exception, as does a later join through error_.
void SharedLoad::finish(std::exception_ptr error) {
  // The outcome is recorded before any waiter is completed, so code that runs on completion and
  // joins again is answered at once.
  done_ = true;
  error_ = error;
  // The list is taken out before the loop, so a join made while promises are being completed
  // cannot change the vector being walked.
  auto waiters = std::move(waiters_);
  waiters_.clear();
  for (auto& w : waiters) {
    if (error) {
      w.setError(error);
    } else {
      w.setValue();
    }
  }
}

// --- The model's life ---

std::map<client::DeviceId, std::shared_ptr<VeyraDevice>>& VeyraDevice::wrapperCache() {
  // The map holds strong references and is itself never destroyed, so a model stays alive until
  // close removes it, and no model is torn down during static destruction.
  static auto* cache = new std::map<client::DeviceId, std::shared_ptr<VeyraDevice>>();
  return *cache;
}

// Gives one model per id: a second open with the same id returns the first model and leaves the
// new handle unused. The model enters the map only after create has returned, so an exception
// there leaves no half-made entry behind.
std::shared_ptr<VeyraDevice> VeyraDevice::open(const client::VeyraDevice& handle) {
  auto& cache = wrapperCache();
  auto it = cache.find(handle.id());
  if (it != cache.end()) return it->second;
  auto model = create(handle);
  cache.emplace(handle.id(), model);
  return model;
}

// Drops the cache's reference only. A coroutine or a screen that still holds the model keeps it
// alive, while the next open with this id makes a new one. An id that is not in the map changes
// nothing.
void VeyraDevice::close(const client::DeviceId& id) { wrapperCache().erase(id); }

namespace {

// The keyboards sent a restart, by the id they leave under (a keyboard that comes back gets
// another one).
std::set<client::DeviceId>& restartsAsked() {
  static auto* asked = new std::set<client::DeviceId>();
  return *asked;
}

}  // namespace

// True from just before a restart is sent. The id is taken out again only when the command answers
// false; after a restart that was accepted, or one that ended with an exception, it stays in the
// set.
bool VeyraDevice::restartAsked(const client::DeviceId& id) { return restartsAsked().contains(id); }

// Subscribing is a second step because subscribeStatus calls weak_from_this, which gives an empty
// pointer until a shared_ptr owns the object. Done inside the constructor, the callback would
// never reach the model.
std::shared_ptr<VeyraDevice> VeyraDevice::create(const client::VeyraDevice& handle) {
  std::shared_ptr<VeyraDevice> model(new VeyraDevice(handle));
  model->subscribeStatus();
  return model;
}

VeyraDevice::VeyraDevice(const client::VeyraDevice& handle)
    : handle_(handle), writes_(DeviceWriteQueue::of(handle.id())) {
  print_errors_ = error.listen([](const std::optional<std::string>& text) {
    if (text) client::printLine("Device Error: " + *text);
  });
}

// Takes the baseline for profile reports first and subscribes after that, so the first report that
// arrives is already compared with the profile named at connect. A status that cannot be read is
// printed, and the subscription is still made.
void VeyraDevice::subscribeStatus() {
  // The library's status record names the profile of the keyboard's last profile broadcast,
  // which may be long past: its later reports repeat it, and only another one is news.
  try {
    if (const auto snapshot = handle_.getStatus()) {
      if (const auto reported = snapshot->profile()) lastProfileReport_ = static_cast<int64_t>(*reported);
    }
  } catch (const std::exception& e) {
    client::printLine(std::string("No status: ") + e.what());
  }
  // The model stores the subscription, so a strong pointer in the callback could keep the model
  // alive through its own member. The weak one lets the model go as soon as its last user does.
  std::weak_ptr<VeyraDevice> weak = weak_from_this();
  auto callback = client::utility::createSafeCallbackDeviceStatus(
      [weak](std::shared_ptr<client::DeviceStatus> status) -> Future<bool> {
        // The lock keeps the model alive for the length of one report. A report that comes after
        // the model is gone, or without a status, is ignored and still answered with true.
        if (auto model = weak.lock(); model && status) {
          try {
            // An exception stops here instead of passing into the library's callback. What
            // onStatus had applied before the throw stays applied, and the steps after it are left
            // out for this report.
            model->onStatus(*status);
          } catch (const std::exception& e) {
            client::printLine(std::string("Status report not applied: ") + e.what());
          }
        }
        return true;
      });
  if (callback) subscribed_.emplace(handle_.subDeviceStatusChanged(*callback));
}

// --- Loading ---

bool VeyraDevice::isReady(const std::vector<VeyraDeviceApis>& parts) const {
  // Parts with a single record are ready once they hold a value, list parts once they have an
  // entry. A list the keyboard answers as empty is therefore never ready; getReady marks that case
  // with `answered`. An empty `parts` gives true.
  for (auto api : parts) {
    switch (api) {
      case VeyraDeviceApis::deviceInfo: if (!deviceInfo.data.hasValue()) return false; break;
      case VeyraDeviceApis::deviceName: if (!deviceName.data.hasValue()) return false; break;
      case VeyraDeviceApis::systemInfo: if (!systemInfo.data.hasValue()) return false; break;
      case VeyraDeviceApis::deviceOptions: if (!deviceOptions.data.hasValue()) return false; break;
      case VeyraDeviceApis::rfOptions: if (!rfOptions.data.hasValue()) return false; break;
      case VeyraDeviceApis::keyInfos: if (keyInfos.empty()) return false; break;
      case VeyraDeviceApis::ledInfos: if (ledInfos.empty()) return false; break;
      case VeyraDeviceApis::colorTables: if (colorTables.empty()) return false; break;
      case VeyraDeviceApis::touchSensitivities: if (touchSensitivities.empty()) return false; break;
      case VeyraDeviceApis::texts: if (texts.empty()) return false; break;
      case VeyraDeviceApis::passwords: if (passwords.empty()) return false; break;
      case VeyraDeviceApis::scriptNames: if (scriptNames.empty()) return false; break;
      case VeyraDeviceApis::script: if (scripts.empty()) return false; break;
      case VeyraDeviceApis::analogKeysInfosV2: if (analogKeyInfos.empty()) return false; break;
      case VeyraDeviceApis::advancedKeys: if (advancedKeys.empty()) return false; break;
      case VeyraDeviceApis::ledEffect: if (!ledEffect.data.hasValue()) return false; break;
      case VeyraDeviceApis::gamePad: if (!gamePad.data.hasValue()) return false; break;
      case VeyraDeviceApis::ambientLed: if (ambientLeds.empty()) return false; break;
    }
  }
  return true;
}

// Only prints. The failure reaches a caller in another way: the part stays without data, and
// getReady finds that in its closing check.
void VeyraDevice::loadFailed(const std::string& text) { client::printLine("Device Error: " + text); }

// Loads the parts one after another and puts a failed one at the back of the queue, so the others
// get their turn before it is tried again. An exception from a load is handled here and becomes
// part of the answer.
Future<ReadyAnswer> VeyraDevice::getReady(std::vector<VeyraDeviceApis> parts) {
  auto self = shared_from_this();
  // The queue is a copy because the closing check needs `parts` as it was asked for, after the
  // queue has been used up.
  std::deque<VeyraDeviceApis> queue(parts.begin(), parts.end());
  int64_t failures = 0;
  while (!queue.empty()) {
    const auto api = queue.front();
    queue.pop_front();
    bool failed = false;
    try {
      co_await loadOnce(api);
    } catch (const std::exception& e) {
      client::printLine("Loading " + textForm(api) + " failed: " + e.what());
      failed = true;
    } catch (...) {
      client::printLine("Loading " + textForm(api) + " failed");
      failed = true;
    }
    if (!failed) continue;
    // The failures of all parts count against one limit. Were retryLimit_ 2 and the first of two
    // parts to fail each time, the order would be: first fails (1), second loads, first fails (2),
    // first fails again and the call gives up. Parts still queued at that point are not loaded.
    if (failures >= retryLimit_) {
      const std::string gaveUp = "Failed to get " + textForm(api);
      loadFailed(gaveUp);
      co_return ReadyAnswer{false, gaveUp};
    }
    ++failures;
    queue.push_back(api);
  }
  // A read that came back empty or without its record ends without an error but loads
  // nothing: the answer is whether the parts hold their data. The LED effect's load is not
  // awaited (screens follow its observable), so it does not count here.
  for (auto api : parts) {
    if (api != VeyraDeviceApis::ledEffect && !isReady({api})) {
      ReadyAnswer empty{false, kFailedTexts[static_cast<size_t>(api)]};
      // Tells a keyboard that answered with nothing from reads that failed. readAmbientLeds
      // depends on it: the first is a valid empty list there, the second a failure.
      empty.answered = true;
      co_return empty;
    }
  }
  co_return ReadyAnswer{true, std::string()};
}

// Joins the load of this part that is already running, or starts one that others can join. With
// `again` set it does not join but starts a new load, which takes the place of the old one in
// pendingLoads_, so later callers wait for the newer read.
Future<void> VeyraDevice::loadOnce(VeyraDeviceApis api, bool again) {
  auto self = shared_from_this();
  if (auto it = pendingLoads_.find(api); !again && it != pendingLoads_.end()) {
    // Copied out of the map because the load that owns the entry erases it before it finishes;
    // this copy keeps the SharedLoad alive during the wait. If that load failed, the co_await
    // below throws the same exception here.
    auto shared = it->second;
    co_await shared->join();
    co_return;
  }
  auto load = std::make_shared<SharedLoad>();
  // Entered before the first wait, so a second caller that comes while the read is under way finds
  // it and does not send the same read again.
  pendingLoads_[api] = load;
  std::exception_ptr failure;
  try {
    co_await loadPart(api, again);
  } catch (...) {
    failure = std::current_exception();
  }
  // A newer load, from `again` or from reloadGamepad, may have replaced the entry during the wait.
  // Comparing the pointers keeps this load from removing the newer one.
  if (auto it = pendingLoads_.find(api); it != pendingLoads_.end() && it->second == load) {
    pendingLoads_.erase(it);
  }
  // Comes after the erase, so code that resumes here and asks for the part again starts a new
  // load. It also runs when the read failed, as those who joined would otherwise never be
  // answered.
  load->finish(failure);
  if (failure) std::rethrow_exception(failure);
}

// The common path of the list parts: read the records, make an entry from each, publish them
// together. A `command` of 0 skips beforeReading. `make` gets the record's place in the keyboard's
// answer and may return null to leave that record out. `failed` is kept as a bare pointer across
// the waits, so it must be a literal or live as long.
template <class E, class Read, class Make>
Future<void> VeyraDevice::loadList(PartList<E>& list, uint8_t command, const char* failed,
                                   Read read, Make make) {
  auto self = shared_from_this();
  if (!list.empty()) co_return;
  if (command != 0) co_await beforeReading(command);
  auto records = co_await read();
  // An empty answer is printed and ends without an exception, so getReady does not try the part
  // again; it reports the missing data at its end.
  if (records.empty()) {
    loadFailed(failed);
    co_return;
  }
  // The entries are made first and published only when all of them are whole, so a load
  // that fails half way leaves the list empty and the next load reads again.
  std::vector<std::shared_ptr<E>> made;
  made.reserve(records.size());
  for (size_t i = 0; i < records.size(); ++i) {
    if (auto entry = make(records[i], static_cast<int64_t>(i))) made.push_back(std::move(entry));
  }
  if (!list.empty()) co_return;  // another load published meanwhile
  for (auto& entry : made) list.append(std::move(entry));
}

// Maps each part to its read. `again` reaches only the gamepad. A list that already has entries is
// left alone, so it must be cleared first to be read anew, as profileChangedClearAllCache does.
Future<void> VeyraDevice::loadPart(VeyraDeviceApis api, bool again) {
  auto self = shared_from_this();
  const auto& d = handle_;
  switch (api) {
    case VeyraDeviceApis::deviceInfo: co_await deviceInfo.initialize(self); co_return;
    case VeyraDeviceApis::deviceName: co_await deviceName.initialize(self); co_return;
    case VeyraDeviceApis::systemInfo: co_await systemInfo.initialize(self); co_return;
    case VeyraDeviceApis::deviceOptions: co_await deviceOptions.initialize(self); co_return;
    case VeyraDeviceApis::rfOptions: co_await rfOptions.initialize(self); co_return;
    case VeyraDeviceApis::ledEffect:
      // Not awaited: screens follow the part's observable, and a failed read never counts
      // as a failed attempt.
      ledEffect.initialize(self);
      co_return;
    case VeyraDeviceApis::gamePad: co_await gamePad.initialize(self, again); co_return;
    case VeyraDeviceApis::keyInfos: {
      // Key records do not go through loadList, because those without a key must be kept as well,
      // in noKeyRecords_, for profileRecords to put back in their places.
      if (!keyInfos.empty()) co_return;
      co_await beforeReading(command::kKeyInfo);
      auto records = co_await d.getKeyInfos();
      client::printLine("rawKeyInfos length: " + std::to_string(records.size()));
      if (records.empty()) {
        loadFailed("Failed to get key infos");
        co_return;
      }
      // A part per valid record, at its place in the keyboard's list (its key index); the
      // records of the places without a key are kept beside them.
      std::vector<std::shared_ptr<DeviceKeyInfo>> made;
      std::map<int64_t, std::shared_ptr<client::KeyInfo>> noKeys;
      for (size_t i = 0; i < records.size(); ++i) {
        // A record whose valid() is absent or other than 1 has no key. With the values 1, 0, 1 the
        // list gets two parts with index 0 and 2, and record 1 goes to noKeys. List position and
        // key index therefore differ, and lookups must compare `index`.
        if (records[i]->valid() != std::optional<uint8_t>(1)) {
          noKeys.emplace(static_cast<int64_t>(i), records[i]);
          continue;
        }
        made.push_back(std::make_shared<DeviceKeyInfo>(self, static_cast<int64_t>(i), records[i]));
      }
      client::printLine("keyInfos length: " + std::to_string(made.size()));
      // Another load may have filled the list during the read. Its parts stay, and noKeyRecords_
      // is left alone too, so that both come from the same read.
      if (!keyInfos.empty()) co_return;
      noKeyRecords_ = std::move(noKeys);
      for (auto& entry : made) keyInfos.append(std::move(entry));
      co_return;
    }
    case VeyraDeviceApis::ledInfos: {
      // The lambdas refer to `d` and `self` by reference. That holds because this coroutine waits
      // for the load before it ends, so its frame outlives them; the same goes for the lists
      // below.
      auto loaded = loadList(ledInfos, 0, "Failed to get led infos", [&d] { return d.getLedInfos(); },
                        [&self](const std::shared_ptr<client::LedInfo>& r, int64_t) {
                          return std::make_shared<DeviceLedInfo>(self, r);
                        });
      co_await loaded;
      co_return;
    }
    case VeyraDeviceApis::colorTables: {
      auto loaded = loadList(colorTables, 0, "Failed to get color tables",
                        [&d] { return d.getColorTables(); },
                        [&self](const std::shared_ptr<client::ColorTable>& r, int64_t) {
                          return std::make_shared<model::ColorTable>(r, self);
                        });
      co_await loaded;
      co_return;
    }
    case VeyraDeviceApis::touchSensitivities: {
      auto loaded = loadList(touchSensitivities, 0, "Failed to get touch sensitivities",
                        [&d] { return d.getTouchSensitivitys(); },
                        [](const std::shared_ptr<client::TouchSensitivity>&, int64_t) {
                          // Only the number of records counts here: each gives a part made without
                          // its content. The texts and passwords below are handled in the same
                          // way.
                          return std::make_shared<DeviceTouchSensitivity>();
                        });
      co_await loaded;
      co_return;
    }
    case VeyraDeviceApis::texts: {
      auto loaded = loadList(texts, 0, "Failed to get texts", [&d] { return d.getStrings(); },
                        [](const std::shared_ptr<client::StringContent>&, int64_t) {
                          return std::make_shared<DeviceText>();
                        });
      co_await loaded;
      co_return;
    }
    case VeyraDeviceApis::passwords: {
      auto loaded = loadList(passwords, 0, "Failed to get passwords",
                        [&d] { return d.getPasswords(); },
                        [](const std::shared_ptr<client::StringContent>&, int64_t) {
                          return std::make_shared<DevicePassword>();
                        });
      co_await loaded;
      co_return;
    }
    case VeyraDeviceApis::scriptNames: {
      auto loaded = loadList(scriptNames, command::kScriptName, "Failed to get script names",
                        [&d] { return d.getScriptNames(); },
                        [&self](const std::shared_ptr<client::StringContent>& r, int64_t i) {
                          return std::make_shared<ScriptName>(self, r, i);
                        });
      co_await loaded;
      co_return;
    }
    case VeyraDeviceApis::script: co_await loadScripts(); co_return;
    case VeyraDeviceApis::analogKeysInfosV2: {
      auto loaded = loadList(analogKeyInfos, command::kAnalogKeyInfo, "Failed to get analog key infos",
                        [&d] { return d.getAnalogKeyInfos2(); },
                        [&self](const std::shared_ptr<client::AnalogKeyInfo2>& r, int64_t i) {
                          return std::make_shared<DeviceAnalogKeyInfoV2>(self, ownLength(r), i);
                        });
      co_await loaded;
      co_return;
    }
    case VeyraDeviceApis::advancedKeys: {
      auto loaded = loadList(advancedKeys, command::kAdvancedKey, "Failed to get advanced keys",
                        [&d] { return d.getAdvancedKeys(); },
                        [&self](const std::shared_ptr<client::AdvancedKeyBinding>& r, int64_t i) {
                          return std::make_shared<DeviceAdvancedKey>(ownLength(r), self, i);
                        });
      co_await loaded;
      co_return;
    }
    case VeyraDeviceApis::ambientLed: {
      auto loaded = loadList(ambientLeds, command::kAmbientLed, "Failed to get ambient LEDs",
                        [&d] { return d.getAmbientLeds(); },
                        [&self](const std::shared_ptr<client::AmbientLed>& r, int64_t i) {
                          return std::make_shared<DeviceAmbientLed>(self, r, i);
                        });
      co_await loaded;
      co_return;
    }
  }
}

// Loads the names first, since a slot's name decides whether readSlots reads its script or only
// its length. If the names could not be loaded, the list passed on is empty, readSlots gives no
// records, and the scripts stay unloaded.
Future<void> VeyraDevice::loadScripts() {
  auto self = shared_from_this();
  if (!scripts.empty()) co_return;
  std::vector<VeyraDeviceApis> names_first(1, VeyraDeviceApis::scriptNames);
  co_await getReady(std::move(names_first));
  std::vector<std::shared_ptr<const client::StringContent>> names;
  // The place in this vector is taken as the slot number. That works because the load of the names
  // makes one part for each record and skips none.
  for (const auto& part : scriptNames.entries()) names.push_back(part ? part->content.get() : nullptr);
  auto reading = readSlots(std::move(names));
  const ReadAnswers<ScriptSlot> read = co_await reading;
  if (read.records.empty()) co_return;
  std::vector<std::shared_ptr<Script>> made;
  for (const auto& slot : read.records) {
    // A named slot without a readable script gets no part: nothing is written to it.
    if (slot->script) made.push_back(std::make_shared<Script>(self, slot->script, slot->capacity, slot->index));
  }
  if (!scripts.empty()) co_return;
  for (auto& entry : made) scripts.append(std::move(entry));
}

// Gives one record per name, in slot order. For the names "a", "" and "b", slot 0 uses the read
// made up front, slot 1 asks only for its length, and slot 2 reads its script. A named slot that
// cannot be read still gets a record, with a null script.
Future<ReadAnswers<ScriptSlot>> VeyraDevice::readSlots(std::vector<std::shared_ptr<const client::StringContent>> names) {
  auto self = shared_from_this();
  ReadAnswers<ScriptSlot> out;
  co_await beforeReading(command::kScript);
  // Slot 0 is read whatever its name is: the answer serves as its script or gives its size, and
  // shows whether scripts can be read at all. Without it no other slot is asked, and the answer
  // carries the failure.
  auto first = co_await handle_.getScript(0);
  if (!first) {
    out.failure = "Failed to get script";
    loadFailed(out.failure);
    co_return out;
  }
  for (size_t i = 0; i < names.size(); ++i) {
    auto slot = std::make_shared<ScriptSlot>();
    slot->index = static_cast<int64_t>(i);
    // A missing name, a name without text and an empty text all count as a free slot.
    if (names[i] && !names[i]->str().value_or(std::string()).empty()) {
      auto read = first;
      if (i != 0) read = co_await handle_.getScript(static_cast<uint8_t>(i));
      if (!read) {
        // A named slot without a readable script (a stale name, or more name slots than
        // script areas) is skipped: the other slots load, and nothing is written to it.
        client::printLine("Script slot " + std::to_string(i) + " is named but its script cannot be read");
        loadFailed("Failed to get script");
      } else {
        slot->script = read->second;
        slot->capacity = read->first;
      }
      out.records.push_back(std::move(slot));
      continue;
    }
    // A free slot: a placeholder of the slot's own size, read from nothing but its length.
    uint32_t size = first->first;
    if (i != 0) size = co_await handle_.getScriptAddressLen(static_cast<uint8_t>(i));
    // The limit itself is accepted: 16777216 bytes make a placeholder of that size, while 16777217
    // make one of size 0. The test comes before the buffer is allocated, so a wild figure costs no
    // memory.
    if (size > kMaxScriptBytes) {
      // The keyboard's figure is not believed: the slot's capacity is unknown, so nothing is
      // written to it.
      client::printLine("Script slot " + std::to_string(i) + " reports " + std::to_string(size) +
                        " bytes, more than a script area holds");
      size = 0;
    }
    auto bytes = client::RwBytes::create(std::vector<uint8_t>(size, 0));
    slot->script = client::VeyraScript::create(*bytes);
    slot->capacity = size;
    out.records.push_back(std::move(slot));
  }
  co_return out;
}

// A slot without a name record and one whose record has no text both give an empty string, so
// callers need no null check.
std::string ScriptSlot::nameText() const {
  if (!name) return {};
  return name->str().value_or(std::string());
}

// --- Status ---

void VeyraDevice::onStatus(client::DeviceStatus& status) {
  // The first report only sets the starting figures for the lighting and hall-key counters. A
  // later report acts where a figure differs from the one kept, so repeated reports change
  // nothing.
  const bool first = !status_seen_;
  status_seen_ = true;

  // 1. LED: the keyboard flipped its lighting with a key.
  if (const auto led = status.led()) {
    if (first) {
      // With a first figure of 3, a later report of 3 does nothing and a report of 4 flips the
      // lighting once.
      lastLed_ = *led;  // the figure at connect is where counting starts, not a flip
    } else if (ledEffect.data.hasValue() && static_cast<int64_t>(*led) != lastLed_) {
      lastLed_ = *led;
      // The report says only that the lighting was flipped, not which way, so the new state comes
      // from the one held: 0 becomes 255, and another value becomes 0.
      ledEffect.setSw(ledEffect.sw() == 0 ? 255 : 0);
    }
  }
  // 2. Profile.
  if (const auto reported = status.profile()) onProfileReport(static_cast<int64_t>(*reported));
  // 3. Fn layer.
  if (const auto fn = status.fnLayer(); fn && deviceInfo.data.hasValue()) {
    // Set only when it differs, because a report names the layer again each time, whether it
    // changed or not.
    if (static_cast<int64_t>(*fn) != deviceInfo.keyFn()) deviceInfo.setKeyFn(*fn);
  }
  // 4. Processor usage.
  const int64_t cpu = status.cpuUsage();
  if (cpuUsage.value() != cpu) cpuUsage.set(cpu);
  // 5. Hall-key reload: the keyboard reloaded its key settings.
  const int64_t reload = status.hallKeyReload();
  if (first) {
    lastHallKeyReload_ = reload;
  } else if (reload != lastHallKeyReload_) {
    // Stored before the caches are cleared, so the same figure in the next report does not clear
    // them again.
    lastHallKeyReload_ = reload;
    profileChangedClearAllCache();
  }
  // 6. Key presses, by the key's position in the keyboard's key list.
  for (const auto& [position, pressed] : status.keyStatus()) {
    for (const auto& key : keyInfos.entries()) {
      // Matched by key index and not by list position, because places without a key have no part.
      // A position without a part is passed over.
      if (key->index != position) continue;
      // Observers are told only about keys whose state changed, which keeps a report that repeats
      // the state of many keys cheap.
      if (key->pressed_ != pressed) {
        key->pressed_ = pressed;
        key->data.notify();
      }
      break;
    }
  }
}

void VeyraDevice::onProfileReport(int64_t raw) {
  // Every report repeats the profile of the keyboard's last profile broadcast: a key press after
  // a switch made through the system record still names the profile before it. Only a report
  // that names another profile than the last one tells that the keyboard moved (its profile
  // key), in doubt too.
  if (lastProfileReport_ == raw) return;
  // Kept before the range check, so a profile out of range is printed once and not with each
  // report that repeats it. For example, with 0 kept, a switch made by the model to profile 1
  // leaves reports of 0 without effect, and a report of 2 then counts as a move.
  lastProfileReport_ = raw;
  // Read as the system record reads it; a profile the keyboard does not have changes nothing.
  const int64_t profile = profileOf(raw);
  const auto range = profileCount();
  // With a count of 4 the profiles 0 to 3 are accepted. While no count is known, no report is
  // followed, since there is nothing to check it against.
  if (!range || profile >= *range) {
    client::printLine("Profile report out of range: " + std::to_string(raw));
    return;
  }
  // Counts moves that came from the keyboard itself. switchProfile compares the counter before and
  // after its write to learn whether the two crossed.
  if (followProfile(profile)) ++keyboardMoves_;
}

std::optional<int64_t> VeyraDevice::profileCount() const {
  // The loaded system record comes first. Without it the answer is the count that keepRange took
  // from the last system record read or echoed, or nothing if there has been none.
  if (systemInfo.systemInfo) return systemInfo.cfgRange();
  return knownRange_;
}

void VeyraDevice::keepRange(const client::SystemInfo& record) {
  try {
    // When the record cannot give its range, the exception leaves the earlier figure in place.
    knownRange_ = static_cast<int64_t>(record.cfgRange());
  } catch (const std::exception& e) {
    client::printLine(std::string("No system information: ") + e.what());
  }
}

// Gives the zero-based profile the record names, or nothing when the field is absent, out of range
// or unreadable. A selection that comes to index 4 with a range of 4 is refused and printed as
// "profile 5 of 4"; the added 1 is for the message only.
std::optional<int64_t> VeyraDevice::selectedProfile(const client::SystemInfo& record) {
  try {
    const auto selection = record.cfgSelection();
    if (!selection) return std::nullopt;
    const int64_t profile = profileOf(*selection);
    const int64_t range = record.cfgRange();
    if (profile >= range) {
      client::printLine("The system record names profile " + std::to_string(profile + 1) + " of " +
                        std::to_string(range));
      return std::nullopt;
    }
    return profile;
  } catch (const std::exception& e) {
    client::printLine(std::string("No system information: ") + e.what());
    return std::nullopt;
  }
}

std::optional<int64_t> VeyraDevice::keyboardProfile() const {
  // Doubt is tested first: the loaded system record still holds a selection during a doubt, and it
  // may not be where the keyboard is.
  if (profileDoubt_) return std::nullopt;
  if (systemInfo.systemInfo) return systemInfo.cfgSelection();
  return knownProfile_;
}

// Single parts are read again right away, in the background, while the lists are only emptied and
// load when they are next asked for. The lists must be cleared for that, as loadPart returns at
// once for a list with entries. The function returns before the rereads have ended.
void VeyraDevice::profileChangedClearAllCache() {
  client::printLine("Profile changed, clear all cache");
  reloadLedEffect();
  reloadGamepad();
  keyInfos.clear();
  noKeyRecords_.clear();
  ledInfos.clear();
  analogKeyInfos.clear();
  maximaBeforeCalibration_.clear();
  advancedKeys.clear();
}

// A run of profile changes (a flood of profile reports) asks for these reads again and again:
// one runs at a time, and one more follows it when more were asked for meanwhile, so that the
// part ends with the profile the keyboard is on by then and the keyboard is not kept busy.
bool VeyraDevice::Reread::ask() {
  // True tells the caller to start the read. While one runs, further calls only set the flag, so
  // three requests during one read lead to a single read after it.
  if (std::exchange(running, true)) {
    again = true;
    return false;
  }
  return true;
}

Future<void> VeyraDevice::reread(Reread& state, std::function<Future<void>()> read) {
  auto self = shared_from_this();
  std::exception_ptr failure;
  do {
    // Cleared before the read starts, so a request that comes during the read is still seen at the
    // end of the loop.
    state.again = false;
    // Each round forgets the failure of the one before, so the outcome is that of the last read
    // alone.
    failure = nullptr;
    try {
      auto once = read();
      co_await once;
    } catch (...) {
      failure = std::current_exception();
    }
  } while (state.again);
  // Nothing is awaited between the loop's last test and this line, so on the single thread no
  // request can slip in between and be lost.
  state.running = false;
  if (failure) std::rethrow_exception(failure);
}

void VeyraDevice::reloadLedEffect() {
  // When a read is running already, its loop takes this request too. The lambda may hold a bare
  // `this`, because reread keeps a shared pointer to the model for as long as it can call it.
  if (!ledReread_.ask()) return;
  model::detach(reread(ledReread_, [this] { return ledEffect.initialize(shared_from_this(), true); }),
                "Reloading the LED effect");
}

void VeyraDevice::reloadGamepad() {
  // On a refusal the load already entered in pendingLoads_ stays valid: it finishes only after the
  // extra read that this call has just asked for.
  if (!gamepadReread_.ask()) return;
  // A load of the gamepad part asked for meanwhile waits for the last of these reads, so it
  // never answers the profile before.
  auto load = std::make_shared<SharedLoad>();
  // May replace the entry of an ordinary load still under way. Those who joined that load keep
  // their own pointer to it, and its owner sees the different pointer and leaves this entry in
  // place.
  pendingLoads_[VeyraDeviceApis::gamePad] = load;
  model::detach(rereadGamepad(load), "Reloading the gamepad configuration");
}

// Runs the reread loop and then completes `load` for all who joined it. It calls loadPart
// directly, because loadOnce would put a load of its own in the entry set by reloadGamepad. The
// rethrown failure is what detach prints.
Future<void> VeyraDevice::rereadGamepad(std::shared_ptr<SharedLoad> load) {
  auto self = shared_from_this();
  std::exception_ptr failure;
  try {
    auto read = reread(gamepadReread_, [this] { return loadPart(VeyraDeviceApis::gamePad, true); });
    co_await read;
  } catch (...) {
    failure = std::current_exception();
  }
  if (auto it = pendingLoads_.find(VeyraDeviceApis::gamePad); it != pendingLoads_.end() && it->second == load) {
    pendingLoads_.erase(it);
  }
  load->finish(failure);
  if (failure) std::rethrow_exception(failure);
}

// --- Commands ---

Future<bool> VeyraDevice::saveAll() {
  // The lambda gets its own copy of the handle, so the queued command does not depend on the model
  // being alive when its turn comes.
  const auto handle = handle_;
  return writes_->run<bool>(command::kSaveAll, [handle] { return handle.saveAll(); });
}

Future<void> VeyraDevice::commitsSettled() {
  // Ready at once when no commit is running. Otherwise the future completes when the count is back
  // to 0, so a commit that starts during the wait prolongs it.
  if (committing_ == 0) return Future<void>::ready();
  client::Promise<void> promise;
  settled_.push_back(promise);
  return promise.future();
}

void VeyraDevice::commitEnded() {
  // With two commits running, the first to end takes the count from 2 to 1 and wakes nobody; the
  // second takes it to 0 and wakes all waiters. The list is moved out first, so someone who starts
  // waiting during the loop belongs to the next round.
  if (--committing_ != 0) return;
  auto waiters = std::move(settled_);
  settled_.clear();
  for (auto& w : waiters) w.setValue();
}

Future<bool> VeyraDevice::reboot() {
  auto self = shared_from_this();
  // A change's save-all goes once its writes answered: the restart waits for it, so a change
  // made just before a restart is kept.
  co_await commitsSettled();
  const auto handle = handle_;
  // Asked before it goes out: the keyboard may leave before its answer comes.
  restartsAsked().insert(handle.id());
  auto restarted = writes_->run<bool>(command::kRestart, [handle] { return handle.reboot(); });
  const bool done = co_await restarted;
  // Answered with false, the keyboard did not restart, so a later disconnect must not be taken for
  // one that was asked for.
  if (!done) restartsAsked().erase(handle.id());
  co_return done;
}

// Takes the same steps as reboot and enters the id in the same set, so restartAsked is true for
// either kind of restart.
Future<bool> VeyraDevice::intoBootloader() {
  auto self = shared_from_this();
  co_await commitsSettled();
  const auto handle = handle_;
  restartsAsked().insert(handle.id());
  auto restarted = writes_->run<bool>(command::kRestart, [handle] { return handle.intoBootloader(); });
  const bool done = co_await restarted;
  if (!done) restartsAsked().erase(handle.id());
  co_return done;
}

Future<std::shared_ptr<client::ByteArray>> VeyraDevice::getHallInfoUm() {
  return handle_.getHallInfoUm();
}

Future<uint8_t> VeyraDevice::getLedIndexCount() { return handle_.getLedIndexCount(); }

// The poller is given the device id and not the model, so it does not hold the model. It belongs
// to the caller through the unique pointer.
std::unique_ptr<LedStatusPoller> VeyraDevice::pollLedStatus(uint8_t start,
                                                           std::chrono::milliseconds interval,
                                                           LedStatusPoller::Told told) const {
  return std::make_unique<LedStatusPoller>(handle_.id(), start, interval, std::move(told));
}

// --- Writes ---

namespace {

// `written`, and then `took(echo)` when the keyboard took it; `self` keeps the model until then.
template <class R, class Took>
Future<WriteAnswer<R>> thenTake([[maybe_unused]] std::shared_ptr<VeyraDevice> self,
                                Future<WriteAnswer<R>> written, Took took) {
  // An exception from the write passes on to the caller, and `took` is then not run. The callbacks
  // use the echo without a null check, so they rely on a taken answer carrying one.
  auto answer = co_await written;
  if (answer.taken()) took(answer.echoed);
  co_return answer;
}

}  // namespace

// Puts the echo into the part with this key index. The part gets a clone, so the record in the
// caller's answer stays the caller's own. When the list was cleared while the write was on its
// way, no part matches and the echo is dropped; the next load reads it from the keyboard.
void VeyraDevice::adopt(int64_t index, const std::shared_ptr<client::KeyInfo>& echoed) {
  for (const auto& part : keyInfos.entries()) {
    if (part && part->index == index) {
      if (!part->take(echoed->deepClone())) {
        client::printLine("Key record " + std::to_string(index) + " echoed without its layers");
      }
      return;
    }
  }
}

// Works as for key records: a `take` that answers false is printed only, and the write still
// counts as taken for the caller.
void VeyraDevice::adopt(int64_t index, const std::shared_ptr<client::AdvancedKeyBinding>& echoed) {
  for (const auto& part : advancedKeys.entries()) {
    if (part && part->index == index) {
      if (!part->take(echoed->deepClone())) {
        client::printLine("Advanced key " + std::to_string(index) + " echoed without its key data");
      }
      return;
    }
  }
}

// Here `take` has no result to check, so the return both applies the echo and ends the search; the
// overloads below do the same.
void VeyraDevice::adopt(int64_t index, const std::shared_ptr<client::AnalogKeyInfo2>& echoed) {
  for (const auto& part : analogKeyInfos.entries()) {
    if (part && part->index == index) return part->take(echoed->deepClone());
  }
}

void VeyraDevice::adopt(int64_t index, const std::shared_ptr<client::AmbientLed>& echoed) {
  for (const auto& part : ambientLeds.entries()) {
    if (part && part->index == index) return part->take(echoed->deepClone());
  }
}

// The echo of a script is the very object that was sent, as scriptWritten shows. Without the clone
// the part and the caller's answer would share it.
void VeyraDevice::adopt(int64_t index, const std::shared_ptr<client::VeyraScript>& echoed) {
  for (const auto& part : scripts.entries()) {
    if (part && part->index == index) return part->take(echoed->deepClone());
  }
}

void VeyraDevice::adopt(int64_t index, const std::shared_ptr<client::StringContent>& echoed) {
  for (const auto& part : scriptNames.entries()) {
    if (part && part->index == index) return part->take(echoed->deepClone());
  }
}

// Sends the copy and, once taken, stores what the keyboard echoed, which may differ from what was
// sent. Until then the loaded part keeps its old record, so a refused write needs no undoing.
Future<WriteAnswer<client::KeyInfo>> VeyraDevice::writeKeyInfo(
    int64_t index, std::shared_ptr<client::KeyInfo> copy) {
  const std::string what = "key record " + std::to_string(index);
  // The slot number is narrowed to 8 bits, which would turn index 256 into slot 0. The last
  // argument therefore tells `answered` whether the index was within 0 to 255 before narrowing;
  // the other indexed writes do the same.
  auto written = answered(command::kKeyInfo, std::move(copy), what,
                          [slot = static_cast<uint8_t>(index)](const auto& handle, auto& record) {
                            return handle.setKeyInfo(slot, record);
                          },
                          index >= 0 && index <= 255);
  auto self = shared_from_this();
  return thenTake(self, std::move(written), [self, index](const auto& echo) { self->adopt(index, echo); });
}

Future<WriteAnswer<client::AdvancedKeyBinding>> VeyraDevice::writeAdvancedKey(
    int64_t index, std::shared_ptr<client::AdvancedKeyBinding> copy) {
  const std::string what = "advanced key " + std::to_string(index);
  auto written = answered(command::kAdvancedKey, std::move(copy), what,
                          [slot = static_cast<uint8_t>(index)](const auto& handle, auto& record) {
                            return handle.setAdvancedKey(slot, record);
                          },
                          index >= 0 && index <= 255);
  auto self = shared_from_this();
  return thenTake(self, std::move(written), [self, index](const auto& echo) { self->adopt(index, echo); });
}

// Unlike the options and the LED effect, the gamepad part takes the echo whether or not it held a
// record before.
Future<WriteAnswer<client::GamePadCfg>> VeyraDevice::writeGamepadCfg(
    std::shared_ptr<client::GamePadCfg> copy) {
  const std::string what = "the gamepad configuration";
  auto written = answered(command::kGamepad, std::move(copy), what,
                          [](const auto& handle, auto& record) { return handle.setGamepadCfg(record); });
  auto self = shared_from_this();
  return thenTake(self, std::move(written),
                  [self](const auto& echo) { self->gamePad.take(echo->deepClone()); });
}

Future<WriteAnswer<client::OptionalBytes>> VeyraDevice::writeOptions(
    std::shared_ptr<client::OptionalBytes> copy) {
  const std::string what = "the device options";
  auto written = answered(command::kOptions, std::move(copy), what,
                          [](const auto& handle, auto& record) { return handle.setOptionalBytes(record); });
  auto self = shared_from_this();
  return thenTake(self, std::move(written), [self](const auto& echo) {
    // An echo goes only into a part that already holds a record. One that was never loaded is left
    // to its own load.
    if (self->deviceOptions.optionalBytes) self->deviceOptions.take(echo->deepClone());
  });
}

Future<WriteAnswer<client::LedEffect>> VeyraDevice::writeLedEffect(
    std::shared_ptr<client::LedEffect> copy, Keep keep) {
  auto written = answered(command::kLedEffect, std::move(copy), "the LED effect",
                          [](const auto& handle, auto& record) { return handle.setLedEffect(record); });
  // With Keep::no the answer goes back as it is, and the model goes on showing the record it held
  // before the write. The same holds for writeAmbientLed.
  if (keep == Keep::no) return written;
  auto self = shared_from_this();
  return thenTake(self, std::move(written), [self](const auto& echo) {
    if (self->ledEffect.ledEffect) self->ledEffect.take(echo->deepClone());
  });
}

Future<WriteAnswer<client::AmbientLed>> VeyraDevice::writeAmbientLed(
    int64_t index, std::shared_ptr<client::AmbientLed> copy, Keep keep) {
  auto written = answered(command::kAmbientLed, std::move(copy), "ambient light " + std::to_string(index),
                          [slot = static_cast<uint8_t>(index)](const auto& handle, auto& record) {
                            return handle.setAmbientLed(slot, record);
                          },
                          index >= 0 && index <= 255);
  if (keep == Keep::no) return written;
  auto self = shared_from_this();
  return thenTake(self, std::move(written), [self, index](const auto& echo) { self->adopt(index, echo); });
}

namespace {

// The library answers a script write with a bool only. This turns it into the form of the other
// writes, a record when taken and null when not, with the sent copy standing in for the echo. The
// parameter also keeps the copy alive until the write has answered.
Future<std::shared_ptr<client::VeyraScript>> scriptWritten(client::Future<bool> written,
                                                           std::shared_ptr<client::VeyraScript> copy) {
  const bool ok = co_await written;
  co_return ok ? copy : nullptr;
}

}  // namespace

// Writes a script only to a slot that has a loaded part. loadScripts makes no part for a named
// slot it could not read, so a write to such a slot is answered as not sent.
Future<WriteAnswer<client::VeyraScript>> VeyraDevice::writeScript(
    int64_t index, std::shared_ptr<client::VeyraScript> copy) {
  using Answer = WriteAnswer<client::VeyraScript>;
  const std::string what = "macro " + std::to_string(index);
  std::shared_ptr<Script> slot;
  for (const auto& part : scripts.entries()) {
    if (part && part->index == index) slot = part;
  }
  if (!copy || !slot || index < 0 || index > 255) {
    return Future<Answer>::ready(Answer::notSent("Failed to write " + what));
  }
  const auto handle = handle_;
  const auto number = static_cast<uint8_t>(index);
  // Cloned because the command may wait in the queue: what the caller does with its record after
  // this call does not change what is sent.
  copy = copy->deepClone();
  auto written = writes_->run<std::shared_ptr<client::VeyraScript>>(command::kScript, [handle, number, copy] {
    return scriptWritten(handle.setScript(number, *copy, 0, [](double) { return Future<bool>(true); }), copy);
  });
  auto self = shared_from_this();
  return thenTake(self, answerOf(std::move(written), what),
                  [self, index](const auto& echo) { self->adopt(index, echo); });
}

Future<WriteAnswer<client::StringContent>> VeyraDevice::writeScriptName(
    int64_t index, std::shared_ptr<client::StringContent> copy) {
  auto written = answered(command::kScriptName, std::move(copy), "script name " + std::to_string(index),
                          [slot = static_cast<uint8_t>(index)](const auto& handle, auto& record) {
                            return handle.setScriptName(slot, record);
                          },
                          index >= 0 && index <= 255);
  auto self = shared_from_this();
  return thenTake(self, std::move(written), [self, index](const auto& echo) { self->adopt(index, echo); });
}

// Waits for all writes, even after one was refused, and saves only when none was. If write 0 is
// taken and 1 and 2 are refused with "x" and "y", `refused` is {1, 2}, `failure` is "x", and no
// save-all goes out.
Future<CommitAnswer> VeyraDevice::commit(ChangeWrites writes) {
  auto self = shared_from_this();
  ++committing_;
  // The destructor lowers the count on each way out, including an exception or a frame destroyed
  // while it waits; a count left too high would keep reboot waiting forever. It is declared after
  // `self` and so destroyed before it, while the model is still alive.
  struct Ended {
    VeyraDevice* model;
    ~Ended() { model->commitEnded(); }
  } ended{this};
  CommitAnswer answer;
  for (size_t place = 0; place < writes.size(); ++place) {
    WriteOutcome outcome;
    try {
      outcome = co_await writes[place];
    } catch (const std::exception& e) {
      outcome.failure = e.what();
    }
    if (outcome.taken) continue;
    answer.refused.push_back(place);
    // Only the first failure's text is kept. The default text also makes sure that it is not
    // empty, because the test before the save looks at the text and not at `refused`.
    if (answer.failure.empty()) {
      answer.failure = outcome.failure.empty() ? std::string("The keyboard did not take the change") : outcome.failure;
    }
  }
  if (!answer.failure.empty()) co_return answer;
  // From here on a failure leaves `refused` empty: that is how a caller tells a change that was
  // taken but not saved from one that was refused.
  bool saved = false;
  try {
    auto saving = saveAll();
    saved = co_await saving;
  } catch (const std::exception& e) {
    answer.failure = std::string("The keyboard did not save the change: ") + e.what();
    co_return answer;
  }
  if (!saved) answer.failure = "The keyboard did not save the change";
  co_return answer;
}

std::optional<std::string> VeyraDevice::productName() const {
  try {
    return handle_.getProductName();
  } catch (const std::exception& e) {
    client::printLine(std::string("No product name: ") + e.what());
    return std::nullopt;
  }
}

std::shared_ptr<client::DeviceStatus> VeyraDevice::status() const {
  try {
    auto snapshot = handle_.getStatus();
    status_failing_ = false;
    return snapshot;
  } catch (const std::exception& e) {
    // The 60% frame asks ten times a second: a failure is printed once until a snapshot comes.
    if (!std::exchange(status_failing_, true)) client::printLine(std::string("No status: ") + e.what());
    return nullptr;
  }
}

// Fills the context only after the device information has loaded; on false it is left as it was.
// The context is held by reference across the wait, so it must outlive the returned future.
Future<bool> VeyraDevice::publishTo(AppContext& context) {
  auto self = shared_from_this();
  auto ready = getReady({VeyraDeviceApis::deviceInfo});
  const ReadyAnswer loaded = co_await ready;
  if (!loaded) co_return false;
  context.currentModelCode = modelCode();
  context.supportedApis = deviceInfo.apiList();
  co_return true;
}

namespace {

// Null records stay null in their places, so an index means the same in the copy as in the source.
template <class R>
std::vector<std::shared_ptr<R>> copies(const std::vector<std::shared_ptr<R>>& records) {
  std::vector<std::shared_ptr<R>> out;
  out.reserve(records.size());
  for (const auto& r : records) out.push_back(r ? r->deepClone() : nullptr);
  return out;
}

std::string failedRead(const char* text, const std::exception& e) { return std::string(text) + ": " + e.what(); }

}  // namespace

// Gathers the key, analog key and advanced key records. A failure of one kind does not stop the
// others: the answer then holds what could be read along with the first failure's text. Records
// read from the keyboard go to the caller only and leave the model's parts as they are.
Future<ProfileRecords> VeyraDevice::profileRecords(Freshness freshness) {
  auto self = shared_from_this();
  ProfileRecords out;
  const auto failed = [&out](std::string text) {
    if (out.failure.empty()) out.failure = std::move(text);
  };
  static constexpr const char* kKeys = "Failed to get key infos";
  static constexpr const char* kAnalog = "Failed to get analog key infos";
  static constexpr const char* kAdvanced = "Failed to get advanced keys";
  if (freshness == Freshness::fromKeyboard) {
    try {
      auto read = freshKeyInfos();
      out.keyInfos = co_await read;
    } catch (const std::exception& e) {
      failed(failedRead(kKeys, e));
    }
    // The count equals the size when all records are null, and also for an empty list, where both
    // are 0; either means that no keys were read. After an exception the text is already set, and
    // this call adds nothing.
    if (std::ranges::count(out.keyInfos, nullptr) == std::ssize(out.keyInfos)) failed(kKeys);
    try {
      auto read = freshAnalogKeyInfos();
      out.analogKeyInfos = co_await read;
    } catch (const std::exception& e) {
      failed(failedRead(kAnalog, e));
    }
    if (std::ranges::count(out.analogKeyInfos, nullptr) == std::ssize(out.analogKeyInfos)) failed(kAnalog);
    try {
      auto read = freshAdvancedKeys();
      out.advancedKeys = co_await read;
    } catch (const std::exception& e) {
      failed(failedRead(kAdvanced, e));
    }
    // Only an empty list fails here. Null entries are passed on, each in its slot.
    if (out.advancedKeys.empty()) failed(kAdvanced);
    co_return out;
  }
  // As loaded: the model's parts, each loaded when it is not; the caller gets copies.
  const auto load = [&](VeyraDeviceApis api, const char* text) -> Future<void> {
    // This lambda is a coroutine that reaches its captures through the closure object. That works
    // because `load` is a named local and each call is awaited before the function goes on; a
    // temporary closure would be gone by the first resume.
    auto ready = getReady({api});
    const ReadyAnswer loaded = co_await ready;
    if (!loaded) failed(loaded.failure.empty() ? std::string(text) : loaded.failure);
  };
  {
    auto keys = load(VeyraDeviceApis::keyInfos, kKeys);
    co_await keys;
    // Each record at its own place in the keyboard's list, as a read from the keyboard gives
    // them: the parts' records, and those of the places without a key.
    const auto place = [&out](int64_t index, const std::shared_ptr<const client::KeyInfo>& record) {
      if (index < 0 || !record) return;
      const auto at = static_cast<size_t>(index);
      // Grows the list with nulls up to the place needed: index 5 with three records so far gives
      // a size of 6, with 3 and 4 null until their records come.
      if (out.keyInfos.size() <= at) out.keyInfos.resize(at + 1);
      out.keyInfos[at] = record->deepClone();
    };
    // The records without a key are used only beside loaded parts. When the keys did not load, the
    // list stays empty.
    if (!keyInfos.empty()) {
      for (const auto& part : keyInfos.entries()) {
        if (part) place(part->index, part->keyInfo);
      }
      for (const auto& [index, record] : noKeyRecords_) place(index, record);
    }
  }
  {
    auto analog = load(VeyraDeviceApis::analogKeysInfosV2, kAnalog);
    co_await analog;
    for (const auto& part : analogKeyInfos.entries()) {
      if (part && part->analogKeyInfo) out.analogKeyInfos.push_back(part->analogKeyInfo->deepClone());
    }
  }
  {
    auto advanced = load(VeyraDeviceApis::advancedKeys, kAdvanced);
    co_await advanced;
    for (const auto& part : advancedKeys.entries()) {
      if (!part) continue;
      // Placed by slot number, so a slot without a binding stays null where it is and does not
      // shift the ones after it.
      const auto slot = static_cast<size_t>(part->index);
      if (out.advancedKeys.size() <= slot) out.advancedKeys.resize(slot + 1);
      out.advancedKeys[slot] = part->binding ? part->binding->deepClone() : nullptr;
    }
  }
  co_return out;
}

namespace {

// The answer of a fresh read of one record: `failed` when it gave none, with the error's text.
template <class R>
Future<ReadAnswer<R>> freshAnswer(Future<std::shared_ptr<R>> read, const char* failed) {
  // A null record and an exception both become a failed answer, so callers have one result to
  // check. The caller gets a clone, not the object the read returned.
  try {
    auto record = co_await read;
    if (!record) co_return ReadAnswer<R>::failed(failed);
    co_return ReadAnswer<R>{record->deepClone(), std::string()};
  } catch (const std::exception& e) {
    co_return ReadAnswer<R>::failed(failedRead(failed, e));
  }
}

// The caller's copy of a loaded part's record, or the load's failure.
template <class R>
ReadAnswer<R> loadedAnswer(const ReadyAnswer& loaded, const std::shared_ptr<const R>& record, const char* failed) {
  // A record that is there wins, even if the load reported a failure. Only without one does the
  // load's text count, or `failed` when the load gave none.
  if (record) return ReadAnswer<R>{record->deepClone(), std::string()};
  return ReadAnswer<R>::failed(loaded.failure.empty() ? std::string(failed) : loaded.failure);
}

// One record by freshness: read from the keyboard now (`fresh`), or the part's record as loaded
// (`loadedRecord`, once the load of `api`, or the one running, has ended).
template <class R, class Fresh, class Loaded>
Future<ReadAnswer<R>> readByFreshness(std::shared_ptr<VeyraDevice> self, Freshness freshness,
                                      VeyraDeviceApis api, Fresh fresh, Loaded loadedRecord,
                                      const char* failed) {
  if (freshness == Freshness::fromKeyboard) {
    auto read = freshAnswer(fresh(), failed);
    co_return co_await read;
  }
  auto ready = self->getReady({api});
  const ReadyAnswer loaded = co_await ready;
  // The record is looked up after the wait, through the callable, because the load that has just
  // ended may have put a new one into the part.
  co_return loadedAnswer<R>(loaded, loadedRecord(), failed);
}

}  // namespace

Future<ReadAnswer<client::GamePadCfg>> VeyraDevice::readGamepadCfg(Freshness freshness) {
  auto self = shared_from_this();
  // A reload after a profile change is in pendingLoads_: an as-loaded read joins it.
  return readByFreshness<client::GamePadCfg>(
      self, freshness, VeyraDeviceApis::gamePad, [self] { return self->freshGamepadCfg(); },
      [self] { return self->gamePad.gamePadCfg.get(); }, "Failed to get gamepad configuration");
}

Future<ReadAnswer<client::OptionalBytes>> VeyraDevice::readOptions(Freshness freshness) {
  auto self = shared_from_this();
  return readByFreshness<client::OptionalBytes>(
      self, freshness, VeyraDeviceApis::deviceOptions, [self] { return self->freshOptions(); },
      [self] { return self->deviceOptions.optionalBytes.get(); }, "Failed to get optional bytes");
}

// Does not go through readByFreshness: getReady starts the read of the LED effect without waiting
// for it, so the part could still be empty when the record is looked up. Awaiting the part's own
// read avoids that.
Future<ReadAnswer<client::LedEffect>> VeyraDevice::readLedEffect(Freshness freshness) {
  auto self = shared_from_this();
  static constexpr const char* kFailed = "Failed to get LED effect";
  // The part's own read (from the keyboard: forced), which the part takes; its failure is
  // the part's.
  std::string failure;
  try {
    auto read = ledEffect.initialize(self, freshness == Freshness::fromKeyboard);
    co_await read;
  } catch (const std::exception& e) {
    failure = failedRead(kFailed, e);
  }
  if (!failure.empty()) co_return ReadAnswer<client::LedEffect>::failed(failure);
  co_return loadedAnswer<client::LedEffect>(ReadyAnswer{}, ledEffect.ledEffect, kFailed);
}

Future<ReadAnswers<client::AmbientLed>> VeyraDevice::readAmbientLeds(Freshness freshness) {
  auto self = shared_from_this();
  static constexpr const char* kFailed = "Failed to get ambient LEDs";
  ReadAnswers<client::AmbientLed> out;
  // These records go to the caller alone; the loaded parts keep what they had.
  if (freshness == Freshness::fromKeyboard) {
    try {
      auto drained = beforeReading(command::kAmbientLed);
      co_await drained;
      auto read = handle_.getAmbientLeds();
      out.records = copies(co_await read);
    } catch (const std::exception& e) {
      out.failure = failedRead(kFailed, e);
    }
    // An empty list is the answer of a keyboard without a light bar.
    co_return out;
  }
  auto ready = getReady({VeyraDeviceApis::ambientLed});
  const ReadyAnswer loaded = co_await ready;
  for (const auto& part : ambientLeds.entries()) {
    if (!part) continue;
    const auto slot = static_cast<size_t>(part->index);
    if (out.records.size() <= slot) out.records.resize(slot + 1);
    out.records[slot] = part->ambientLed ? part->ambientLed->deepClone() : nullptr;
  }
  // A list that came back empty is read (the keyboard has no light bar); only reads that
  // failed fail the answer.
  if (!loaded && !loaded.answered) out.failure = loaded.failure.empty() ? std::string(kFailed) : loaded.failure;
  co_return out;
}

// Gives a slot for each script name, with its script where one could be read. Both ways return the
// slots they have even when `failure` is set, so a caller must look at both.
Future<ReadAnswers<ScriptSlot>> VeyraDevice::readScripts(Freshness freshness) {
  auto self = shared_from_this();
  static constexpr const char* kNames = "Failed to get script names";
  ReadAnswers<ScriptSlot> out;
  if (freshness == Freshness::fromKeyboard) {
    // Names the step under way, so the catch below says whether the names or the scripts failed.
    const char* reading = kNames;
    try {
      auto drained = beforeReading(command::kScriptName);
      co_await drained;
      auto named = handle_.getScriptNames();
      auto names = co_await named;
      if (names.empty()) {
        out.failure = kNames;
        co_return out;
      }
      reading = "Failed to get script";
      auto read = readSlots(std::vector<std::shared_ptr<const client::StringContent>>(names.begin(), names.end()));
      out = co_await read;
      // The names read are the caller's own.
      for (auto& slot : out.records) slot->name = names[static_cast<size_t>(slot->index)];
    } catch (const std::exception& e) {
      out.failure = failedRead(reading, e);
    }
    co_return out;
  }
  auto ready = getReady({VeyraDeviceApis::scriptNames, VeyraDeviceApis::script});
  const ReadyAnswer loaded = co_await ready;
  for (const auto& name : scriptNames.entries()) {
    if (!name) continue;
    auto slot = std::make_shared<ScriptSlot>();
    slot->index = name->index;
    slot->name = name->content ? name->content->deepClone() : nullptr;
    // A slot whose script has no part keeps a null script. That is how a named slot with an
    // unreadable script shows up here, in line with what readSlots gives.
    for (const auto& part : scripts.entries()) {
      if (!part || part->index != name->index) continue;
      slot->script = part->script ? part->script->deepClone() : nullptr;
      slot->capacity = part->capacity;
    }
    out.records.push_back(std::move(slot));
  }
  if (!loaded) out.failure = loaded.failure;
  co_return out;
}

// Takes the record of key 0, sets its maximum to 0xFFFF and writes it to slot 255. It answers
// false when that record cannot be read or the write is not taken, and in both cases the loaded
// records stay as they were.
Future<bool> VeyraDevice::calibrateAllKeys() {
  auto self = shared_from_this();
  auto drained = beforeReading(command::kAnalogKeyInfo);
  co_await drained;
  auto read = handle_.getAnalogKeyInfo2(0);
  std::shared_ptr<client::AnalogKeyInfo2> record = ownLength(co_await read);
  if (!record) co_return false;
  record->maxValue(0xFFFF);
  auto written = answered(command::kAnalogKeyInfo, record->deepClone(), "the calibration start",
                          [](const auto& handle, auto& copy) { return handle.setAnalogKeyInfo2(255, copy); });
  const WriteAnswer<client::AnalogKeyInfo2> answer = co_await written;
  if (answer.taken()) {
    // The keys answer the request until they are measured: what they held is kept meanwhile.
    for (const auto& [index, word] : knownMaxima()) maximaBeforeCalibration_[index] = word;
    // Must follow the loop above, since knownMaxima reads these parts. Once they are cleared, the
    // next load fetches the records anew.
    analogKeyInfos.clear();
  }
  co_return answer.taken();
}

// Starts from the maxima kept before a calibration and lets measured values from the loaded parts
// replace them. With 400 kept for key 3, a part that still holds the request leaves 400, and a
// part that holds 420 gives 420.
std::map<int64_t, uint16_t> VeyraDevice::knownMaxima() const {
  std::map<int64_t, uint16_t> out = maximaBeforeCalibration_;
  for (const auto& part : analogKeyInfos.entries()) {
    if (!part || !part->analogKeyInfo) continue;
    const auto word = part->analogKeyInfo->maxValue();
    if (word && *word != record_layouts::kMeasurementRequest) out[part->index] = *word;
  }
  return out;
}

// Switches by writing the whole system record back with another selection. A switch that was
// taken, with no move by the keyboard meanwhile, is followed at once. Otherwise the system record
// is read again to learn where the keyboard is, and if that fails too the model enters the doubt
// state.
Future<ProfileSwitchAnswer> VeyraDevice::switchProfile(int64_t index) {
  auto self = shared_from_this();
  // Unsent: the keyboard stays where the model knows it (nowhere known while in doubt).
  const auto notSent = [this, index](std::string text) {
    ProfileSwitchAnswer answer;
    answer.failure = std::move(text);
    answer.asked = index;
    answer.profile = keyboardProfile();
    return answer;
  };
  const std::string what = "the switch to profile " + std::to_string(index + 1);
  // The write needs a complete record to start from: the loaded part, else the one last read or
  // echoed, else a fresh read. If none can be had, nothing is sent.
  std::shared_ptr<const client::SystemInfo> base = systemInfo.systemInfo;
  if (!base) base = switchBase_;
  if (!base) {
    try {
      auto read = freshSystemInfo();
      base = co_await read;
    } catch (const std::exception& e) {
      client::printLine(std::string("No system information: ") + e.what());
    }
  }
  if (!base) co_return notSent("Failed to get system info");
  std::shared_ptr<client::SystemInfo> copy;
  try {
    // The selection is changed on a clone, so the record the model holds still names the old
    // profile if the write is refused.
    copy = base->deepClone();
    copy->cfgSelection(static_cast<uint8_t>(index));
  } catch (const std::exception& e) {
    co_return notSent("Failed to write " + what + ": " + e.what());
  }
  // If the counter is 7 here and a report from the profile key makes it 8 during the wait, the
  // test after the write fails and the record is read again.
  const uint64_t movesBefore = keyboardMoves_;
  auto written = answered(command::kSystemInfo, std::move(copy), what,
                          [](const auto& handle, auto& record) { return handle.setSystemInfo(record); });
  ProfileSwitchAnswer answer;
  static_cast<WriteAnswer<client::SystemInfo>&>(answer) = co_await written;
  answer.asked = index;
  // The next switch starts from what the keyboard echoed, or reads the record again.
  switchBase_ = answer.echoed;
  if (answer.echoed) keepRange(*answer.echoed);
  if (answer.taken() && keyboardMoves_ == movesBefore) {
    answer.profile = index;
    // The result is ignored on purpose of the counter: keyboardMoves_ counts only moves reported
    // by the keyboard, and this one was asked for.
    followProfile(index);
    co_return answer;
  }
  if (answer.taken()) {
    // The keyboard reported a profile of its own (its profile key) while the switch was on its
    // way: the answer does not tell which came last.
    client::printLine("The keyboard moved of its own during " + what + ": where it is is read again");
  }
  // Not answered as taken: the keyboard may be on either profile. What its system record names
  // now is what the model follows (the read follows it).
  if (!answer.failure.empty()) client::printLine(answer.failure);
  std::shared_ptr<client::SystemInfo> now;
  try {
    auto reading = freshSystemInfo();
    now = co_await reading;
  } catch (const std::exception& e) {
    client::printLine(std::string("No system information: ") + e.what());
  }
  // The model has already followed the record inside freshSystemInfo; this second look only gets
  // the profile for the answer.
  const std::optional<int64_t> held = now ? selectedProfile(*now) : std::nullopt;
  if (!held) {
    client::printLine(std::string(kProfileUnknown) + ": no profile's records are written until it is");
    // The caches are cleared and observers told only on entering the doubt, so a second failed
    // switch does not repeat it. followProfile ends the doubt.
    if (!profileDoubt_) {
      profileDoubt_ = true;
      // The loaded profile parts may be another profile's than the keyboard's.
      profileChangedClearAllCache();
      profileDoubtData.set(true);
    }
    co_return answer;
  }
  // May be another profile than the one asked for, so a caller should go by `profile` and not by
  // `asked`.
  answer.profile = held;
  if (*held == index) client::printLine("The keyboard is on profile " + std::to_string(index + 1) + " all the same");
  co_return answer;
}

// Gives a switch the outcome type that commit waits for. An exception becomes the failure text,
// with `taken` left as it was.
Future<WriteOutcome> outcomeOf(Future<ProfileSwitchAnswer> switched) {
  WriteOutcome outcome;
  try {
    const ProfileSwitchAnswer answer = co_await switched;
    outcome.taken = answer.taken();
    outcome.failure = answer.failure;
  } catch (const std::exception& e) {
    outcome.failure = e.what();
  }
  co_return outcome;
}

// These are the records that profileChangedClearAllCache drops or reads again, so a further record
// tied to the profile belongs in both places.
bool VeyraDevice::isProfileCommand(uint8_t command) {
  switch (command) {
    case command::kKeyInfo:
    case command::kAnalogKeyInfo:
    case command::kAdvancedKey:
    case command::kLedEffect:
    case command::kGamepad:
      return true;
    default:
      return false;
  }
}

// Brings the model to `profile` and ends a doubt. True means that the profile changed or that a
// doubt ended. The doubt is cleared first, so keyboardProfile answers again for whatever runs from
// here.
bool VeyraDevice::followProfile(int64_t profile) {
  const bool wasInDoubt = std::exchange(profileDoubt_, false);
  bool moved = false;
  if (systemInfo.systemInfo) {
    moved = profile != systemInfo.cfgSelection();
    if (moved) {
      // Done before the selection is set, so the old profile's lists are gone by the time the
      // model names the new one. When only a doubt ends, nothing is cleared here, as entering it
      // already did that.
      profileChangedClearAllCache();
      systemInfo.setCfgSelection(profile);
    }
  } else {
    // Without a loaded system record the profile is kept in knownProfile_. While that is empty it
    // differs from any number, so the first profile learned counts as a move.
    moved = knownProfile_ != profile;
    knownProfile_ = profile;
    // The loaded configuration may be the profile before's: a read of it meanwhile waits for
    // the new profile's.
    if ((moved || wasInDoubt) && gamePad.data.hasValue()) reloadGamepad();
  }
  // Told last, when the selection or knownProfile_ already holds the new profile.
  if (wasInDoubt) profileDoubtData.set(false);
  return moved || wasInDoubt;
}

// --- Fresh reads ---

Future<std::vector<std::shared_ptr<client::KeyInfo>>> VeyraDevice::freshKeyInfos() {
  // As in the other list, gamepad and options reads below, beforeReading for the command ends
  // before the keyboard is asked, and the answer is passed on without touching the loaded parts.
  // freshSystemInfo and freshAnalogKeyInfo do update the model.
  auto self = shared_from_this();
  auto drained = beforeReading(command::kKeyInfo);
  co_await drained;
  auto read = handle_.getKeyInfos();
  co_return co_await read;
}

Future<std::vector<std::shared_ptr<client::AnalogKeyInfo2>>> VeyraDevice::freshAnalogKeyInfos() {
  auto self = shared_from_this();
  auto drained = beforeReading(command::kAnalogKeyInfo);
  co_await drained;
  auto read = handle_.getAnalogKeyInfos2();
  co_return ownLength(co_await read);
}

Future<std::vector<std::shared_ptr<client::AdvancedKeyBinding>>> VeyraDevice::freshAdvancedKeys() {
  auto self = shared_from_this();
  auto drained = beforeReading(command::kAdvancedKey);
  co_await drained;
  auto read = handle_.getAdvancedKeys();
  co_return ownLength(co_await read);
}

Future<std::shared_ptr<client::GamePadCfg>> VeyraDevice::freshGamepadCfg() {
  auto self = shared_from_this();
  auto drained = beforeReading(command::kGamepad);
  co_await drained;
  auto read = handle_.getGamepadCfg();
  co_return co_await read;
}

// More than a read: it keeps the record as the base for the next switch, takes its profile count
// and moves the model to the profile it names, which may clear the caches. A null record changes
// nothing.
Future<std::shared_ptr<client::SystemInfo>> VeyraDevice::freshSystemInfo() {
  auto self = shared_from_this();
  auto drained = beforeReading(command::kSystemInfo);
  co_await drained;
  auto read = handle_.getSystemInfo();
  auto record = co_await read;
  if (record) {
    // The record kept and the one returned are the same object, so a caller that wants to change
    // it should clone it first, as switchProfile does.
    switchBase_ = record;
    keepRange(*record);
    // What the keyboard holds now: the model follows it (and a doubt ends), unless it names a
    // profile the keyboard does not have.
    if (const auto held = selectedProfile(*record)) followProfile(*held);
  }
  co_return record;
}

Future<std::shared_ptr<client::DeviceInfo>> VeyraDevice::freshDeviceInfo() {
  return handle_.getDeviceInfo();
}

Future<std::shared_ptr<client::OptionalBytes>> VeyraDevice::freshOptions() {
  auto self = shared_from_this();
  auto drained = beforeReading(command::kOptions);
  co_await drained;
  auto read = handle_.getOptionalBytes();
  co_return co_await read;
}

// --- Analog keys, live travel, lights ---

Future<WriteAnswer<client::AnalogKeyInfo2>> VeyraDevice::writeAnalogKeyInfo(
    int64_t index, std::shared_ptr<client::AnalogKeyInfo2> copy, Keep keep) {
  // The slot narrowing and the range flag work as in writeKeyInfo. With Keep::no a taken record is
  // not stored, and the loaded part goes on showing its former values.
  auto self = shared_from_this();
  const std::string what = "analog key record " + std::to_string(index);
  auto written = answered(command::kAnalogKeyInfo, std::move(copy), what,
                          [slot = static_cast<uint8_t>(index)](const auto& handle, auto& record) {
                            return handle.setAnalogKeyInfo2(slot, record);
                          },
                          index >= 0 && index <= 255);
  auto answer = co_await written;
  if (answer.taken() && keep == Keep::yes) adopt(index, answer.echoed);
  co_return answer;
}

Future<std::shared_ptr<client::AnalogKeyInfo2>> VeyraDevice::freshAnalogKeyInfo(int64_t index) {
  auto self = shared_from_this();
  // Tested before the cast below, which would otherwise turn 256 into key 0 and store that key's
  // record under the wrong index.
  if (index < 0 || index > 255) co_return nullptr;
  auto drained = beforeReading(command::kAnalogKeyInfo);
  co_await drained;
  auto read = handle_.getAnalogKeyInfo2(static_cast<uint8_t>(index));
  // A record read here also replaces the loaded part's, as a clone, so the returned one is the
  // caller's own. A maximum of 0xFFFF keeps it out of the model; a record without a maximum is
  // stored.
  auto record = ownLength(co_await read);
  // What the keyboard holds now is what the model keeps, a measurement still running aside.
  if (record && record->maxValue() != std::optional<uint16_t>(0xFFFF)) adopt(index, record);
  co_return record;
}

Future<std::shared_ptr<client::ByteArray>> VeyraDevice::getHall50Um() { return handle_.getHall50Um(); }

// Gives an empty map both when there is no status and when reading it throws, so an empty result
// does not prove that no key is pressed. Unlike status(), it prints each failure.
std::map<uint8_t, bool> VeyraDevice::keyStatus() const {
  try {
    if (auto status = handle_.getStatus()) return status->keyStatus();
  } catch (const std::exception& e) {
    client::printLine(std::string("No key status: ") + e.what());
  }
  return {};
}

}  // namespace quillon::model
