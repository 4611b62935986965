#include "logic/macros/macro_page.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "logic/script/macro_file.h"

namespace quillon::macros {

using client::Future;
using model::VeyraDeviceApis;

namespace {

// The first macro key mode; the macro of slot s is mode 64 + s, up to 127.
constexpr int kMacroKeyMode = 64;
constexpr int64_t kMacroKeyModes = 64;

// A script as large as a slot may be: its capacity plus the padding that gives
// way.
constexpr uint64_t kPadding = 31;

}  // namespace

std::shared_ptr<MacroPage> MacroPage::create(std::shared_ptr<model::VeyraDevice> model, PageOptions options,
                                             Print print) {
  return std::shared_ptr<MacroPage>(new MacroPage(std::move(model), std::move(options), std::move(print)));
}

MacroPage::MacroPage(std::shared_ptr<model::VeyraDevice> model, PageOptions options, Print print)
    : _model(std::move(model)),
      _options(std::move(options)),
      _print(std::move(print)),
      _slots(_options.namePrefix) {}

void MacroPage::print(const std::string& line) const {
  if (_print) {
    _print(line);
  } else {
    std::cout << line << std::endl;
  }
}

void MacroPage::changed() {
  if (!_gone && _hooks.changed) _hooks.changed();
}

void MacroPage::failed(const std::string& text) {
  print(text);
  if (!_gone) errorText.set(text);
  changed();
}

void MacroPage::macrosChanged() {
  if (_context != nullptr) _context->availableMacros.clear();
}

void MacroPage::select(const MacroRef& macro) {
  if (macro && std::find(_macros.begin(), _macros.end(), macro) == _macros.end()) return;
  _selected = macro;
  changed();
}

bool MacroPage::canImport() const {
  if (!_loaded || !_dialogs || _slots.freeSlots().empty()) return false;
  return _options.importWithoutMacro || _selected != nullptr;
}

bool MacroPage::canExport() const {
  if (!_selected || !_dialogs || _exporting) return false;
  return _slots.scripts.count(_selected->index) != 0;
}

std::shared_ptr<model::ScriptName> MacroPage::namePart(int64_t slot) const {
  for (const auto& part : _model->scriptNames.entries()) {
    if (part && part->index == slot) return part;
  }
  return nullptr;
}

std::shared_ptr<model::Script> MacroPage::scriptPart(int64_t slot) const {
  for (const auto& part : _model->scripts.entries()) {
    if (part && part->index == slot) return part;
  }
  return nullptr;
}

Future<bool> MacroPage::load() {
  auto self = shared_from_this();
  macrosChanged();
  auto ready =
      _model->getReady({VeyraDeviceApis::keyInfos, VeyraDeviceApis::scriptNames, VeyraDeviceApis::script});
  const bool ok = co_await ready;
  if (_gone) co_return false;
  std::vector<std::optional<std::string>> names;
  for (const auto& part : _model->scriptNames.entries())
    names.emplace_back(part ? part->name() : std::string());
  _slots.startLoad(std::move(names));
  _macros.clear();
  _selected = nullptr;
  for (const auto& part : _model->scripts.entries()) {
    if (part && part->capacity > 0) _slots.setCapacity(part->index, static_cast<uint32_t>(part->capacity));
  }
  while (const auto slot = _slots.nextSlotToRead()) {
    const auto part = scriptPart(*slot);
    std::optional<script::ScriptRead> read;
    if (part && part->script) {
      read = script::ScriptRead{static_cast<uint32_t>(std::max<int64_t>(part->capacity, 0)),
                                part->script->intoVec()};
    }
    auto macro = _slots.slotRead(*slot, std::move(read));
    if (!macro) break;
    _macros.push_back(std::make_shared<script::Macro>(std::move(*macro)));
    if (!_selected) _selected = _macros.back();
  }
  _loaded = true;
  if (!ok) {
    const std::string why = _model->error.value().value_or(std::string());
    failed(why.empty() ? std::string(kFailedRead) : why);
    co_return false;
  }
  changed();
  co_return true;
}

void MacroPage::setName(int64_t slot, const std::string& name) {
  if (auto part = namePart(slot); part && part->content) {
    part->content->str(name);
    part->data.set(part.get());
  }
}

Future<std::string> MacroPage::writeName(int64_t slot) {
  auto self = shared_from_this();
  auto part = namePart(slot);
  if (!part) co_return std::string(kFailedNameWrite);
  auto written = part->transfer();
  const auto answer = co_await written;
  if (answer.taken()) co_return std::string();
  co_return answer.failure.empty() ? std::string(kFailedNameWrite) : answer.failure;
}

Future<std::string> MacroPage::writeScript(int64_t slot, std::vector<uint8_t> bytes) {
  auto self = shared_from_this();
  auto part = scriptPart(slot);
  if (!part) co_return "No script found for index " + std::to_string(slot);
  // The record is made from the new script alone: no byte of an older one
  // follows it.
  const auto record = client::RwBytes::create(bytes);
  auto previous = part->script;
  part->script = client::VeyraScript::create(*record);
  bool taken = false;
  try {
    auto written = part->transfer();
    taken = co_await written;
  } catch (const std::exception& e) {
    print(std::string(kFailedScriptWrite) + ": " + e.what());
  }
  if (!taken) {
    part->script = previous;
    co_return std::string(kFailedScriptWrite);
  }
  part->data.set(part.get());
  co_return std::string();
}

Future<std::string> MacroPage::writeKey(int64_t index) {
  auto self = shared_from_this();
  const auto& keys = _model->keyInfos.entries();
  if (index < 0 || static_cast<size_t>(index) >= keys.size() || !keys[static_cast<size_t>(index)]) {
    co_return std::string(kFailedKeyWrite);
  }
  auto written = keys[static_cast<size_t>(index)]->transfer();
  const auto answer = co_await written;
  if (answer.taken()) co_return std::string();
  co_return answer.failure.empty() ? std::string(kFailedKeyWrite) : answer.failure;
}

Future<bool> MacroPage::saveAfter(std::string failure) {
  auto self = shared_from_this();
  if (failure.empty()) {
    bool saved = false;
    try {
      auto saving = _model->saveAll();
      saved = co_await saving;
    } catch (const std::exception& e) {
      print(std::string(kFailedSave) + ": " + e.what());
    }
    if (saved) {
      if (!_gone) errorText.set(std::string());
      changed();
      co_return true;
    }
    failure = kFailedSave;
  }
  failed(failure);
  co_return false;
}

void MacroPage::undoAdd(const MacroRef& macro) {
  setName(macro->index, std::string());
  std::erase(_macros, macro);
  _slots.scripts.erase(macro->index);
  _slots.releaseSlot(macro->index);
  if (_selected == macro) _selected = _macros.empty() ? nullptr : _macros.back();
  macrosChanged();
}

Future<bool> MacroPage::add() {
  auto self = shared_from_this();
  if (!canAdd()) co_return false;
  ++_busy;
  const int64_t slot = *_slots.takeFreeSlot();
  auto macro =
      std::make_shared<script::Macro>(slot, _slots.defaultName(slot), std::vector<script::MacroInstr>{}, 1);
  _macros.push_back(macro);
  _selected = macro;
  // What an export of a macro never saved writes.
  if (_options.exportUnsaved) _slots.scripts[slot] = macro->toScriptBytes(1).bytes;
  setName(slot, macro->name);
  macrosChanged();
  changed();
  auto named = writeName(slot);
  const std::string failure = co_await named;
  if (!failure.empty()) undoAdd(macro);
  auto saved = saveAfter(failure);
  const bool ok = co_await saved;
  --_busy;
  co_return ok;
}

Future<bool> MacroPage::rename(MacroRef macro, std::string name) {
  auto self = shared_from_this();
  if (!macro) co_return false;
  if (name.empty()) {
    // An empty name would make the slot free at the next load and lose the
    // macro.
    failed(kEmptyName);
    co_return false;
  }
  ++_busy;
  const std::string old = macro->name;
  macro->name = name;
  setName(macro->index, name);
  macrosChanged();
  changed();
  auto named = writeName(macro->index);
  const std::string failure = co_await named;
  if (!failure.empty()) {
    macro->name = old;
    setName(macro->index, old);
  }
  auto saved = saveAfter(failure);
  const bool ok = co_await saved;
  --_busy;
  co_return ok;
}

std::vector<int64_t> MacroPage::clearMacroKeys(const std::vector<std::shared_ptr<client::KeyInfo>>& keys,
                                               int64_t slot) {
  std::vector<int64_t> changedKeys;
  if (slot < 0 || slot >= kMacroKeyModes) return changedKeys;
  const auto mode = static_cast<uint8_t>(kMacroKeyMode + slot);
  for (size_t i = 0; i < keys.size(); ++i) {
    if (!keys[i]) continue;
    const auto list = keys[i]->keyFn().value_or(std::vector<std::shared_ptr<client::KeyData>>{});
    bool touched = false;
    for (size_t j = 0; j < list.size(); ++j) {
      const auto& data = list[j];
      if (!data || data->keyMode() != mode) continue;
      data->keyMode(uint8_t{0});
      data->keyVal(std::vector<uint8_t>{0, 0, 0, 0});
      keys[i]->keyData(static_cast<uint32_t>(j), data);
      touched = true;
    }
    if (touched) changedKeys.push_back(static_cast<int64_t>(i));
  }
  return changedKeys;
}

Future<bool> MacroPage::remove(MacroRef macro) {
  auto self = shared_from_this();
  const auto at = std::find(_macros.begin(), _macros.end(), macro);
  if (!macro || at == _macros.end()) co_return false;
  ++_busy;
  const auto position = static_cast<size_t>(at - _macros.begin());
  const int64_t slot = macro->index;
  const std::string oldName = macro->name;
  setName(slot, std::string());
  _macros.erase(at);
  if (_selected == macro) {
    _selected = position < _macros.size() ? _macros[position] : (_macros.empty() ? nullptr : _macros.back());
  }
  _slots.releaseSlot(slot);
  macrosChanged();
  changed();
  auto named = writeName(slot);
  std::string failure = co_await named;
  std::vector<int64_t> keys;
  if (!failure.empty()) {
    // Nothing reached the keyboard: the macro is back where it stood.
    setName(slot, oldName);
    _slots.takeSlot(slot);
    _macros.insert(_macros.begin() + static_cast<std::ptrdiff_t>(std::min(position, _macros.size())), macro);
    _selected = macro;
    macrosChanged();
  } else {
    std::vector<std::shared_ptr<client::KeyInfo>> records;
    for (const auto& part : _model->keyInfos.entries()) records.push_back(part ? part->keyInfo : nullptr);
    keys = clearMacroKeys(records, slot);
  }
  for (size_t i = 0; i < keys.size() && failure.empty(); ++i) {
    auto keyWritten = writeKey(keys[i]);
    failure = co_await keyWritten;
  }
  auto saved = saveAfter(failure);
  const bool ok = co_await saved;
  --_busy;
  co_return ok;
}

Future<bool> MacroPage::save(MacroRef macro) {
  auto self = shared_from_this();
  if (!macro) co_return false;
  script::DiagnosticsCapture lines;
  auto bytes = _slots.scriptForWrite(*macro, lines);
  if (!bytes) {
    const std::string why = lines.lines.empty() ? std::string(kFailedScriptWrite) : lines.lines.back();
    failed(why);
    co_return false;
  }
  ++_busy;
  auto written = writeScript(macro->index, *bytes);
  const std::string failure = co_await written;
  // The stored script follows only what the keyboard took.
  if (failure.empty()) _slots.scripts[macro->index] = std::move(*bytes);
  auto saved = saveAfter(failure);
  const bool ok = co_await saved;
  --_busy;
  co_return ok;
}

Future<bool> MacroPage::importFile() {
  auto self = shared_from_this();
  if (!canImport()) co_return false;
  ++_busy;
  auto choosing = _dialogs->chooseImport();
  const std::optional<std::string> path = co_await choosing;
  if (_gone) co_return false;
  if (!path) {
    print("Can't read file or canceled");
    --_busy;
    co_return false;
  }
  std::error_code error;
  const uint64_t size = std::filesystem::file_size(*path, error);
  std::string refused;
  std::vector<uint8_t> file;
  if (error) {
    refused = "Can't read the file " + *path + ": " + error.message();
  } else if (auto tooShortOrLong = _slots.checkImportSize(size)) {
    refused = *tooShortOrLong;
  } else {
    // Never more than the name area and the largest script a slot takes.
    const auto slot = _slots.smallestFreeSlot();
    const uint64_t cap = script::kMacroNameAreaSize + uint64_t{_slots.capacity(*slot).value_or(0)} + kPadding;
    std::ifstream in(*path, std::ios::binary);
    file.resize(static_cast<size_t>(std::min(size, cap)));
    in.read(reinterpret_cast<char*>(file.data()), static_cast<std::streamsize>(file.size()));
    file.resize(static_cast<size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    if (!in && !in.eof()) refused = "Can't read the file " + *path;
  }
  std::optional<script::MacroSlots::Import> import;
  if (refused.empty()) {
    auto result = _slots.importFile(file);
    if (result.import) {
      import = std::move(result.import);
    } else {
      refused = result.error;
    }
  }
  if (!import) {
    failed(refused);
    --_busy;
    co_return false;
  }
  auto macro = std::make_shared<script::Macro>(std::move(import->macro));
  const int64_t slot = import->index;
  _macros.push_back(macro);
  _selected = macro;
  setName(slot, macro->name);
  macrosChanged();
  changed();
  auto named = writeName(slot);
  std::string failure = co_await named;
  if (failure.empty()) {
    auto written = writeScript(slot, import->script);
    failure = co_await written;
  }
  if (failure.empty()) {
    _slots.scripts[slot] = std::move(import->script);
  } else {
    undoAdd(macro);
  }
  auto saved = saveAfter(failure);
  const bool ok = co_await saved;
  --_busy;
  co_return ok;
}

std::vector<uint8_t> MacroPage::fileOf(const std::string& name, const std::vector<uint8_t>& script) {
  return script::writeMacroFile(name, script);
}

Future<bool> MacroPage::exportSelected() {
  auto self = shared_from_this();
  if (!canExport()) co_return false;
  _exporting = true;
  const MacroRef macro = _selected;
  const std::vector<uint8_t> file = fileOf(macro->name, _slots.scripts[macro->index]);
  auto choosing =
      _dialogs->chooseExport(script::suggestedFileName(macro->name, _slots.defaultName(macro->index)));
  const std::optional<std::string> path = co_await choosing;
  _exporting = false;
  if (!path) co_return false;
  std::ofstream out(*path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  out.close();
  if (!out) {
    failed("Can't write the file " + *path);
    co_return false;
  }
  co_return true;
}

}  // namespace quillon::macros
