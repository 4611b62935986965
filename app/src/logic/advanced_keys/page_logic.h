// The advanced-key page of both frames, without its widgets: its serialised loading, the
// bindings in use and the free slots, the panel states (list, entry of a new binding, editor)
// and every write to the keyboard.
//
// The two frames differ only in how fresh a load's records are (the frame's model::Freshness):
// the TKL page reads the device model's parts as loaded (shared with the other pages); the 60%
// page reads the keyboard afresh at every load. A change is the model's write verbs, issued in
// order on copies of the page's records, then one commit: creating writes the pair key's
// record (quick tap), the key's record and the binding; an update writes the binding; a
// removal writes each key's record. The commit saves them together only when the keyboard took
// every one; otherwise, or when the save fails, the failure's own text (the model's answer)
// reaches the page (onFailure) and the page reads again what it shows.
//
// Lifetime: the page's view owns the object through a shared pointer and calls dispose()
// when it goes; running loads stop at their next check and writes in flight run to their end.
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
#include "logic/advanced_keys/bindings.h"
#include "logic/pages/page_logic.h"

namespace quillon::advanced_keys {

// The failure texts the page shows where the keyboard gave none of its own.
inline constexpr const char* kFailedKeyWrite = "Failed to set key info";
inline constexpr const char* kFailedBindingWrite = "Failed to set advanced key";

enum class Panel : uint8_t { none, list, entry, editor };

// The menu's kinds by their button: 0 DKS, 1 MT, 2 QT, 3 TK, 4 US.
std::optional<Kind> kindOfMenuMode(int mode);
int menuModeOf(Kind kind);
// The keys a kind's entry picks: 2 for a quick tap, 1 otherwise.
int pickLimit(Kind kind);

// The fixed-length key slots of an entry: each picked key keeps its slot; a key that is no
// longer picked frees its slot; newly picked keys fill the first empty slots in pick order.
std::vector<std::optional<int64_t>> fillSlots(std::vector<std::optional<int64_t>> keySlots,
                                              const std::vector<int64_t>& picked);

class AdvancedKeyPageLogic : public pages::PageLogic {
 public:
  static std::shared_ptr<AdvancedKeyPageLogic> create(std::shared_ptr<model::VeyraDevice> model,
                                                      model::Freshness reads, Print print = {});
  ~AdvancedKeyPageLogic() override;

  // The captions of these keys are to be refreshed.
  std::function<void(const std::vector<int64_t>&)> onKeysChanged;

  // The application's macro names are read into `context` when it holds none; with `publish`
  // the page publishes its keyboard into it when it starts (start).
  void setContext(model::AppContext* context, bool publish) {
    context_ = context;
    publishTo(publish ? context : nullptr);
  }

  // A load after the running one (which stops at its next check); nobody waits for it.
  void requestReload();
  uint64_t loadsEnded() const { return static_cast<uint64_t>(passes()->finished); }

  // What the page shows.
  const KeyInfos& keyInfos() const { return keyInfos_; }
  const AnalogInfos& analogInfos() const { return analog_; }
  const FreeBindings& freeBindings() const { return free_; }
  const Bindings& bindings() const { return bindings_; }
  bool loaded() const { return loadedOnce_; }
  int64_t layer() const { return layer_; }
  int menuMode() const { return menuMode_; }
  Panel panel() const { return panel_; }
  const InfoRef& editing() const { return editing_; }
  const std::vector<std::optional<int64_t>>& keySlots() const { return slots_; }
  // The number of keys the keyboard may pick now (0 outside an entry).
  int selectionLimit() const { return selectionLimit_; }
  RestoreSource restoreSource() const;

  // Navigation.
  void goMainMenu();
  // Opens the entry of a menu kind over the first free slot; false (with "no empty adv key
  // binding") when there is none or the mode is no kind.
  bool chooseKind(int mode);
  // The keyboard's picked keys changed (entry only).
  void setPicked(const std::vector<int64_t>& picked);
  bool nextEnabled() const;
  // Next: the new binding is made, written in the background, and its editor opens. Null
  // when the slots do not suffice.
  InfoRef next();
  void cancelEntry() { goMainMenu(); }
  // Opens a binding's editor; from the list the page first shows the binding's layer.
  void openEditor(const InfoRef& info, bool showItsLayer);
  // The binding on a key on the layer shown (a quick tap by either key), or null.
  InfoRef bindingOnKey(int64_t keyIndex) const;
  // A tapped key opens its binding's editor from any state; true when one opened.
  bool tapKey(int64_t keyIndex);
  // Shows another layer (only from the list).
  bool setLayer(int64_t layer);
  // The editor's Done and Delete: the write starts, the list is shown again.
  client::Future<bool> done();
  client::Future<bool> remove();
  // A tile's delete button.
  client::Future<bool> removeFromList(const InfoRef& info);

  // The write sequences (the in-memory model changes before the first write).
  client::Future<bool> create(InfoRef info);
  client::Future<bool> update(InfoRef info);
  client::Future<bool> removeBinding(InfoRef info);

 private:
  AdvancedKeyPageLogic(std::shared_ptr<model::VeyraDevice> model, model::Freshness reads,
                       Print print);
  client::Future<void> loadPass() override;
  void disposed_() override { onKeysChanged = nullptr; }
  client::Future<bool> readAll();
  // The keyboard's macro names for the palettes' macro keys, when no page has read them yet.
  client::Future<void> readMacroNames();
  // The write of a key record or a binding: a copy of the page's record, through the model.
  client::Future<model::WriteOutcome> writeKey(int64_t keyIndex);
  client::Future<model::WriteOutcome> writeBinding(InfoRef info);
  // Commits the writes of a change: saved when the keyboard took every one; otherwise, or when
  // the save fails, the failure's text is shown and the page reads again what the keyboard
  // holds. Answers whether the change is kept.
  client::Future<bool> commit(model::ChangeWrites writes);
  void report(const std::string& text);
  void keysChanged(const std::vector<int64_t>& keys);
  void enterList();

  Print print_;
  model::AppContext* context_ = nullptr;

  KeyInfos keyInfos_;
  AnalogInfos analog_;
  FreeBindings free_;
  Bindings bindings_;
  bool loadedOnce_ = false;
  int64_t layer_ = 0;
  int menuMode_ = -1;
  Panel panel_ = Panel::none;
  InfoRef editing_;
  std::optional<Kind> entryKind_;
  std::optional<FreeBindings::Entry> entrySlot_;
  std::vector<std::optional<int64_t>> slots_;
  int selectionLimit_ = 0;
};

}  // namespace quillon::advanced_keys
