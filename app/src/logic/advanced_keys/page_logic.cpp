/*
 * Runs the advanced-key page: it loads the keyboard's records into members of the page, moves
 * between the list, entry and editor panels, and turns each change into device writes followed by
 * one commit. A load replaces the records, bindings and free slots as a whole, while create and
 * removeBinding edit them in memory before issuing their writes. When a commit fails, a reload
 * brings them back in line with the keyboard. The coroutines hold a shared pointer to the page
 * while they wait, and the loading ones check after each wait whether they should still go on.
 */
#include "logic/advanced_keys/page_logic.h"

#include <algorithm>
#include <utility>

#include "bridge/diagnostics.h"
#include "device/continuation.h"
#include "device/write_answer.h"

namespace quillon::advanced_keys {

using client::Future;
using client::Promise;
using model::VeyraDeviceApis;

std::optional<Kind> kindOfMenuMode(int mode) {
  switch (mode) {
    case 0: return Kind::dynamicKeystroke;
    case 1: return Kind::modTap;
    case 2: return Kind::quickTap;
    case 3: return Kind::toggleKey;
    case 4: return Kind::ultraShot;
    default: return std::nullopt;
  }
}

int menuModeOf(Kind kind) {
  switch (kind) {
    case Kind::dynamicKeystroke: return 0;
    case Kind::modTap: return 1;
    case Kind::quickTap: return 2;
    case Kind::toggleKey: return 3;
    case Kind::ultraShot: return 4;
  }
  return -1;
}

// The limit also sets the number of slots in an entry, so nextEnabled's test for two quick tap
// slots depends on it.
int pickLimit(Kind kind) { return kind == Kind::quickTap ? 2 : 1; }

std::vector<std::optional<int64_t>> fillSlots(std::vector<std::optional<int64_t>> keySlots,
                                              const std::vector<int64_t>& picked) {
  // Slots are freed before any are filled, so a replacement finds room. With slots {4, 7} and
  // picks {7, 9}, key 4 leaves, 7 stays second and 9 takes the first slot, giving {9, 7}.
  for (auto& slot : keySlots) {
    if (slot && std::find(picked.begin(), picked.end(), *slot) == picked.end()) slot.reset();
  }
  for (int64_t key : picked) {
    // A key already in a slot is skipped, so a key listed twice in `picked` takes one slot only.
    // Picks beyond the last empty slot are dropped.
    if (std::find(keySlots.begin(), keySlots.end(), std::optional<int64_t>(key)) != keySlots.end()) {
      continue;
    }
    auto empty = std::find(keySlots.begin(), keySlots.end(), std::nullopt);
    if (empty == keySlots.end()) break;
    *empty = key;
  }
  return keySlots;
}

std::shared_ptr<AdvancedKeyPageLogic> AdvancedKeyPageLogic::create(
    std::shared_ptr<model::VeyraDevice> model, model::Freshness reads, Print print) {
  // The constructor is private and out of reach of std::make_shared, hence the plain new.
  return std::shared_ptr<AdvancedKeyPageLogic>(
      new AdvancedKeyPageLogic(std::move(model), reads, std::move(print)));
}

AdvancedKeyPageLogic::AdvancedKeyPageLogic(std::shared_ptr<model::VeyraDevice> model,
                                           model::Freshness reads, Print print)
    : PageLogic(std::move(model), reads), print_(std::move(print)) {
  // Calling an empty std::function throws, so a missing printer is replaced here and the other
  // methods call print_ without a test.
  if (!print_) print_ = [](const std::string& line) { client::printLine(line); };
}

AdvancedKeyPageLogic::~AdvancedKeyPageLogic() = default;

RestoreSource AdvancedKeyPageLogic::restoreSource() const {
  return RestoreSource{_model ? _model->pid() : 0, _model ? _model->modelCode() : 0};
}

void AdvancedKeyPageLogic::keysChanged(const std::vector<int64_t>& keys) {
  if (!disposed() && onKeysChanged) onKeysChanged(keys);
}

void AdvancedKeyPageLogic::requestReload() { model::detach(load(), "Advanced-key load"); }

Future<void> AdvancedKeyPageLogic::loadPass() {
  auto self = this->self<AdvancedKeyPageLogic>();
  bool read = false;
  try {
    auto reading = readAll();
    read = co_await reading;
  } catch (const std::exception& e) {
    // An exception ends like an answer of false: the page keeps the records, bindings and panel it
    // had before.
    report(std::string("Failed to get advanced keys: ") + e.what());
  }
  if (!read || stopped()) co_return;
  bindings_ = getAllBindings(keyInfos_, free_, analog_, print_);
  loadedOnce_ = true;
  // A finished load drops any entry or editor in progress, since its slot or record came from the
  // lists just replaced.
  enterList();
  std::vector<int64_t> every;
  for (size_t i = 0; i < keyInfos_.size(); ++i) every.push_back(static_cast<int64_t>(i));
  keysChanged(every);
  changed();
}

// Reads everything into locals and moves it into the members only after the last wait, so a load
// that stops or fails halfway leaves the page's records as they were. Unreadable key records or an
// empty list of advanced keys end the load; a missing analog part does not.
Future<bool> AdvancedKeyPageLogic::readAll() {
  auto self = this->self<AdvancedKeyPageLogic>();
  auto m = _model;
  if (!m || stopped()) co_return false;
  // The model code names the default key map that removals restore keys from.
  auto infoReady = m->getReady({VeyraDeviceApis::deviceInfo});
  co_await infoReady;
  if (stopped()) co_return false;
  // The page's own copies: a change edits them, and reaches the keyboard only by a write.
  auto reading = m->profileRecords(freshness());
  auto records = co_await reading;
  if (stopped()) co_return false;
  if (!records.keysRead()) {
    report(records.failure.empty() ? std::string("Failed to get key infos") : records.failure);
    co_return false;
  }
  if (records.advancedKeys.empty()) {
    report(records.failure.empty() ? std::string("Failed to get advanced keys") : records.failure);
    co_return false;
  }
  // Analog records that could not be read leave the bindings without travel; the page loads on.
  if (!records.failure.empty()) report(records.failure);
  FreeBindings free;
  for (size_t i = 0; i < records.advancedKeys.size(); ++i) {
    // Each slot that was read goes in, used or not; loadPass then hands the set to getAllBindings.
    // The position in the list is the slot's index, which writeBinding later uses as the address
    // on the keyboard.
    if (records.advancedKeys[i]) free.put(static_cast<int64_t>(i), records.advancedKeys[i]);
  }
  auto names = readMacroNames();
  co_await names;
  if (stopped()) co_return false;
  keyInfos_ = std::move(records.keyInfos);
  analog_ = std::move(records.analogKeyInfos);
  free_ = std::move(free);
  co_return true;
}

Future<void> AdvancedKeyPageLogic::readMacroNames() {
  auto self = this->self<AdvancedKeyPageLogic>();
  auto m = _model;
  auto* context = context_;
  if (!m || context == nullptr || !context->availableMacros.empty()) co_return;
  // Names that cannot be read leave the macro keys out; the page loads on.
  auto read = m->getReady({VeyraDeviceApis::scriptNames});
  co_await read;
  // Checked again because another page may have filled the list during the wait. Testing
  // disposed() first keeps a page that is gone from touching the context through its raw pointer.
  if (disposed() || !context->availableMacros.empty()) co_return;
  context->availableMacros = m->namedScripts();
}

void AdvancedKeyPageLogic::report(const std::string& text) {
  if (!text.empty()) print_(text);
  // The text is passed on even when empty, which is what commit sends after a success; only the
  // printing is skipped.
  failed(text);
}

// Leaves slots_ and layer_ alone. Old picks do no harm, as nextEnabled looks at the panel first
// and chooseKind refills the slots; the layer stays so that the list returns to the one last
// shown.
void AdvancedKeyPageLogic::enterList() {
  menuMode_ = -1;
  panel_ = Panel::list;
  editing_.reset();
  entryKind_.reset();
  entrySlot_.reset();
  selectionLimit_ = 0;
}

void AdvancedKeyPageLogic::goMainMenu() {
  print_("goMainMenu");
  enterList();
  changed();
}

bool AdvancedKeyPageLogic::chooseKind(int mode) {
  const auto kind = kindOfMenuMode(mode);
  if (!kind || !loadedOnce_) return false;
  // The slot is only looked up here and stays in the free set until create takes it, so cancelling
  // an entry has nothing to give back.
  const auto slot = free_.first();
  if (!slot) {
    print_("no empty adv key binding");
    return false;
  }
  entryKind_ = kind;
  entrySlot_ = slot;
  menuMode_ = mode;
  panel_ = Panel::entry;
  selectionLimit_ = pickLimit(*kind);
  // Starts with all slots empty, one per key the kind needs, which discards the picks of an
  // earlier entry.
  slots_.assign(static_cast<size_t>(selectionLimit_), std::nullopt);
  changed();
  return true;
}

void AdvancedKeyPageLogic::setPicked(const std::vector<int64_t>& picked) {
  if (panel_ != Panel::entry) return;
  slots_ = fillSlots(slots_, picked);
  changed();
}

bool AdvancedKeyPageLogic::nextEnabled() const {
  if (panel_ != Panel::entry || !entryKind_) return false;
  if (*entryKind_ == Kind::quickTap) {
    return slots_.size() == 2 && slots_[0].has_value() && slots_[1].has_value();
  }
  return !slots_.empty() && slots_[0].has_value();
}

InfoRef AdvancedKeyPageLogic::next() {
  if (!nextEnabled() || !entrySlot_) return nullptr;
  std::vector<int64_t> picked;
  for (const auto& s : slots_) {
    if (s) picked.push_back(*s);
  }
  // Nothing has been taken or changed yet, so a null answer leaves the entry open with its slot
  // still free.
  auto info = makeNewBinding(*entryKind_, entrySlot_->second, entrySlot_->first, picked, layer_,
                             keyInfos_, analog_);
  if (!info) return nullptr;
  const int mode = menuMode_;
  // Nobody awaits this future. The coroutine keeps the page alive through its own pointer, and a
  // failure still arrives through commit, which reports it and reloads.
  auto writes = create(info);
  (void)writes;
  selectionLimit_ = 0;
  slots_.clear();
  // The binding was made for the layer on show, so no layer change is asked for.
  openEditor(info, false);
  menuMode_ = mode;  // the menu keeps the kind while its new binding's editor is open
  changed();
  return info;
}

void AdvancedKeyPageLogic::openEditor(const InfoRef& info, bool showItsLayer) {
  if (!info) return;
  // A layer change alters what each key shows, so all captions are refreshed, not just the
  // binding's own.
  if (showItsLayer && info->layer != layer_) {
    layer_ = info->layer;
    std::vector<int64_t> every;
    for (size_t i = 0; i < keyInfos_.size(); ++i) every.push_back(static_cast<int64_t>(i));
    keysChanged(every);
  }
  panel_ = Panel::editor;
  editing_ = info;
  entryKind_.reset();
  entrySlot_.reset();
  selectionLimit_ = 0;
  changed();
}

InfoRef AdvancedKeyPageLogic::bindingOnKey(int64_t keyIndex) const {
  for (const auto& info : bindings_) {
    if (!info || info->layer != layer_) continue;
    // A kind without a pair key yields an empty optional, which never equals a key index. The
    // first match in bindings_ wins.
    if (info->keyIndex == keyIndex || pairKeyOf(*info) == std::optional<int64_t>(keyIndex)) {
      return info;
    }
  }
  return nullptr;
}

bool AdvancedKeyPageLogic::tapKey(int64_t keyIndex) {
  auto info = bindingOnKey(keyIndex);
  if (!info) return false;
  openEditor(info, false);
  return true;
}

bool AdvancedKeyPageLogic::setLayer(int64_t layer) {
  if (panel_ != Panel::list || (layer != 0 && layer != 1) || layer == layer_) return false;
  layer_ = layer;
  std::vector<int64_t> every;
  for (size_t i = 0; i < keyInfos_.size(); ++i) every.push_back(static_cast<int64_t>(i));
  keysChanged(every);
  changed();
  return true;
}

Future<bool> AdvancedKeyPageLogic::done() {
  // Copied before goMainMenu, because enterList clears editing_ and the update would have no
  // binding to write.
  auto info = editing_;
  goMainMenu();
  if (!info) {
    Promise<bool> none;
    none.setValue(false);
    return none.future();
  }
  return update(info);
}

Future<bool> AdvancedKeyPageLogic::remove() {
  auto info = editing_;
  if (!info) {
    goMainMenu();
    Promise<bool> none;
    none.setValue(false);
    return none.future();
  }
  // Called before goMainMenu, unlike in done: removeBinding edits bindings_ ahead of its first
  // wait, so the list announced next already lacks the binding.
  auto writes = removeBinding(info);
  goMainMenu();
  return writes;
}

Future<bool> AdvancedKeyPageLogic::removeFromList(const InfoRef& info) {
  auto writes = removeBinding(info);
  goMainMenu();
  return writes;
}

Future<model::WriteOutcome> AdvancedKeyPageLogic::writeKey(int64_t keyIndex) {
  auto self = this->self<AdvancedKeyPageLogic>();
  auto m = _model;
  // A bad index is answered with a failed outcome, not an exception, so commit still gets one
  // answer per write and a text to show.
  if (!m || keyIndex < 0 || static_cast<size_t>(keyIndex) >= keyInfos_.size()) {
    co_return model::WriteOutcome{false, kFailedKeyWrite};
  }
  // The model gets a copy, so later edits to the page's record cannot reach a write still under
  // way.
  auto copy = keyInfos_[static_cast<size_t>(keyIndex)]->deepClone();
  if (!copy) co_return model::WriteOutcome{false, kFailedKeyWrite};
  auto written = model::outcomeOf(m->writeKeyInfo(keyIndex, std::move(copy)));
  co_return co_await written;
}

Future<model::WriteOutcome> AdvancedKeyPageLogic::writeBinding(InfoRef info) {
  auto self = this->self<AdvancedKeyPageLogic>();
  auto m = _model;
  if (!m || !info || !info->binding) co_return model::WriteOutcome{false, kFailedBindingWrite};
  auto copy = info->binding->deepClone();
  if (!copy) co_return model::WriteOutcome{false, kFailedBindingWrite};
  auto written = model::outcomeOf(m->writeAdvancedKey(info->index, std::move(copy)));
  co_return co_await written;
}

Future<bool> AdvancedKeyPageLogic::commit(model::ChangeWrites writes) {
  auto self = this->self<AdvancedKeyPageLogic>();
  std::string failure;
  if (_model) {
    try {
      auto committed = _model->commit(std::move(writes));
      failure = (co_await committed).failure;
    } catch (const std::exception& e) {
      // An exception from the commit becomes its failure text, so it takes the same path as a
      // refused write: report, reload, false.
      failure = e.what();
    }
  } else {
    failure = kFailedKeyWrite;
  }
  report(failure);
  if (failure.empty()) co_return true;
  // The caller changed the page's records before writing, so after a failure they may differ from
  // the keyboard's; the reload replaces them. A disposed page has nothing left to show and skips
  // it.
  if (!disposed()) requestReload();
  co_return false;
}

Future<bool> AdvancedKeyPageLogic::create(InfoRef info) {
  auto self = this->self<AdvancedKeyPageLogic>();
  if (!info) co_return false;
  // Slot and list are updated before the first wait, so another entry begun meanwhile is offered a
  // different slot.
  free_.take(info->index);
  bindings_.push_back(info);
  // Has to run before the writes: it changes the key records in keyInfos_, and writeKey copies
  // them as they stand when it is called.
  const auto keys = bindKeys(*info, keyInfos_, print_);
  // Every write is issued before the first answer arrives, in order, so that a change made
  // meanwhile cannot slip between them; the commit awaits their answers.
  model::ChangeWrites writes;
  for (int64_t k : keys) writes.push_back(writeKey(k));
  writes.push_back(writeBinding(info));
  auto committed = commit(std::move(writes));
  if (!co_await committed) co_return false;
  // Captions are refreshed only once the change is kept; after a failure the reload refreshes all
  // of them.
  keysChanged(keys);
  co_return true;
}

Future<bool> AdvancedKeyPageLogic::update(InfoRef info) {
  auto self = this->self<AdvancedKeyPageLogic>();
  if (!info) co_return false;
  // The editor's drops edit the binding in place, so the caption can follow before the keyboard
  // has answered.
  keysChanged({info->keyIndex});
  model::ChangeWrites writes;
  writes.push_back(writeBinding(info));
  auto committed = commit(std::move(writes));
  co_return co_await committed;
}

// Takes the reference by value on purpose: a caller may pass an element of bindings_, and the
// erase below would otherwise pull the binding away while it is still needed.
Future<bool> AdvancedKeyPageLogic::removeBinding(InfoRef info) {
  auto self = this->self<AdvancedKeyPageLogic>();
  if (!info) co_return false;
  free_.put(info->index, info->binding);
  bindings_.erase(std::remove(bindings_.begin(), bindings_.end(), info), bindings_.end());
  // The qualified name selects the free function; unqualified, it would find this member. It
  // restores the key records in memory and returns the keys to write. The binding's own record is
  // not written, only its slot is returned to the free set.
  const auto keys = advanced_keys::removeBinding(*info, keyInfos_, restoreSource());
  model::ChangeWrites writes;
  for (int64_t k : keys) writes.push_back(writeKey(k));
  auto committed = commit(std::move(writes));
  if (!co_await committed) co_return false;
  keysChanged(keys);
  co_return true;
}

}  // namespace quillon::advanced_keys
