// The advanced-key page of both frames, without its widgets: its serialised loading, the
// bindings in use and the free slots, the panel states (list, entry of a new binding, editor)
// and every write to the keyboard.
//
// The two frames differ only as PageOptions say: the TKL page reads the device model's parts
// (loaded once, shared with the other pages); the 60% page reads the keyboard afresh through
// the model at every load. Writes are the model's verbs in both, one at a time and each
// awaited: creating writes the pair key's record (quick tap), the key's record and the
// binding, then save-all; an update writes the binding, then save-all; a removal writes each
// key's record, then save-all. A write that fails (no echoed record, an error, save-all
// answering false) stops the sequence before save-all, puts the failure's own text (the
// model's answer; the texts below where none came) in `errorText` and makes the page read
// again what it shows.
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

namespace quillon::advanced_keys {

struct PageOptions {
  // Read the device model's parts (TKL) rather than the keyboard itself at every load (60%).
  bool readModelParts = true;

  static PageOptions tkl() { return {true}; }
  static PageOptions sixty() { return {false}; }
};

// The failure texts the page shows.
inline constexpr const char* kFailedKeyWrite = "Failed to set key info";
inline constexpr const char* kFailedBindingWrite = "Failed to set advanced key";
inline constexpr const char* kFailedSave = "Failed to save all";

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

class AdvancedKeyPage : public std::enable_shared_from_this<AdvancedKeyPage> {
 public:
  struct Hooks {
    std::function<void()> changed;            // the view rebuilds
    std::function<void(uint64_t)> loadBegan;  // a load with this number shows its overlay
    std::function<void(uint64_t)> loadEnded;  // ... and removes it (every load ends once)
    std::function<void(const std::vector<int64_t>&)> keysChanged;  // captions to refresh
  };

  static std::shared_ptr<AdvancedKeyPage> create(std::shared_ptr<model::VeyraDevice> model,
                                                 PageOptions options, Print print = {});
  ~AdvancedKeyPage();
  AdvancedKeyPage(const AdvancedKeyPage&) = delete;
  AdvancedKeyPage& operator=(const AdvancedKeyPage&) = delete;

  void setHooks(Hooks hooks) { hooks_ = std::move(hooks); }
  // The application-wide values that shared code reads (the current keyboard, its model code
  // and supported APIs) are set to this page's keyboard at every load.
  void setContext(model::AppContext* context) { context_ = context; }
  // Follows the active profile: a load now and after every change of it.
  void follow(model::StateData<int64_t>& profile);
  // The view is gone: loads stop at their next check, nothing is reported any more.
  void dispose();

  // One load. A load asked for while another runs waits for it; a newer request makes the
  // running one stop at its next check. Ends on every path (a failed read shows its text).
  client::Future<void> load();
  void requestReload();
  uint64_t loadsEnded() const { return loadsEnded_; }
  bool loading() const { return loadsBegun_ != loadsEnded_; }

  // What the page shows.
  const PageOptions& options() const { return options_; }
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
  std::shared_ptr<model::VeyraDevice> model() const { return model_; }
  RestoreSource restoreSource() const;
  model::StateData<std::string> errorText{std::string()};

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
  AdvancedKeyPage(std::shared_ptr<model::VeyraDevice> model, PageOptions options, Print print);
  client::Future<void> runLoad(uint64_t number, std::optional<client::Future<void>> previous,
                               client::Promise<void> finished);
  client::Future<bool> readAll(uint64_t number);
  // The keyboard's macro names for the palettes' macro keys, when no page has read them yet.
  client::Future<void> readMacroNames();
  bool stopped() const { return gone_ || reloadRequested_; }
  // Each answers the failure's own text, empty when the keyboard took the write.
  client::Future<std::string> writeKey(int64_t keyIndex);
  client::Future<std::string> writeBinding(InfoRef info);
  client::Future<bool> saveAll();
  // After the writes of a change: save-all when they all succeeded (`written`); otherwise, or
  // when the save fails, the failure's text (`failure`, or the save's) and a reload of what
  // the keyboard holds. Answers whether the change is kept.
  client::Future<bool> saveAfter(bool written, std::string failure);
  void failed(const std::string& text);
  void changed();
  void enterList();

  std::shared_ptr<model::VeyraDevice> model_;
  PageOptions options_;
  Print print_;
  Hooks hooks_;
  model::AppContext* context_ = nullptr;
  std::optional<model::Subscription<int64_t>> profile_;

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

  std::optional<client::Future<void>> tail_;
  bool reloadRequested_ = false;
  bool gone_ = false;
  uint64_t loadsBegun_ = 0;
  uint64_t loadsEnded_ = 0;
};

}  // namespace quillon::advanced_keys
