#include "logic/advanced_keys/page_logic.h"

#include <algorithm>
#include <utility>

#include "bridge/diagnostics.h"
#include "device/continuation.h"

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

int pickLimit(Kind kind) { return kind == Kind::quickTap ? 2 : 1; }

std::vector<std::optional<int64_t>> fillSlots(std::vector<std::optional<int64_t>> keySlots,
                                              const std::vector<int64_t>& picked) {
  for (auto& slot : keySlots) {
    if (slot && std::find(picked.begin(), picked.end(), *slot) == picked.end()) slot.reset();
  }
  for (int64_t key : picked) {
    if (std::find(keySlots.begin(), keySlots.end(), std::optional<int64_t>(key)) != keySlots.end()) {
      continue;
    }
    auto empty = std::find(keySlots.begin(), keySlots.end(), std::nullopt);
    if (empty == keySlots.end()) break;
    *empty = key;
  }
  return keySlots;
}

std::shared_ptr<AdvancedKeyPage> AdvancedKeyPage::create(std::shared_ptr<model::VeyraDevice> model,
                                                         PageOptions options, Print print) {
  return std::shared_ptr<AdvancedKeyPage>(
      new AdvancedKeyPage(std::move(model), options, std::move(print)));
}

AdvancedKeyPage::AdvancedKeyPage(std::shared_ptr<model::VeyraDevice> model, PageOptions options,
                                 Print print)
    : model_(std::move(model)), options_(options), print_(std::move(print)) {
  if (!print_) print_ = [](const std::string& line) { client::printLine(line); };
}

AdvancedKeyPage::~AdvancedKeyPage() = default;

void AdvancedKeyPage::follow(model::StateData<int64_t>& profile) {
  std::weak_ptr<AdvancedKeyPage> weak = weak_from_this();
  profile_.emplace(profile.listen([weak](const std::optional<int64_t>&) {
    if (auto self = weak.lock()) self->requestReload();
  }));
}

void AdvancedKeyPage::dispose() {
  gone_ = true;
  profile_.reset();
  hooks_ = {};
}

RestoreSource AdvancedKeyPage::restoreSource() const {
  return RestoreSource{model_ ? model_->pid() : 0, model_ ? model_->modelCode() : 0};
}

void AdvancedKeyPage::changed() {
  if (!gone_ && hooks_.changed) hooks_.changed();
}

void AdvancedKeyPage::requestReload() {
  reloadRequested_ = true;
  model::detach(load(), "Advanced-key load");
}

Future<void> AdvancedKeyPage::load() {
  Promise<void> finished;
  auto previous = std::exchange(tail_, finished.future());
  const uint64_t number = ++loadsBegun_;
  return runLoad(number, std::move(previous), std::move(finished));
}

Future<void> AdvancedKeyPage::runLoad(uint64_t number, std::optional<Future<void>> previous,
                                      Promise<void> finished) {
  auto self = shared_from_this();
  if (previous) {
    try {
      co_await *previous;
    } catch (...) {
    }
  }
  reloadRequested_ = false;
  if (!gone_ && hooks_.loadBegan) hooks_.loadBegan(number);
  bool read = false;
  try {
    auto reading = readAll(number);
    read = co_await reading;
  } catch (const std::exception& e) {
    failed(std::string("Failed to get advanced keys: ") + e.what());
  }
  if (read && !stopped()) {
    bindings_ = getAllBindings(keyInfos_, free_, analog_, print_);
    loadedOnce_ = true;
    enterList();
    if (hooks_.keysChanged && !gone_) {
      std::vector<int64_t> every;
      for (size_t i = 0; i < keyInfos_.size(); ++i) every.push_back(static_cast<int64_t>(i));
      hooks_.keysChanged(every);
    }
    changed();
  }
  ++loadsEnded_;
  if (!gone_ && hooks_.loadEnded) hooks_.loadEnded(number);
  finished.setValue();
}

Future<bool> AdvancedKeyPage::readAll(uint64_t number) {
  (void)number;
  auto self = shared_from_this();
  auto m = model_;
  if (!m || stopped()) co_return false;
  KeyInfos keys;
  AnalogInfos analog;
  FreeBindings free;
  // The model code names the default key map that removals restore keys from.
  auto infoReady = m->getReady({VeyraDeviceApis::deviceInfo});
  co_await infoReady;
  if (stopped()) co_return false;
  if (context_) {
    context_->setCurrentDevice(*m);
    context_->currentModelCode = m->modelCode();
    context_->supportedApis = m->deviceInfo.apiList();
  }
  if (options_.readModelParts) {
    auto keysReady = m->getReady({VeyraDeviceApis::keyInfos});
    const bool keysOk = co_await keysReady;
    if (stopped()) co_return false;
    // A part that loads but yields nothing leaves its list empty: a failure too.
    if (!keysOk) {
      failed(m->error.value().value_or("Failed to get key infos"));
      co_return false;
    }
    for (const auto& part : m->keyInfos.entries()) keys.push_back(part->keyInfo);
    auto analogReady = m->getReady({VeyraDeviceApis::analogKeysInfosV2});
    const bool analogOk = co_await analogReady;
    if (stopped()) co_return false;
    if (!analogOk) failed(m->error.value().value_or("Failed to get analog key infos"));
    for (const auto& part : m->analogKeyInfos.entries()) analog.push_back(part->analogKeyInfo);
    auto advancedReady = m->getReady({VeyraDeviceApis::advancedKeys});
    const bool advancedOk = co_await advancedReady;
    if (stopped()) co_return false;
    if (!advancedOk) {
      failed(m->error.value().value_or("Failed to get advanced keys"));
      co_return false;
    }
    for (const auto& part : m->advancedKeys.entries()) free.put(part->index, part->binding);
  } else {
    auto keysRead = m->freshKeyInfos();
    keys = co_await keysRead;
    if (stopped()) co_return false;
    if (keys.empty()) {
      failed("Failed to get key infos");
      co_return false;
    }
    auto analogRead = m->freshAnalogKeyInfos();
    analog = co_await analogRead;
    if (stopped()) co_return false;
    if (analog.empty()) failed("Failed to get analog key infos");
    auto advancedRead = m->freshAdvancedKeys();
    const auto advanced = co_await advancedRead;
    if (stopped()) co_return false;
    if (advanced.empty()) {
      failed("Failed to get advanced keys");
      co_return false;
    }
    for (size_t i = 0; i < advanced.size(); ++i) {
      if (advanced[i]) free.put(static_cast<int64_t>(i), advanced[i]);
    }
  }
  auto names = readMacroNames();
  co_await names;
  if (stopped()) co_return false;
  keyInfos_ = std::move(keys);
  analog_ = std::move(analog);
  free_ = std::move(free);
  co_return true;
}

Future<void> AdvancedKeyPage::readMacroNames() {
  auto self = shared_from_this();
  auto m = model_;
  auto* context = context_;
  if (!m || context == nullptr || !context->availableMacros.empty()) co_return;
  // Names that cannot be read leave the macro keys out; the page loads on.
  auto read = m->getReady({VeyraDeviceApis::scriptNames});
  co_await read;
  if (gone_ || !context->availableMacros.empty()) co_return;
  context->availableMacros = m->namedScripts();
}

void AdvancedKeyPage::failed(const std::string& text) {
  print_(text);
  if (!gone_) errorText.set(text);
}

void AdvancedKeyPage::enterList() {
  menuMode_ = -1;
  panel_ = Panel::list;
  editing_.reset();
  entryKind_.reset();
  entrySlot_.reset();
  selectionLimit_ = 0;
}

void AdvancedKeyPage::goMainMenu() {
  print_("goMainMenu");
  enterList();
  changed();
}

bool AdvancedKeyPage::chooseKind(int mode) {
  const auto kind = kindOfMenuMode(mode);
  if (!kind || !loadedOnce_) return false;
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
  slots_.assign(static_cast<size_t>(selectionLimit_), std::nullopt);
  changed();
  return true;
}

void AdvancedKeyPage::setPicked(const std::vector<int64_t>& picked) {
  if (panel_ != Panel::entry) return;
  slots_ = fillSlots(slots_, picked);
  changed();
}

bool AdvancedKeyPage::nextEnabled() const {
  if (panel_ != Panel::entry || !entryKind_) return false;
  if (*entryKind_ == Kind::quickTap) {
    return slots_.size() == 2 && slots_[0].has_value() && slots_[1].has_value();
  }
  return !slots_.empty() && slots_[0].has_value();
}

InfoRef AdvancedKeyPage::next() {
  if (!nextEnabled() || !entrySlot_) return nullptr;
  std::vector<int64_t> picked;
  for (const auto& s : slots_) {
    if (s) picked.push_back(*s);
  }
  auto info = makeNewBinding(*entryKind_, entrySlot_->second, entrySlot_->first, picked, layer_,
                             keyInfos_, analog_);
  if (!info) return nullptr;
  const int mode = menuMode_;
  auto writes = create(info);
  (void)writes;
  selectionLimit_ = 0;
  slots_.clear();
  openEditor(info, false);
  menuMode_ = mode;  // the menu keeps the kind while its new binding's editor is open
  changed();
  return info;
}

void AdvancedKeyPage::openEditor(const InfoRef& info, bool showItsLayer) {
  if (!info) return;
  if (showItsLayer && info->layer != layer_) {
    layer_ = info->layer;
    if (hooks_.keysChanged && !gone_) {
      std::vector<int64_t> every;
      for (size_t i = 0; i < keyInfos_.size(); ++i) every.push_back(static_cast<int64_t>(i));
      hooks_.keysChanged(every);
    }
  }
  panel_ = Panel::editor;
  editing_ = info;
  entryKind_.reset();
  entrySlot_.reset();
  selectionLimit_ = 0;
  changed();
}

InfoRef AdvancedKeyPage::bindingOnKey(int64_t keyIndex) const {
  for (const auto& info : bindings_) {
    if (!info || info->layer != layer_) continue;
    if (info->keyIndex == keyIndex || pairKeyOf(*info) == std::optional<int64_t>(keyIndex)) {
      return info;
    }
  }
  return nullptr;
}

bool AdvancedKeyPage::tapKey(int64_t keyIndex) {
  auto info = bindingOnKey(keyIndex);
  if (!info) return false;
  openEditor(info, false);
  return true;
}

bool AdvancedKeyPage::setLayer(int64_t layer) {
  if (panel_ != Panel::list || (layer != 0 && layer != 1) || layer == layer_) return false;
  layer_ = layer;
  if (hooks_.keysChanged && !gone_) {
    std::vector<int64_t> every;
    for (size_t i = 0; i < keyInfos_.size(); ++i) every.push_back(static_cast<int64_t>(i));
    hooks_.keysChanged(every);
  }
  changed();
  return true;
}

Future<bool> AdvancedKeyPage::done() {
  auto info = editing_;
  goMainMenu();
  if (!info) {
    Promise<bool> none;
    none.setValue(false);
    return none.future();
  }
  return update(info);
}

Future<bool> AdvancedKeyPage::remove() {
  auto info = editing_;
  if (!info) {
    goMainMenu();
    Promise<bool> none;
    none.setValue(false);
    return none.future();
  }
  auto writes = removeBinding(info);
  goMainMenu();
  return writes;
}

Future<bool> AdvancedKeyPage::removeFromList(const InfoRef& info) {
  auto writes = removeBinding(info);
  goMainMenu();
  return writes;
}

Future<std::string> AdvancedKeyPage::writeKey(int64_t keyIndex) {
  auto self = shared_from_this();
  auto m = model_;
  if (!m || keyIndex < 0 || static_cast<size_t>(keyIndex) >= keyInfos_.size()) {
    co_return std::string(kFailedKeyWrite);
  }
  auto copy = keyInfos_[static_cast<size_t>(keyIndex)]->deepClone();
  if (!copy) co_return std::string(kFailedKeyWrite);
  auto written = m->writeKeyInfo(keyIndex, std::move(copy));
  const auto answer = co_await written;
  if (answer.taken()) co_return std::string();
  co_return answer.failure.empty() ? std::string(kFailedKeyWrite) : answer.failure;
}

Future<std::string> AdvancedKeyPage::writeBinding(InfoRef info) {
  auto self = shared_from_this();
  auto m = model_;
  if (!m || !info || !info->binding) co_return std::string(kFailedBindingWrite);
  auto copy = info->binding->deepClone();
  if (!copy) co_return std::string(kFailedBindingWrite);
  auto written = m->writeAdvancedKey(info->index, std::move(copy));
  const auto answer = co_await written;
  if (answer.taken()) co_return std::string();
  co_return answer.failure.empty() ? std::string(kFailedBindingWrite) : answer.failure;
}

Future<bool> AdvancedKeyPage::saveAll() {
  auto self = shared_from_this();
  auto m = model_;
  if (!m) co_return false;
  auto saving = m->saveAll();
  bool saved = false;
  try {
    saved = co_await saving;
  } catch (const std::exception&) {
    saved = false;
  }
  co_return saved;
}

Future<bool> AdvancedKeyPage::saveAfter(bool written, std::string failure) {
  auto self = shared_from_this();
  if (written) {
    auto saving = saveAll();
    if (co_await saving) co_return true;
    failure = kFailedSave;
  }
  failed(failure);
  if (!gone_) requestReload();
  co_return false;
}

Future<bool> AdvancedKeyPage::create(InfoRef info) {
  auto self = shared_from_this();
  if (!info) co_return false;
  free_.take(info->index);
  bindings_.push_back(info);
  const auto keys = bindKeys(*info, keyInfos_, print_);
  // Every write is issued before the first answer arrives, in order, so that a change made
  // meanwhile cannot slip between them; each answer is examined in turn.
  std::vector<Future<std::string>> keyWrites;
  for (int64_t k : keys) keyWrites.push_back(writeKey(k));
  auto bindingWrite = writeBinding(info);
  std::string failure;
  for (auto& w : keyWrites) {
    const std::string refused = co_await w;
    if (failure.empty()) failure = refused;
  }
  const std::string bindingRefused = co_await bindingWrite;
  if (failure.empty()) failure = bindingRefused;
  auto saved = saveAfter(failure.empty(), failure);
  if (!co_await saved) co_return false;
  if (!gone_ && hooks_.keysChanged) hooks_.keysChanged(keys);
  co_return true;
}

Future<bool> AdvancedKeyPage::update(InfoRef info) {
  auto self = shared_from_this();
  if (!info) co_return false;
  if (!gone_ && hooks_.keysChanged) hooks_.keysChanged({info->keyIndex});
  auto bindingWrite = writeBinding(info);
  const std::string failure = co_await bindingWrite;
  auto saved = saveAfter(failure.empty(), failure);
  co_return co_await saved;
}

Future<bool> AdvancedKeyPage::removeBinding(InfoRef info) {
  auto self = shared_from_this();
  if (!info) co_return false;
  free_.put(info->index, info->binding);
  bindings_.erase(std::remove(bindings_.begin(), bindings_.end(), info), bindings_.end());
  const auto keys = advanced_keys::removeBinding(*info, keyInfos_, restoreSource());
  std::vector<Future<std::string>> keyWrites;
  for (int64_t k : keys) keyWrites.push_back(writeKey(k));
  std::string failure;
  for (auto& w : keyWrites) {
    const std::string refused = co_await w;
    if (failure.empty()) failure = refused;
  }
  auto saved = saveAfter(failure.empty(), failure);
  if (!co_await saved) co_return false;
  if (!gone_ && hooks_.keysChanged) hooks_.keysChanged(keys);
  co_return true;
}

}  // namespace quillon::advanced_keys
