// VeyraDevice: the application's model of one connected keyboard.
//
// It wraps the bridge's VeyraDevice handle, loads the keyboard's configuration in eighteen
// parts on demand (getReady), keeps every loaded part in observable values, follows the
// keyboard's live status reports, and clears the parts that depend on the active profile
// when the profile changes. Every state-changing call goes through the keyboard's write queue
// (DeviceWriteQueue), so writes and save-all reach the keyboard in the order they were made.
//
// The model is the only way to the keyboard above this folder: its verbs (the record writes,
// the profile switch, the fresh reads) go through the write queue and answer what the keyboard
// answered; the bridge handle and the queue stay inside the device model.
//
// One model per device id, kept in wrapperCache() by the frame that opened the keyboard.
// Models are shared objects: an asynchronous member keeps its model alive until it ends, and
// the library's status callback holds the model weakly, so it never reaches a model that is
// gone. Everything runs on the event loop's thread, but for the reads of a LED status poller,
// which has a thread of its own and tells the event loop only what changed.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bridge/core_lib.h"
#include "device/key_parts.h"
#include "device/led_status_poller.h"
#include "device/lighting_parts.h"
#include "device/read_answer.h"
#include "device/script_parts.h"
#include "device/state_data.h"
#include "device/system_parts.h"
#include "device/write_answer.h"
#include "device/write_queue.h"

namespace quillon::model {

enum class VeyraDeviceApis {
  deviceInfo,
  deviceName,
  systemInfo,
  deviceOptions,
  rfOptions,
  keyInfos,
  ledInfos,
  colorTables,
  touchSensitivities,
  texts,
  passwords,
  scriptNames,
  script,
  analogKeysInfosV2,
  advancedKeys,
  ledEffect,
  gamePad,
  ambientLed,
};
inline constexpr size_t kVeyraDeviceApisCount = 18;

// "VeyraDeviceApis.keyInfos"
std::string textForm(VeyraDeviceApis api);
// The eighteen parts in declaration order.
const std::vector<VeyraDeviceApis>& everyPart();

// An observable list part: its value is the list itself, set (and so notified) whenever the
// list gains an entry or is cleared. Only the model fills and clears it.
template <class E>
class PartList {
 public:
  using Entries = std::vector<std::shared_ptr<E>>;
  const Entries& entries() const { return list.value() ? *list.value() : empty_; }
  size_t size() const { return entries().size(); }
  bool empty() const { return entries().empty(); }

  StateData<Entries> list{Entries{}};

 private:
  friend class VeyraDevice;
  void append(std::shared_ptr<E> entry) {
    Entries next = entries();
    next.push_back(std::move(entry));
    list.set(std::move(next));
  }
  void clear() { list.set(Entries{}); }

  inline static const Entries empty_{};
};

// The outcome of one load that several callers share.
class SharedLoad {
 public:
  client::Future<void> join();
  void finish(std::exception_ptr error);

 private:
  bool done_ = false;
  std::exception_ptr error_;
  std::vector<client::Promise<void>> waiters_;
};

class AppContext;

// A profile number as the system record keeps it: its low four bits.
inline int64_t profileOf(int64_t raw) { return raw & 0x0F; }

// The answer of a profile switch: the write's, and the profile the keyboard is on after it: the
// one it took, else the one its system record names when read again after a switch it did not
// answer as taken (lost, late or refused). None when that read failed too: the profile is in
// doubt, and the model sends no write of a profile's records until it is known again.
struct ProfileSwitchAnswer : WriteAnswer<client::SystemInfo> {
  std::optional<int64_t> profile;
  // The profile asked for.
  int64_t asked = -1;
  // The keyboard is on the profile asked for: it took the switch (and did not move of its own
  // meanwhile), or its system record names that profile when read again after an answer that
  // was lost or late.
  bool carriedOut() const { return asked >= 0 && profile == asked; }
};
client::Future<WriteOutcome> outcomeOf(client::Future<ProfileSwitchAnswer> switched);

// The key-side records of the active profile, the caller's own copies.
struct ProfileRecords {
  // Every key record at its own place in the keyboard's list, which is its key index (the
  // index a write of it goes to, and the code of the key drawn for it), the records of places
  // without a key (valid not 1) included: as loaded, the model's key-info parts and the records
  // of those places, which the model keeps beside them; from the keyboard, every record it gave
  // (null where it gave none).
  std::vector<std::shared_ptr<client::KeyInfo>> keyInfos;
  std::vector<std::shared_ptr<client::AnalogKeyInfo2>> analogKeyInfos;
  // By binding slot; null for a slot that gave no record.
  std::vector<std::shared_ptr<client::AdvancedKeyBinding>> advancedKeys;
  // The first failure ("Failed to get key infos", "Failed to get analog key infos", "Failed
  // to get advanced keys", or the model's own error text of the load); empty when all three
  // were read. A list that could not be read is empty.
  std::string failure;
  // Any key record came back.
  bool keysRead() const {
    for (const auto& r : keyInfos) {
      if (r) return true;
    }
    return false;
  }
};

// One macro slot: its name record and its script, the caller's own copies.
struct ScriptSlot {
  int64_t index = 0;
  // Null when the keyboard gave no name record for the slot.
  std::shared_ptr<client::StringContent> name;
  // The slot's script: a free slot's is a placeholder of zero bytes of the slot's size; null
  // when a named slot's script could not be read.
  std::shared_ptr<client::VeyraScript> script;
  // The slot's largest script in bytes; 0 when the keyboard did not tell (nothing may be
  // written then).
  int64_t capacity = 0;
  // The name's text; empty when the slot has none (it is free).
  std::string nameText() const;
};

class VeyraDevice : public std::enable_shared_from_this<VeyraDevice> {
 public:
  // The models by device id. The frame that opens a keyboard takes its model from here
  // (open), and removes it when it closes (close).
  static std::map<client::DeviceId, std::shared_ptr<VeyraDevice>>& wrapperCache();
  static std::shared_ptr<VeyraDevice> open(const client::VeyraDevice& handle);
  static void close(const client::DeviceId& id);

  // A model of its own, outside the cache (tests, tools). Subscribes to the keyboard's status.
  static std::shared_ptr<VeyraDevice> create(const client::VeyraDevice& handle);

  VeyraDevice(const VeyraDevice&) = delete;
  VeyraDevice& operator=(const VeyraDevice&) = delete;

  // Loads every listed part that is not loaded; ready when every listed part holds its data
  // (the LED effect, whose load is not awaited, aside). Not ready when a read came back empty
  // or without its record (the first such part's text: "Failed to get key infos", ...), or
  // when it gave up after the fourth failed attempt ("Failed to get <part>").
  client::Future<ReadyAnswer> getReady(std::vector<VeyraDeviceApis> parts);
  bool isReady(const std::vector<VeyraDeviceApis>& parts) const;
  void profileChangedClearAllCache();

  // --- Commands, through the write queue; a restart comes after the changes committed before it
  // (their save-all included).
  client::Future<bool> reboot();
  client::Future<bool> intoBootloader();
  // Whether the application sent keyboard `id` a restart (reboot or bootloader entry) that the
  // keyboard did not refuse: its leaving is no unplug, and the keyboard comes back (under
  // another id).
  static bool restartAsked(const client::DeviceId& id);
  client::Future<std::shared_ptr<client::ByteArray>> getHallInfoUm();
  // The live lighting: how many LEDs the keyboard numbers, and the colours of LED `start` and
  // of every later one (four bytes each), read every `interval` for as long as the poller
  // lives and told on the event loop when they changed (LedStatusPoller).
  client::Future<uint8_t> getLedIndexCount();
  std::unique_ptr<LedStatusPoller> pollLedStatus(uint8_t start, std::chrono::milliseconds interval,
                                                 LedStatusPoller::Told told) const;
  bool isHispeed() const { return handle_.isHispeed(); }
  int64_t pid() const { return handle_.pid(); }
  int64_t modelCode() const { return deviceInfo.modelCode(); }
  const client::DeviceId& id() const { return handle_.id(); }
  // The keyboard's product name as its USB descriptor gives it; none when it gives none.
  std::optional<std::string> productName() const;
  // Writes queued or running.
  size_t pendingWrites() const { return writes_->pending(); }

  // Publishes this keyboard as the open one: its model code and API list go into `context`
  // (the device information is loaded first when it is not). False when it cannot be had.
  client::Future<bool> publishTo(AppContext& context);

  // --- Reads by freshness: the key-side records of the active profile (key records, analog
  // records, advanced-key bindings), as the model loaded them (reading only the parts not
  // loaded yet) or read from the keyboard now, after the writes queued before them. The
  // records are the caller's own copies: changing one changes neither the model nor the
  // keyboard; a change reaches both only through a write below.
  client::Future<ProfileRecords> profileRecords(Freshness freshness);
  // The same for the single records and the light-bar records. As loaded, a part being read
  // again (the gamepad configuration after a profile change) answers once that read ended, so
  // it never answers the profile before. From the keyboard the loaded part stays as it is, but
  // for the LED effect, which the keyboard also switches with a key: its part takes what was
  // read, as the part the lighting pages follow.
  client::Future<ReadAnswer<client::GamePadCfg>> readGamepadCfg(Freshness freshness);
  client::Future<ReadAnswer<client::OptionalBytes>> readOptions(Freshness freshness);
  client::Future<ReadAnswer<client::LedEffect>> readLedEffect(Freshness freshness);
  // By the light-bar zone's slot. A keyboard without a light bar answers an empty list, which
  // is read (no failure); the failure is for reads that failed.
  client::Future<ReadAnswers<client::AmbientLed>> readAmbientLeds(Freshness freshness);
  // The macro slots, by slot: every name the keyboard lists, with its script. As loaded, the
  // script parts (their names loaded first); from the keyboard, the names and then the
  // scripts of the named slots read now (a free slot's is a placeholder of its own size).
  // The failure names the read that gave nothing ("Failed to get script names", "Failed to
  // get script" when not even the first slot's script came); a named slot whose own script
  // cannot be read is in the answer without one, as the load skips it.
  client::Future<ReadAnswers<ScriptSlot>> readScripts(Freshness freshness);

  // --- Writes: each takes its own copy of the caller's record when it is issued, goes through
  // the write queue and answers with the keyboard's echo, or the failure's text. When the
  // keyboard took a write, the model's own part takes the echo (never what was only asked);
  // after a refusal the part stays as the keyboard holds it. An echo shorter than the record
  // written (or empty) is a refusal. No write saves: the writes of one
  // change are saved together by commit.
  client::Future<WriteAnswer<client::KeyInfo>> writeKeyInfo(int64_t index,
                                                            std::shared_ptr<client::KeyInfo> copy);
  client::Future<WriteAnswer<client::AdvancedKeyBinding>> writeAdvancedKey(
      int64_t index, std::shared_ptr<client::AdvancedKeyBinding> copy);
  client::Future<WriteAnswer<client::GamePadCfg>> writeGamepadCfg(
      std::shared_ptr<client::GamePadCfg> copy);
  client::Future<WriteAnswer<client::OptionalBytes>> writeOptions(
      std::shared_ptr<client::OptionalBytes> copy);
  // Keep::no: a request the keyboard acts on but that the model does not keep (the
  // measurement request of a calibration, the dimmed lights of a calibration run): the part
  // stays as it was.
  enum class Keep { yes, no };
  client::Future<WriteAnswer<client::AnalogKeyInfo2>> writeAnalogKeyInfo(
      int64_t index, std::shared_ptr<client::AnalogKeyInfo2> copy, Keep keep = Keep::yes);
  client::Future<WriteAnswer<client::LedEffect>> writeLedEffect(
      std::shared_ptr<client::LedEffect> copy, Keep keep = Keep::yes);
  client::Future<WriteAnswer<client::AmbientLed>> writeAmbientLed(
      int64_t index, std::shared_ptr<client::AmbientLed> copy, Keep keep = Keep::yes);
  // A script into its slot (its length checked by the caller against the slot's capacity);
  // the echo is the written copy. Not sent when the slot is not loaded.
  client::Future<WriteAnswer<client::VeyraScript>> writeScript(
      int64_t index, std::shared_ptr<client::VeyraScript> copy);
  client::Future<WriteAnswer<client::StringContent>> writeScriptName(
      int64_t index, std::shared_ptr<client::StringContent> copy);

  // The save rule: the writes of one change (issued before this, in their order) are saved
  // together: save-all once every one of them was taken, none after a refusal or an error.
  // Answers the first failure's text ("The keyboard did not save the change" when the save
  // itself failed; empty when every write was taken and saved) and the places of the writes
  // that were not taken.
  client::Future<CommitAnswer> commit(ChangeWrites writes);

  // Starts the calibration of every magnetic switch: the analog record of key 0, read after
  // the writes queued before it, goes to key index 255 with its maximum 65535 (no save-all);
  // the loaded per-key analog parts are cleared when the keyboard took it. False when no
  // record came back or the write was not taken.
  client::Future<bool> calibrateAllKeys();
  // The calibrated maximum of each key (the whole word at offset 6 of its analog record), by key
  // index, as the keyboard last gave it outside a measurement: the loaded analog parts' (which
  // never take a measurement request), and for the keys without a part those the parts held
  // when a calibration of every key emptied them. Emptied with the analog parts on a profile
  // change.
  std::map<int64_t, uint16_t> knownMaxima() const;
  // Switches the keyboard to profile `index` (no save-all): the system record (the loaded
  // part's, else the last one read afresh or echoed, else one read now) with the new
  // selection. When the keyboard took it the model follows: the profile parts are cleared and
  // the loaded system part names the profile. When it did not answer it as taken (no answer,
  // an answer after the wait, a refusal), or took it while reporting a profile of its own (its
  // profile key: which came last is not known), the keyboard may or may not be on the new
  // profile: the model reads the system record again and follows the profile it names (the
  // parts cleared and the part told when it is another one); when that read fails too, or
  // names a profile the keyboard does not have, the profile is in doubt (see profileInDoubt).
  client::Future<ProfileSwitchAnswer> switchProfile(int64_t index);
  // After a switch that was not answered as taken, the keyboard's profile could not be read
  // again: writes of a profile's records (key, analog and advanced-key records, the LED effect,
  // the gamepad configuration) are refused unsent ("The keyboard's profile is not known"). It
  // ends with the next switch the keyboard takes, a system record read afresh that names one of
  // its profiles, or a report of the keyboard that names another profile than its last one (a
  // key press repeats the last profile broadcast, which tells nothing).
  bool profileInDoubt() const { return profileDoubt_; }
  // The same, told to listeners whenever a doubt begins or ends.
  StateData<bool> profileDoubtData{false};
  static constexpr const char* kProfileUnknown = "The keyboard's profile is not known";
  // The profile the keyboard is on as the model knows it: the loaded system part's selection,
  // else the profile of the system record last read afresh, switched to or reported; none
  // while the profile is in doubt or before any was known.
  std::optional<int64_t> keyboardProfile() const;
  // How often the model followed the keyboard to another profile on a report of its own (its
  // profile key): a walk over the profiles tells by it that the keyboard left the profile it
  // switched to.
  uint64_t keyboardMoves() const { return keyboardMoves_; }
  // The profile a system record names: its selection's low four bits, when below the record's
  // profile count; none otherwise (a selection the keyboard has no profile for is no answer).
  static std::optional<int64_t> selectedProfile(const client::SystemInfo& record);

  // --- Fresh reads: what the keyboard holds now, read after the writes queued before them;
  // the loaded parts stay as they are.
  client::Future<std::vector<std::shared_ptr<client::KeyInfo>>> freshKeyInfos();
  client::Future<std::vector<std::shared_ptr<client::AnalogKeyInfo2>>> freshAnalogKeyInfos();
  client::Future<std::vector<std::shared_ptr<client::AdvancedKeyBinding>>> freshAdvancedKeys();
  client::Future<std::shared_ptr<client::GamePadCfg>> freshGamepadCfg();
  client::Future<std::shared_ptr<client::SystemInfo>> freshSystemInfo();
  client::Future<std::shared_ptr<client::DeviceInfo>> freshDeviceInfo();
  client::Future<std::shared_ptr<client::OptionalBytes>> freshOptions();
  // Analog record `index` as the keyboard holds it now (after the queued analog writes); null
  // when it cannot be read. The loaded part of the key takes it, unless it is a measurement
  // still running (its maximum 65535).
  client::Future<std::shared_ptr<client::AnalogKeyInfo2>> freshAnalogKeyInfo(int64_t index);

  // --- Live travel and status.
  // The travel of every key in steps of 50 um, one byte a key.
  client::Future<std::shared_ptr<client::ByteArray>> getHall50Um();
  // The keyboard's last status snapshot (synchronous: the library's record of its last
  // report); null when there is none.
  std::shared_ptr<client::DeviceStatus> status() const;
  // The keys the keyboard's status reports pressed now, by key index; empty when the status
  // cannot be had (a failure is no status, never an error).
  std::map<uint8_t, bool> keyStatus() const;


  // The last failure a getter of a part met ("Can't get ..."), printed on the console; loads
  // and reads answer their own failures.
  StateData<std::string> error;
  StateData<int64_t> cpuUsage{0};

  model::DeviceInfo deviceInfo;
  DeviceName deviceName;
  DeviceSystemInfo systemInfo;
  DeviceOptions deviceOptions;
  DeviceRFOptions rfOptions;
  DeviceLEDEffect ledEffect;
  DeviceGamePad gamePad;

  PartList<DeviceText> texts;
  PartList<DevicePassword> passwords;
  PartList<ScriptName> scriptNames;
  // (macro number, name) of every loaded script slot with a name, as the palettes list them.
  std::vector<std::pair<int64_t, std::string>> namedScripts() const;
  PartList<Script> scripts;
  PartList<DeviceTouchSensitivity> touchSensitivities;
  PartList<model::ColorTable> colorTables;
  PartList<DeviceKeyInfo> keyInfos;
  PartList<DeviceLedInfo> ledInfos;
  PartList<DeviceAnalogKeyInfoV2> analogKeyInfos;
  PartList<DeviceAdvancedKey> advancedKeys;
  PartList<DeviceAmbientLed> ambientLeds;

  // One status report of the keyboard (the library's status callback calls it on the event
  // loop); public for the tests of its steps.
  void onStatus(client::DeviceStatus& status);
  // The library holds the model's status callback.
  bool statusSubscribed() const { return subscribed_ && subscribed_->isReady(); }

 private:
  // The parts, the backup and the context reach the keyboard through the handle and the queue.
  friend class DeviceInfo;
  friend class DeviceName;
  friend class DeviceSystemInfo;
  friend class DeviceOptions;
  friend class DeviceRFOptions;
  friend class DeviceLEDEffect;
  friend class DeviceAmbientLed;
  friend class DeviceKeyInfo;
  friend class DeviceAdvancedKey;
  friend class DeviceAnalogKeyInfoV2;
  friend class DeviceGamePad;
  friend class Script;
  friend class ScriptName;
  friend class VeyraBak;

  explicit VeyraDevice(const client::VeyraDevice& handle);
  // Save-all, through the write queue: only commit (and the backup, which writes whole
  // profiles) saves.
  client::Future<bool> saveAll();
  // Completes once no commit is waiting for its writes or its save (restarts wait for it).
  client::Future<void> commitsSettled();
  void commitEnded();
  size_t committing_ = 0;
  std::vector<client::Promise<void>> settled_;
  const client::VeyraDevice& handle() const { return handle_; }
  DeviceWriteQueue& writes() const { return *writes_; }
  // Writes `record` (a copy the caller made when the change was issued) through the write
  // queue with `call(handle, record)`, one of the handle's write operations.
  // `started`, when given, is set as the call goes out.
  template <class R, class Call>
  client::Future<std::shared_ptr<R>> write(uint8_t command, std::shared_ptr<R> record,
                                           Call call, WriteStart started = nullptr) {
    const auto handle = handle_;
    return writes_->run<std::shared_ptr<R>>(
        command, [handle, record = std::move(record), call = std::move(call), started] {
          if (started) *started = std::chrono::steady_clock::now();
          return call(handle, *record);
        });
  }
  // As write, answered: `what` names the record in the failure's text. No record (or a
  // record the caller found out of range: `sendable` false) is answered at once, unsent. An
  // echo cut short of the record sent is a refusal, so no part ever takes it.
  template <class R, class Call>
  client::Future<WriteAnswer<R>> answered(uint8_t command, std::shared_ptr<R> record,
                                          std::string what, Call call, bool sendable = true) {
    if (!record || !sendable) {
      return client::Future<WriteAnswer<R>>::ready(WriteAnswer<R>::notSent("Failed to write " + what));
    }
    if (profileDoubt_ && isProfileCommand(command)) {
      return client::Future<WriteAnswer<R>>::ready(
          WriteAnswer<R>::notSent(std::string(kProfileUnknown) + ": " + what + " was not written"));
    }
    // The write's own copy, taken now: what the caller does with its record afterwards does not
    // reach the keyboard.
    auto copy = record->deepClone();
    const size_t sent = recordReach(*copy);
    auto started = std::make_shared<std::optional<std::chrono::steady_clock::time_point>>();
    auto written = write(command, std::move(copy), std::move(call), started);
    return answerOf(std::move(written), std::move(what), sent, std::move(started));
  }
  // The loaded part of each record takes the keyboard's echo.
  void adopt(int64_t index, const std::shared_ptr<client::KeyInfo>& echoed);
  void adopt(int64_t index, const std::shared_ptr<client::AdvancedKeyBinding>& echoed);
  void adopt(int64_t index, const std::shared_ptr<client::AnalogKeyInfo2>& echoed);
  void adopt(int64_t index, const std::shared_ptr<client::AmbientLed>& echoed);
  void adopt(int64_t index, const std::shared_ptr<client::VeyraScript>& echoed);
  void adopt(int64_t index, const std::shared_ptr<client::StringContent>& echoed);
  // Completes when no queued write changes `command`: reads of it wait for this first.
  client::Future<void> beforeReading(uint8_t command) const { return writes_->drained(command); }

  // The records of `command` belong to a profile.
  static bool isProfileCommand(uint8_t command);
  // The keyboard is on `profile` (its system record read again, its report): when it is another
  // one than the model knows, the profile parts are cleared and the loaded part names it; the
  // doubt ends. True when the model was on another profile (or on none known).
  bool followProfile(int64_t profile);
  // Step 2 of a status report: the raw profile it carries.
  void onProfileReport(int64_t raw);
  // How many profiles the keyboard has, as the loaded part or the last system record read says.
  std::optional<int64_t> profileCount() const;
  bool profileDoubt_ = false;
  // The profile of the last system record read afresh or of the last switch taken, for a model
  // whose system part is not loaded.
  std::optional<int64_t> knownProfile_;
  // The profile count of the last system record read afresh or echoed.
  std::optional<int64_t> knownRange_;
  void keepRange(const client::SystemInfo& record);
  uint64_t keyboardMoves_ = 0;
  // The raw profile of the last status report (at first, of the library's status record when the
  // model subscribed): only a report that names another one is news. Every report carries the
  // profile of the keyboard's last profile broadcast, however long ago and whatever the profile
  // switches made since through the system record.
  std::optional<int64_t> lastProfileReport_;

  const client::VeyraDevice handle_;
  // The system record a profile switch starts from while the system part is not loaded: the
  // last one read afresh or echoed by a switch.
  std::shared_ptr<const client::SystemInfo> switchBase_;
  void subscribeStatus();
  // One load of `api` that every getReady meanwhile joins; `again`: read afresh even when a load
  // runs or the part is loaded (the gamepad part after a profile change).
  client::Future<void> loadOnce(VeyraDeviceApis api, bool again = false);
  client::Future<void> loadPart(VeyraDeviceApis api, bool again);
  client::Future<void> loadScripts();
  // The scripts of the slots that `names` lists (by slot), read from the keyboard now.
  client::Future<ReadAnswers<ScriptSlot>> readSlots(std::vector<std::shared_ptr<const client::StringContent>> names);
  // Read the LED effect and the gamepad part again (the profile changed): one read at a time,
  // and one more after it when more were asked for meanwhile.
  void reloadLedEffect();
  void reloadGamepad();
  // The reads of the gamepad part; `load` is what a load asked for meanwhile waits for.
  client::Future<void> rereadGamepad(std::shared_ptr<SharedLoad> load);
  struct Reread {
    bool running = false;
    bool again = false;
    // Whether a read is to start now (none runs); else the one running is followed by another.
    bool ask();
  };
  // `read` run until no more were asked of `state` while it ran; ends with the last one's failure.
  client::Future<void> reread(Reread& state, std::function<client::Future<void>()> read);
  Reread ledReread_;
  Reread gamepadReread_;
  template <class E, class Read, class Make>
  client::Future<void> loadList(PartList<E>& list, uint8_t command, const char* failed,
                                Read read, Make make);

  // A load that failed is printed on the console; the answer of getReady names it.
  static void loadFailed(const std::string& text);

  // Failed loads that one getReady absorbs.
  int64_t retryLimit_ = 3;
  std::map<VeyraDeviceApis, std::shared_ptr<SharedLoad>> pendingLoads_;
  int64_t lastHallKeyReload_ = 0;
  int64_t lastLed_ = 0;
  std::shared_ptr<DeviceWriteQueue> writes_;
  // The key records of the places without a key, by their place in the keyboard's list: loaded
  // and cleared with keyInfos, which has no part for them.
  std::map<int64_t, std::shared_ptr<client::KeyInfo>> noKeyRecords_;
  // The maxima the analog parts held when calibrateAllKeys emptied them (see knownMaxima).
  std::map<int64_t, uint16_t> maximaBeforeCalibration_;
  Subscription<std::string> print_errors_;
  std::optional<client::Future<void>> subscribed_;
  bool status_seen_ = false;
  mutable bool status_failing_ = false;
};

}  // namespace quillon::model
