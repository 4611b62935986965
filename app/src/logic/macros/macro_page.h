// The macro page of both frames, without its widgets: loading the keyboard's
// macros from the device model's script parts, the macro list and its
// selection, and every change that reaches the keyboard (add, rename, delete
// with its sweep over the keys, save, import, export).
//
// Every change writes copies of the records it changes through the device
// model's verbs and commits them as one: save-all once every write was taken,
// none after a refusal. Add and rename write the slot's name; delete clears the
// macro from the keys of every profile the keyboard has, then writes the empty
// name (keys first, the name last: the slot is free only once no key points to
// it); save writes the script; import
// writes the script, then the name once the script was taken (a slot never gets
// the name of a script it does not hold). A change the keyboard refused undoes what the
// page changed in memory where the keyboard did not take it, and its failure's
// text is the page's failure (PageLogic::failure); a change that was taken and
// saved clears it.
//
// The frames differ only as PageOptions say.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bridge/core_lib.h"
#include "device/app_context.h"
#include "device/device.h"
#include "device/state_data.h"
#include "logic/l10n/texts_table.h"
#include "logic/macros/editor_rules.h"
#include "logic/macros/macro_work.h"
#include "logic/pages/page_logic.h"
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
  // The page shows only a progress indicator until the slot names are loaded (else it
  // shows its panels at once and the list fills in).
  bool progressWhileLoading = false;

  static PageOptions sixty() { return {"M", false, false, true, false}; }
  static PageOptions tkl() { return {"Macro ", true, true, false, true}; }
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
inline constexpr const char* kFailedKeyRead = "Failed to get key infos";
inline constexpr const char* kFailedRead = "Failed to get script";
inline constexpr const char* kEmptyName = "A macro needs a name: the old name stays.";

// The script slots are the keyboard's, not a profile's: the page loads when it
// opens and does not follow the active profile (unsaved edits stay).
class MacroPageLogic : public pages::PageLogic {
 public:
  using Print = std::function<void(const std::string&)>;
  // The page's texts in the language shown (the built-in English ones until given).
  using Texts = std::function<std::string(l10n::TextKey)>;

  // `work`: where the page's macros and selection live, so that a later page of the same
  // keyboard finds them (MacroWork); none: the page's own, gone with it.
  static std::shared_ptr<MacroPageLogic> create(std::shared_ptr<model::VeyraDevice> model, PageOptions options,
                                                Print print = {},
                                                model::Freshness freshness = model::Freshness::asLoaded,
                                                std::shared_ptr<MacroWork> work = {});

  void setContext(model::AppContext* context) { _context = context; }
  void setDialogs(std::shared_ptr<MacroFileDialogs> dialogs) { _dialogs = std::move(dialogs); }
  void setTexts(Texts texts) { _texts = std::move(texts); }

  // load() reads the model's slot names and scripts; a failure to read them is
  // the page's failure. loaded() after the first pass.
  bool loaded() const { return _loaded; }

  const PageOptions& options() const { return _options; }
  const std::vector<MacroRef>& macros() const { return _macros; }
  const MacroRef& selected() const { return _selected; }
  void select(const MacroRef& macro);
  // While the selection is held (a recording of the selected macro runs), select() changes
  // nothing, a macro added or imported joins the list unselected and no macro is deleted (the
  // recording would go on into a macro that is gone).
  void holdSelection(bool held) { _selectionHeld = held; }
  const script::MacroSlots& slots() const { return _slots; }
  // Changes started and not yet ended.
  int busy() const { return _busy; }

  bool canAdd() const { return _loaded && !_slots.freeSlots().empty(); }
  // A macro is selected, no delete is under way (one delete at a time) and no recording holds
  // the selection.
  bool canDelete() const { return _loaded && _selected != nullptr && !_deleting && !_selectionHeld; }
  bool canImport() const;
  bool canExport() const;
  // Whether the macro's steps or repeat behaviour differ from the script last read from or
  // written to its slot (for a macro never saved: from the empty macro it was added as), so
  // that deleting it would lose them.
  bool unsavedSteps(const MacroRef& macro) const;

  // The changes; each answers whether it reached the keyboard and was saved. A name the
  // slot's name record cannot hold whole is refused by rename (the old name stays) and cut
  // to what the record holds by import (refused when the record holds no character of it),
  // before anything is written; a macro file whose script does not decode to whole steps is
  // refused. A delete asked for while another runs is ignored. A delete holds the open
  // keyboard's profile (AppContext::profileHolds) while it visits the profiles and ends on the
  // profile it started on; one that cannot finish keeps the macro listed and named, and its
  // failure names the profile whose keys it could not clear.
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

 protected:
  client::Future<void> loadPass() override;

 private:
  MacroPageLogic(std::shared_ptr<model::VeyraDevice> model, PageOptions options, Print print,
                 model::Freshness freshness, std::shared_ptr<MacroWork> work);
  // The slot as the last load read it; null when the keyboard listed no such slot.
  const model::ScriptSlot* slotRead(int64_t slot) const;
  // Issues the write of the slot's name as `name`, on a copy of the slot's name
  // record as the load read it (the text is all that a name write changes).
  client::Future<model::WriteOutcome> writeName(int64_t slot, const std::string& name);
  // Issues the write of a script record made from `bytes` alone (no byte of an
  // older script follows it).
  client::Future<model::WriteOutcome> writeScript(int64_t slot, const std::vector<uint8_t>& bytes);
  // A change ends: its failure (empty: none) is shown and the page redraws;
  // answers whether it was taken and saved.
  bool ended(const std::string& failure);
  // Shows `text` as the page's failure (empty: none) and prints it.
  void report(const std::string& text);
  void print(const std::string& line) const;
  std::string text(l10n::TextKey key) const;
  // The longest leading part of `name` (whole characters) that the slot's name record holds;
  // `name` itself when it fits or the slot has no record.
  std::string fittedName(int64_t slot, const std::string& name) const;
  // The palette's list of macros is made again from the slot names by the next
  // page.
  void macrosChanged();
  void undoAdd(const MacroRef& macro);
  // How many key records the keyboard holds at least: as many as the model's key parts know of.
  client::Future<int64_t> knownKeyCount();
  // The key records of the keyboard's active profile as it holds them now, every one of them:
  // none (and the failure's text in `failure`) when the read fails or stops before the
  // `expected`th record.
  client::Future<std::optional<std::vector<std::shared_ptr<client::KeyInfo>>>> readEveryKey(
      int64_t expected, std::shared_ptr<std::string> failure);
  // Why a profile's keys were not all cleared: the failure's text, and whether the keyboard left
  // the profile meanwhile (its own profile key).
  struct ClearStop {
    std::string failure;
    bool moved = false;
  };
  // The active profile's keys cleared of the macro of `slot` (read whole before the first
  // write: a read that fails or stops short writes nothing), each write answered before the
  // next: the answers, none saved. None (and why in `stop`) when the read failed, a write was
  // not taken, or the keyboard went to another profile after the read (checked before each
  // write and after the last one: the records read, or the writes, may be another profile's).
  client::Future<std::optional<std::vector<model::WriteOutcome>>> clearKeys(int64_t slot, int64_t expected,
                                                                            std::shared_ptr<ClearStop> stop);
  // The keys of every profile of the keyboard (its system record's range) cleared of the
  // macro of `slot`: each other profile visited in turn through the model's profile switch and
  // its cleared keys saved there, then back on the user's profile (also after a failure), whose
  // keys are cleared last and answered unsaved (the name's change saves them). A profile the
  // keyboard left during its visit is visited again once. None when a profile's keys could not
  // all be cleared or the keyboard did not go back; `failure` then names that profile. None
  // too when the system record's count of profiles leaves out the profile the keyboard is on
  // (or is 0): the profiles are not known.
  client::Future<std::optional<std::vector<model::WriteOutcome>>> clearEveryProfile(
      int64_t slot, std::shared_ptr<std::string> failure);
  // "Profile 3" for profile 2, in the language shown.
  std::string profileName(int64_t profile) const;

  PageOptions _options;
  Print _print;
  Texts _texts;
  model::AppContext* _context = nullptr;
  std::shared_ptr<MacroFileDialogs> _dialogs;
  bool _loaded = false;
  bool _exporting = false;
  bool _deleting = false;
  bool _selectionHeld = false;
  int _busy = 0;

  // The macros, the selection and what is known of the slots live in the work: the page's
  // view may be made anew.
  std::shared_ptr<MacroWork> _work;
  script::MacroSlots& _slots;
  // The slots as the last load read them, by slot: the page's own copies.
  std::map<int64_t, std::shared_ptr<model::ScriptSlot>> _slotsRead;
  std::vector<MacroRef>& _macros;
  MacroRef& _selected;
};

}  // namespace quillon::macros
