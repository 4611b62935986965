// The backup file of a profile: the key infos, analog key settings, advanced keys and LED
// effect of the keyboard's active profile.
//
// Layout (little-endian): a 64-byte header area holding "Veyra Device Backup File 1.0" and
// zero bytes, one byte with the low 8 bits of the USB product id, then segments back to back:
// command (0x10 key info, 0x1C analog key info, 0x1D advanced key, 0x26 LED effect), index
// (low 8 bits), 32-bit data length n, n data bytes.
//
// Restoring checks the whole file against the keyboard first: the product byte, then that the
// file holds every record of the keyboard's profile, one per index in order, each as long as
// the keyboard's own (a file of another model, one cut short or the header alone does not
// fit), and that it is a configuration the keyboard can take as its own: a key record holds a
// key wherever the keyboard has one. A file that does not fit is refused with the reason and
// nothing is written, as is any file when the keyboard's own records cannot be read: a read that
// gives none, stops part way (fewer key records than analog key records, or the other way) or
// comes back cut (shorter than its record) names that read. A place where the keyboard has no
// key keeps the keyboard's own record: no key record is written there, and the result counts
// the places where the file held a key (a backup of a board without that gap). An analog
// record never goes out as a measurement request (maximum 65535): it keeps the keyboard's own
// maximum. The writes go through the keyboard's write queue, each awaited in turn; a record
// counts as written only when the keyboard echoed it whole; a restore whose writes all
// succeeded ends with save-all.
//
// A backup holds the records at their own length (bytes a reply holds past its record are not
// the record), and the keys' measured maxima: a key being measured when the backup is made (its
// record answers the request) gets the maximum the device model knows of it, and without one
// no backup is made.
//
// A file as the user picks it may hold millions of tiny records: its parse, its check and the
// release of its records run off the event loop; only the records to write come back to it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bridge/core_lib.h"

namespace quillon::model {

class VeyraDevice;

inline constexpr const char* kBackupHeader = "Veyra Device Backup File 1.0";
inline constexpr size_t kBackupHeaderSize = 64;

class VeyraBakSegment {
 public:
  VeyraBakSegment(uint8_t command, const std::vector<uint8_t>& data, uint8_t index);
  // The segment at the start of `bytes` (later bytes belong to the next one), or none.
  static std::optional<VeyraBakSegment> fromBytes(const uint8_t* bytes, size_t size);

  uint8_t command() const { return bytes[0]; }
  uint8_t index() const { return bytes[1]; }
  std::vector<uint8_t> data() const { return std::vector<uint8_t>(bytes.begin() + 6, bytes.end()); }

  // The segment exactly as in the file: header and data.
  std::vector<uint8_t> bytes;

 private:
  VeyraBakSegment() = default;
};

// Why a restore wrote nothing: the file does not fit the keyboard; its key records hold no key
// where the keyboard has one; or the keyboard's own records could not be read (or a key is
// being measured), so the file could not be checked.
enum class RestoreRefusal { notFitting, noKey, keyboardUnread };

// What was wrong with a restore, with its numbers: the outcome the window tells the user of, in
// the user's language (the device model holds no texts; describe() gives the console's words).
struct RestoreReason {
  enum class Kind : uint8_t {
    none,
    noRecords,             // the file holds no record a backup restores
    otherProduct,          // the file's product byte is another model's
    deviceInfoUnread,      // the keyboard's device information or API list cannot be read
    listUnread,            // command: the keyboard gave none of its records
    listCutShort,          // command, record (the first cut), bytes (its length)
    listStopped,           // command, count (records read), expected (the keyboard's keys)
    commandNotOnKeyboard,  // command: the keyboard has no records of it
    otherModelKeyCount,    // count (the file's key records), expected (the keyboard's)
    incomplete,            // command, count (the file's records), expected (the keyboard's)
    recordOutOfOrder,      // command, record
    otherModelRecordLength,  // command (key records), record, bytes (the file's), expected (the keyboard's)
    recordLength,          // command, record, bytes (the file's), expected (the keyboard's)
    noKey,                 // record: a key record without a key where the keyboard has one
    keyMeasured,           // record: the key being measured
    notWritten,            // count (records not taken), expected (records to write)
    notSaved,              // the keyboard did not save the restored profile
  };
  Kind kind = Kind::none;
  uint8_t command = 0;
  size_t record = 0;
  size_t count = 0;
  size_t bytes = 0;
  size_t expected = 0;
  bool operator==(const RestoreReason&) const = default;
};
// The reason in the console's words ("the backup is incomplete: it holds 10 of the keyboard's
// 87 records of command 0x1C"); empty for none.
std::string describe(const RestoreReason& reason);

struct RestoreResult {
  bool refused = false;  // nothing was written
  RestoreRefusal refusal = RestoreRefusal::notFitting;  // why, when refused
  RestoreReason reason;  // why it was refused, or what went wrong
  std::string message;   // the reason as the console prints it
  size_t written = 0;    // records the keyboard took
  size_t failed = 0;     // records the keyboard did not take
  size_t skipped = 0;    // segments of commands a backup does not restore
  size_t kept = 0;       // places without a key whose record was kept, where the file held a key
  bool saved = false;    // the restore ended with a successful save-all
};

// What the keyboard's own profile asks of a backup, from its records as read: each record's
// length by command and index; where its key records have a key; each analog record's
// maximum (the 16-bit word at its offset 6); and the commands whose records could not be read,
// with why (listUnread, listCutShort, listStopped).
struct KeyboardProfile {
  std::map<uint8_t, std::vector<size_t>> lengths;
  std::vector<bool> keyPlaces;
  std::vector<uint16_t> analogMaxima;
  std::map<uint8_t, RestoreReason> unread;
};

// A backup checked against a keyboard's profile: why it does not fit (empty: it fits), else the
// records to write in file order (an analog record that asks for a measurement with the
// keyboard's own maximum instead; no key record where the keyboard has no key), how many
// segments are skipped and how many places without a key kept their record although the file
// held a key there.
struct CheckedBackup {
  RestoreRefusal refusal = RestoreRefusal::notFitting;
  RestoreReason reason;
  std::string why;  // the reason in the console's words
  std::vector<VeyraBakSegment> writes;
  size_t skipped = 0;
  size_t kept = 0;
};
CheckedBackup checkBackup(const std::vector<VeyraBakSegment>& segments, const KeyboardProfile& profile);

// A backup collected from a keyboard, or none; with none, the key being measured when that is
// why (its maximum read 65535 and the model did not know the one it measured before).
struct BackupCollected;

class VeyraBak {
 public:
  // Collects a backup of the commands asked for (0x10, 0x1C, 0x1D, 0x26; others collect
  // nothing) that the keyboard lists in its API list; none when the device information or
  // its API list cannot be read, or the LED effect is asked for and cannot be read.
  static client::Future<std::optional<VeyraBak>> fromDevice(client::VeyraDevice handle,
                                                            std::vector<uint8_t> commands);
  // The same from the keyboard of `model`, whose known maxima stand in for the keys being
  // measured.
  static client::Future<std::optional<VeyraBak>> fromDevice(const VeyraDevice& model,
                                                            std::vector<uint8_t> commands);
  // The same, with `maxima` (by key index) for the keys being measured.
  static client::Future<std::optional<VeyraBak>> fromDevice(client::VeyraDevice handle,
                                                            std::vector<uint8_t> commands,
                                                            std::map<int64_t, uint16_t> maxima);
  // The same as fromDevice, answering the key being measured when that is why there is none.
  static client::Future<BackupCollected> collect(const VeyraDevice& model, std::vector<uint8_t> commands);
  static client::Future<BackupCollected> collect(client::VeyraDevice handle, std::vector<uint8_t> commands,
                                                 std::map<int64_t, uint16_t> maxima);
  // Parses a file; none when the bytes are not a backup.
  static std::optional<VeyraBak> fromBytes(const std::vector<uint8_t>& bytes);
  // The same off the event loop, for files as the user picks them (of any size), shared
  // instead of copied on its way to restore(); null when the bytes are not a backup. The bytes
  // are released off the event loop too.
  static client::Future<std::shared_ptr<const VeyraBak>> parseShared(std::vector<uint8_t> bytes);
  // Restores `file` onto the keyboard of `model`; the file's records are checked and released
  // off the event loop.
  static client::Future<RestoreResult> restore(const VeyraDevice& model,
                                               std::shared_ptr<const VeyraBak> file);

  std::vector<uint8_t> bytes() const;
  client::Future<RestoreResult> writeToRawDevice(client::VeyraDevice handle) const&;
  client::Future<RestoreResult> writeToRawDevice(client::VeyraDevice handle) &&;
  // Restores onto the keyboard of `model`, through its write queue.
  client::Future<RestoreResult> writeTo(const VeyraDevice& model) &&;

  std::string header = kBackupHeader;
  int64_t pid = 0;
  std::vector<VeyraBakSegment> segments;

 private:
  // Works on its own share of the file, so the backup object need not outlive the restore.
  static client::Future<RestoreResult> restore(client::VeyraDevice handle,
                                               std::shared_ptr<const VeyraBak> file);
};

struct BackupCollected {
  std::optional<VeyraBak> backup;
  std::optional<int64_t> measuredKey;
};

// The platform's save dialog: the path the user picked, or none when cancelled.
class SaveDialog {
 public:
  virtual ~SaveDialog() = default;
  virtual client::Future<std::optional<std::string>> pickSavePath(
      const std::string& title, const std::string& suggestedName) = 0;
};

// What became of a file to save: written, no path picked, or not written (failure says why).
struct FileSaved {
  enum class Kind { saved, cancelled, failed };
  Kind kind = Kind::cancelled;
  std::string failure;
  explicit operator bool() const { return kind == Kind::saved; }
};

struct FileSave {
  // Asks for a path (title "Save File:") and writes the bytes there, replacing the file.
  static client::Future<FileSaved> save(SaveDialog& dialog, std::string suggestedName,
                                        std::vector<uint8_t> bytes);
};

}  // namespace quillon::model
