// The macro page of both frames, without its widgets: loading the keyboard's
// macros from the device model's script parts, the macro list and its
// selection, and every change that reaches the keyboard (add, rename, delete
// with its sweep over the keys, save, import, export).
//
// Every change ends with save-all once its writes were taken, each write
// awaited before the next through the device model's write queue: add and
// rename write the slot's name; delete writes the name, then each key record
// that pointed to the macro; save writes the script; import writes the name and
// the script. A write that fails stops the change before save-all, undoes what
// the page changed in memory where nothing reached the keyboard, and shows the
// failure's text in `errorText`.
//
// The frames differ only as PageOptions say.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bridge/core_lib.h"
#include "device/app_context.h"
#include "device/device.h"
#include "device/state_data.h"
#include "logic/macros/editor_rules.h"
#include "logic/script/macro_slots.h"

namespace quillon::macros {

struct PageOptions {
  // A new macro's name: this followed by its slot number.
  std::string namePrefix = "Macro ";
  // A macro added and never saved exports the script it had when added (else
  // its export does nothing).
  bool exportUnsaved = true;
  // Import is offered while no macro is selected (else only with one).
  bool importWithoutMacro = true;
  // Steps may be inserted while a recording runs.
  bool insertWhileRecording = false;

  static PageOptions sixty() { return {"M", false, false, true}; }
  static PageOptions tkl() { return {"Macro ", true, true, false}; }
};

// The system's file dialogs, as the page asks for them (the tests give a fake).
class MacroFileDialogs {
 public:
  virtual ~MacroFileDialogs() = default;
  // The ".macro" file to import; none when the user cancelled.
  virtual client::Future<std::optional<std::string>> chooseImport() = 0;
  // Where to export, offered with the suggested file name; none when cancelled.
  virtual client::Future<std::optional<std::string>> chooseExport(std::string suggestedName) = 0;
};

// The failure texts the page shows (besides the model's own answers).
inline constexpr const char* kFailedNameWrite = "Failed to set script name";
inline constexpr const char* kFailedScriptWrite = "Failed to set script";
inline constexpr const char* kFailedKeyWrite = "Failed to set key info";
inline constexpr const char* kFailedSave = "Failed to save all";
inline constexpr const char* kFailedRead = "Failed to get script";
inline constexpr const char* kEmptyName = "A macro needs a name: the old name stays.";

class MacroPage : public std::enable_shared_from_this<MacroPage> {
 public:
  using Print = std::function<void(const std::string&)>;
  struct Hooks {
    std::function<void()> changed;  // the view rebuilds
  };

  static std::shared_ptr<MacroPage> create(std::shared_ptr<model::VeyraDevice> model, PageOptions options,
                                           Print print = {});
  MacroPage(const MacroPage&) = delete;
  MacroPage& operator=(const MacroPage&) = delete;

  void setHooks(Hooks hooks) { _hooks = std::move(hooks); }
  void setContext(model::AppContext* context) { _context = context; }
  void setDialogs(std::shared_ptr<MacroFileDialogs> dialogs) { _dialogs = std::move(dialogs); }
  // The view is gone: nothing is reported any more; writes in flight run to
  // their end.
  void dispose() { _gone = true; }

  // Reads the model's key records, slot names and scripts; false (with the
  // failure shown) when they could not be read.
  client::Future<bool> load();
  bool loaded() const { return _loaded; }

  const PageOptions& options() const { return _options; }
  const std::vector<MacroRef>& macros() const { return _macros; }
  const MacroRef& selected() const { return _selected; }
  void select(const MacroRef& macro);
  const script::MacroSlots& slots() const { return _slots; }
  model::StateData<std::string> errorText{std::string()};
  std::string error() const { return errorText.value().value_or(std::string()); }
  // Changes started and not yet ended.
  int busy() const { return _busy; }

  bool canAdd() const { return _loaded && !_slots.freeSlots().empty(); }
  bool canImport() const;
  bool canExport() const;

  // The changes; each answers whether it reached the keyboard and was saved.
  client::Future<bool> add();
  client::Future<bool> rename(MacroRef macro, std::string name);
  client::Future<bool> remove(MacroRef macro);
  client::Future<bool> save(MacroRef macro);
  client::Future<bool> importFile();
  client::Future<bool> exportSelected();

  // The key indices whose records point to the macro of `slot` on any layer,
  // after those assignments were cleared (key mode 0, value 0, 0, 0, 0) in the
  // records.
  static std::vector<int64_t> clearMacroKeys(const std::vector<std::shared_ptr<client::KeyInfo>>& keys,
                                             int64_t slot);
  // The file of a macro: the name area and the script.
  static std::vector<uint8_t> fileOf(const std::string& name, const std::vector<uint8_t>& script);

 private:
  MacroPage(std::shared_ptr<model::VeyraDevice> model, PageOptions options, Print print);
  std::shared_ptr<model::ScriptName> namePart(int64_t slot) const;
  std::shared_ptr<model::Script> scriptPart(int64_t slot) const;
  // Writes the slot's name record as it is now; the failure's text, empty when
  // taken.
  client::Future<std::string> writeName(int64_t slot);
  // Writes new script bytes into the slot; the part keeps its old record when
  // refused.
  client::Future<std::string> writeScript(int64_t slot, std::vector<uint8_t> bytes);
  client::Future<std::string> writeKey(int64_t index);
  // Save-all after writes that were all taken (`failure` empty); answers
  // whether saved.
  client::Future<bool> saveAfter(std::string failure);
  void setName(int64_t slot, const std::string& name);
  void failed(const std::string& text);
  void changed();
  void print(const std::string& line) const;
  // The palette's list of macros is made again from the slot names by the next
  // page.
  void macrosChanged();
  void undoAdd(const MacroRef& macro);

  std::shared_ptr<model::VeyraDevice> _model;
  PageOptions _options;
  Print _print;
  Hooks _hooks;
  model::AppContext* _context = nullptr;
  std::shared_ptr<MacroFileDialogs> _dialogs;
  bool _gone = false;
  bool _loaded = false;
  bool _exporting = false;
  int _busy = 0;

  script::MacroSlots _slots;
  std::vector<MacroRef> _macros;
  MacroRef _selected;
};

}  // namespace quillon::macros
