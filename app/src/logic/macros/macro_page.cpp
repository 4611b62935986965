#include "logic/macros/macro_page.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "device/plain_file.h"
#include "logic/script/macro_file.h"

namespace quillon::macros {

namespace {
// Why a profile's keys were not cleared when the keyboard's own profile key moved it meanwhile.
constexpr const char* kLeftTheProfile = "the keyboard went to another profile";
}  // namespace

using client::Future;
using model::ChangeWrites;
using model::VeyraDeviceApis;
using model::WriteOutcome;

namespace {

// The first macro key mode; the macro of slot s is mode 64 + s, up to 127.
constexpr int kMacroKeyMode = 64;
constexpr int64_t kMacroKeyModes = 64;

// A script as large as a slot may be: its capacity plus the padding that gives
// way.
constexpr uint64_t kPadding = 31;

// The offsets in UTF-8 `text` where a character starts, and its end.
std::vector<size_t> characterBounds(const std::string& text) {
  std::vector<size_t> bounds;
  for (size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<uint8_t>(text[i]) & 0xC0u) != 0x80u) bounds.push_back(i);
  }
  bounds.push_back(text.size());
  return bounds;
}

// A caption and its value: a blank between them, none after a full-width colon.
std::string withValue(const std::string& caption, const std::string& value) {
  static const std::string kFullWidthColon = "\xEF\xBC\x9A";
  const bool closed = caption.size() >= kFullWidthColon.size() &&
                      caption.compare(caption.size() - kFullWidthColon.size(), kFullWidthColon.size(),
                                      kFullWidthColon) == 0;
  return closed ? caption + value : caption + " " + value;
}

}  // namespace

std::shared_ptr<MacroPageLogic> MacroPageLogic::create(std::shared_ptr<model::VeyraDevice> model,
                                                       PageOptions options, Print print,
                                                       model::Freshness freshness,
                                                       std::shared_ptr<MacroWork> work) {
  return std::shared_ptr<MacroPageLogic>(
      new MacroPageLogic(std::move(model), std::move(options), std::move(print), freshness, std::move(work)));
}

MacroPageLogic::MacroPageLogic(std::shared_ptr<model::VeyraDevice> model, PageOptions options, Print print,
                               model::Freshness freshness, std::shared_ptr<MacroWork> work)
    : PageLogic(std::move(model), freshness),
      _options(std::move(options)),
      _print(std::move(print)),
      _work(work ? std::move(work) : std::make_shared<MacroWork>()),
      _slots(_work->slots(_options.namePrefix)),
      _macros(_work->macros),
      _selected(_work->selected) {}

void MacroPageLogic::print(const std::string& line) const {
  if (_print) {
    _print(line);
  } else {
    std::cout << line << std::endl;
  }
}

std::string MacroPageLogic::text(l10n::TextKey key) const {
  if (_texts) return _texts(key);
  return l10n::builtInText(l10n::Language::en, key).toStdString();
}

std::string MacroPageLogic::fittedName(int64_t slot, const std::string& name) const {
  const auto* read = slotRead(slot);
  if (!read || !read->name) return name;
  // The record takes a text whole or not at all: try it on a copy.
  const auto copy = read->name->deepClone();
  const auto holds = [&copy](const std::string& candidate) {
    copy->str(candidate);
    return copy->str().value_or(std::string()) == candidate;
  };
  if (holds(name)) return name;
  const std::vector<size_t> bounds = characterBounds(name);
  // The longest prefix of whole characters that it holds (the empty one always does).
  size_t low = 0;
  size_t high = bounds.size() - 1;
  while (low < high) {
    const size_t mid = (low + high + 1) / 2;
    if (holds(name.substr(0, bounds[mid]))) {
      low = mid;
    } else {
      high = mid - 1;
    }
  }
  return name.substr(0, bounds[low]);
}

void MacroPageLogic::report(const std::string& text) {
  if (!text.empty()) print(text);
  answered(text);
  changed();
}

void MacroPageLogic::macrosChanged() {
  if (_context != nullptr) _context->availableMacros.clear();
}

void MacroPageLogic::select(const MacroRef& macro) {
  if (_selectionHeld) return;
  if (macro && std::find(_macros.begin(), _macros.end(), macro) == _macros.end()) return;
  _selected = macro;
  changed();
}

bool MacroPageLogic::canImport() const {
  if (!_loaded || !_dialogs || _slots.freeSlots().empty()) return false;
  return _options.importWithoutMacro || _selected != nullptr;
}

bool MacroPageLogic::canExport() const {
  if (!_selected || !_dialogs || _exporting) return false;
  return _slots.scripts.count(_selected->index) != 0;
}

const model::ScriptSlot* MacroPageLogic::slotRead(int64_t slot) const {
  const auto at = _slotsRead.find(slot);
  return at != _slotsRead.end() ? at->second.get() : nullptr;
}

Future<void> MacroPageLogic::loadPass() {
  auto self = this->self<MacroPageLogic>();
  macrosChanged();
  // The key parts tell a delete how many key records the keyboard holds.
  auto keys = _model->getReady({VeyraDeviceApis::keyInfos});
  const model::ReadyAnswer keysLoaded = co_await keys;
  if (stopped()) co_return;
  // The slots are the keyboard's own, not the profile's: every write of them goes through the
  // model, so its slots as loaded are what the keyboard holds.
  auto reading = _model->readScripts(model::Freshness::asLoaded);
  model::ReadAnswers<model::ScriptSlot> read = co_await reading;
  if (stopped()) co_return;
  _slotsRead.clear();
  std::vector<std::optional<std::string>> names;
  for (auto& slot : read.records) {
    names.emplace_back(slot->nameText());
    _slotsRead[slot->index] = std::move(slot);
  }
  // What an earlier page over the work knew each slot held.
  const auto known = _slots.scripts;
  _slots.startLoad(std::move(names));
  std::vector<MacroRef> loaded;
  for (const auto& [index, slot] : _slotsRead) {
    if (slot->script && slot->capacity > 0) _slots.setCapacity(index, static_cast<uint32_t>(slot->capacity));
  }
  while (const auto slot = _slots.nextSlotToRead()) {
    const auto* at = slotRead(*slot);
    std::optional<script::ScriptRead> script;
    if (at && at->script) {
      script = script::ScriptRead{static_cast<uint32_t>(std::max<int64_t>(at->capacity, 0)), at->script->intoVec()};
    }
    auto macro = _slots.slotRead(*slot, std::move(script));
    if (!macro) {
      if (_slots.nextSlotToRead() == slot) break;  // not taken: the load ends
      continue;                                    // unreadable: skipped
    }
    loaded.push_back(std::make_shared<script::Macro>(std::move(*macro)));
  }
  // A macro already listed (by an earlier view of the page) stays with the user's steps, and
  // with what that page knew its slot held: unsaved there, unsaved here, and the other way.
  for (const int64_t slot : _work->reload(std::move(loaded))) {
    if (const auto at = known.find(slot); at != known.end()) {
      _slots.scripts[slot] = at->second;
    } else {
      _slots.scripts.erase(slot);
    }
  }
  _loaded = true;
  const std::string failure = !keysLoaded ? keysLoaded.failure : read.failure;
  if (!keysLoaded || !read) {
    report(failure.empty() ? std::string(kFailedRead) : failure);
    co_return;
  }
  report(std::string());
}

Future<WriteOutcome> MacroPageLogic::writeName(int64_t slot, const std::string& name) {
  const auto* read = slotRead(slot);
  if (!read || !read->name) return Future<WriteOutcome>::ready(WriteOutcome{false, kFailedNameWrite});
  auto copy = read->name->deepClone();
  copy->str(name);
  return model::outcomeOf(_model->writeScriptName(slot, std::move(copy)));
}

Future<WriteOutcome> MacroPageLogic::writeScript(int64_t slot, const std::vector<uint8_t>& bytes) {
  const auto record = client::RwBytes::create(bytes);
  return model::outcomeOf(_model->writeScript(slot, client::VeyraScript::create(*record)));
}

bool MacroPageLogic::ended(const std::string& failure) {
  --_busy;
  report(failure);
  return failure.empty();
}

void MacroPageLogic::undoAdd(const MacroRef& macro) {
  std::erase(_macros, macro);
  _slots.scripts.erase(macro->index);
  _slots.releaseSlot(macro->index);
  if (_selected == macro) _selected = _macros.empty() ? nullptr : _macros.back();
  macrosChanged();
}

Future<bool> MacroPageLogic::add() {
  auto self = this->self<MacroPageLogic>();
  if (!canAdd()) co_return false;
  ++_busy;
  const int64_t slot = *_slots.takeFreeSlot();
  auto macro =
      std::make_shared<script::Macro>(slot, _slots.defaultName(slot), std::vector<script::MacroInstr>{}, 1);
  _macros.push_back(macro);
  if (!_selectionHeld) _selected = macro;
  // The new macro starts empty: what the slot held for a macro deleted from it is no script
  // of this one (it is neither exported nor its unsaved state's measure). An export of a macro
  // never saved writes the empty script, or nothing.
  if (_options.exportUnsaved) {
    _slots.scripts[slot] = macro->toScriptBytes(1).bytes;
  } else {
    _slots.scripts.erase(slot);
  }
  macrosChanged();
  changed();
  auto committed = _model->commit(ChangeWrites{writeName(slot, macro->name)});
  const model::CommitAnswer answer = co_await committed;
  if (answer.refusedAt(0)) undoAdd(macro);
  co_return ended(answer.failure);
}

Future<bool> MacroPageLogic::rename(MacroRef macro, std::string name) {
  auto self = this->self<MacroPageLogic>();
  if (!macro) co_return false;
  if (name.empty()) {
    // An empty name would make the slot free at the next load and lose the
    // macro.
    report(kEmptyName);
    co_return false;
  }
  if (fittedName(macro->index, name) != name) {
    // The keyboard would keep the old name while the page showed the new one.
    report(text(l10n::TextKey::macroNameTooLong));
    co_return false;
  }
  ++_busy;
  const std::string old = macro->name;
  macro->name = name;
  macrosChanged();
  changed();
  auto committed = _model->commit(ChangeWrites{writeName(macro->index, name)});
  const model::CommitAnswer answer = co_await committed;
  if (answer.refusedAt(0)) macro->name = old;
  co_return ended(answer.failure);
}

std::vector<int64_t> MacroPageLogic::clearMacroKeys(const std::vector<std::shared_ptr<client::KeyInfo>>& keys,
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

Future<int64_t> MacroPageLogic::knownKeyCount() {
  auto self = this->self<MacroPageLogic>();
  // The keyboard's list read ends at the first record it does not answer, as it ends past
  // the last one: the key parts (each at its position among every record) tell how many
  // there are at least.
  auto known = _model->getReady({VeyraDeviceApis::keyInfos});
  co_await known;
  int64_t expected = 0;
  for (const auto& part : _model->keyInfos.entries()) {
    if (part) expected = std::max(expected, part->index + 1);
  }
  co_return expected;
}

Future<std::optional<std::vector<std::shared_ptr<client::KeyInfo>>>> MacroPageLogic::readEveryKey(
    int64_t expected, std::shared_ptr<std::string> failure) {
  auto self = this->self<MacroPageLogic>();
  std::vector<std::shared_ptr<client::KeyInfo>> records;
  try {
    auto reading = _model->freshKeyInfos();
    records = co_await reading;
  } catch (const std::exception& e) {
    *failure = std::string(kFailedKeyRead) + ": " + e.what();
    co_return std::nullopt;
  }
  const auto read = std::ssize(records);
  if (read == 0 || std::count(records.begin(), records.end(), nullptr) != 0 || read < expected) {
    *failure = std::string(kFailedKeyRead) + " (" + std::to_string(read) + " of " +
               std::to_string(std::max(read, expected)) + " key records read)";
    co_return std::nullopt;
  }
  co_return records;
}

Future<std::optional<std::vector<WriteOutcome>>> MacroPageLogic::clearKeys(int64_t slot, int64_t expected,
                                                                          std::shared_ptr<ClearStop> stop) {
  auto self = this->self<MacroPageLogic>();
  // The keyboard left the profile since the walk found it there (its own profile key): what
  // was read may be another profile's, and a write would land in another profile.
  const uint64_t moves = _model->keyboardMoves();
  const auto left = [this, moves, stop] {
    if (_model->keyboardMoves() == moves) return false;
    stop->moved = true;
    stop->failure = kLeftTheProfile;
    return true;
  };
  // The keys as the keyboard holds them now (a key given the macro, or given something else,
  // since the page opened is swept as it is), every one of them: without the whole sweep a
  // key would keep pointing to the slot.
  auto failure = std::make_shared<std::string>();
  auto reading = readEveryKey(expected, failure);
  const auto records = co_await reading;
  if (!records) {
    stop->failure = *failure;
    co_return std::nullopt;
  }
  std::vector<WriteOutcome> taken;
  for (const int64_t key : clearMacroKeys(*records, slot)) {
    if (left()) co_return std::nullopt;
    auto writing = model::outcomeOf(_model->writeKeyInfo(key, (*records)[static_cast<size_t>(key)]));
    const WriteOutcome written = co_await writing;
    if (!written.taken) {
      stop->failure = written.failure;
      co_return std::nullopt;
    }
    taken.push_back(written);
  }
  if (left()) co_return std::nullopt;
  co_return taken;
}

std::string MacroPageLogic::profileName(int64_t profile) const {
  return text(l10n::TextKey::profile) + " " + std::to_string(profile + 1);
}

Future<std::optional<std::vector<WriteOutcome>>> MacroPageLogic::clearEveryProfile(
    int64_t slot, std::shared_ptr<std::string> failure) {
  auto self = this->self<MacroPageLogic>();
  // The profiles the keyboard has, and the one it is on: the user's.
  std::shared_ptr<client::SystemInfo> system;
  try {
    auto reading = _model->freshSystemInfo();
    system = co_await reading;
  } catch (const std::exception& e) {
    print(std::string("No system information: ") + e.what());
  }
  int64_t profiles = 0;
  std::optional<int64_t> user;
  try {
    if (system) {
      profiles = system->cfgRange();
      if (const auto selection = system->cfgSelection()) user = model::profileOf(*selection);
    }
  } catch (const std::exception& e) {
    print(std::string("No system information: ") + e.what());
  }
  if (!user) {
    *failure = "Failed to get system info";
    co_return std::nullopt;
  }
  // A count of profiles that leaves out the one the keyboard is on (or none at all) tells
  // nothing of the profiles whose keys may play the macro: no walk over them is whole.
  if (profiles <= *user) {
    *failure = text(l10n::TextKey::macroDeleteNoProfileCount) + " (" + profileName(*user) + ", " +
               std::to_string(profiles) + ")";
    co_return std::nullopt;
  }
  auto counting = knownKeyCount();
  const int64_t expected = co_await counting;

  // The other profiles first, each saved on its own while the keyboard is on it; the user's
  // profile last, back where the delete started. A profile the keyboard left during its visit
  // (its own profile key) is visited again.
  constexpr int kVisits = 2;
  int64_t on = *user;  // the profile the keyboard is on, as its answers tell
  bool visited = false;
  std::optional<int64_t> stuck;  // the profile whose keys were not all cleared
  std::string why;
  for (int64_t profile = 0; profile < profiles && !stuck; ++profile) {
    if (profile == *user) continue;
    visited = true;
    for (int visit = 1; visit <= kVisits && !stuck; ++visit) {
      const uint64_t moves = _model->keyboardMoves();
      auto switching = _model->switchProfile(profile);
      const auto switched = co_await switching;
      if (!switched.carriedOut()) {
        // The keyboard is where its system record, read again, says (none: not known).
        if (switched.profile) on = *switched.profile;
        // Its own profile key moved it meanwhile: the visit is made again.
        const bool moved = _model->keyboardMoves() != moves;
        if (moved && switched.profile && visit < kVisits) continue;
        stuck = profile;
        why = moved ? kLeftTheProfile : switched.failure;
        break;
      }
      on = profile;
      auto stop = std::make_shared<ClearStop>();
      auto clearing = clearKeys(slot, expected, stop);
      const auto cleared = co_await clearing;
      if (!cleared) {
        on = _model->keyboardProfile().value_or(on);
        if (stop->moved && visit < kVisits) {
          print("The keyboard left " + profileName(profile) + " during the delete: it is visited again");
          continue;
        }
        stuck = profile;
        why = stop->failure;
        break;
      }
      if (!cleared->empty()) {
        ChangeWrites writes;
        for (const WriteOutcome& written : *cleared) writes.push_back(Future<WriteOutcome>::ready(written));
        auto committed = _model->commit(std::move(writes));
        const model::CommitAnswer answer = co_await committed;
        if (!answer.saved()) {
          stuck = profile;
          why = answer.failure;
        }
      }
      break;
    }
  }
  // Back on the user's profile, also after a failure (a switch that was not answered as taken
  // may still have reached the keyboard).
  bool back = true;
  if (visited) {
    auto returning = _model->switchProfile(*user);
    const auto returned = co_await returning;
    // Not taken: the keyboard is on the profile its system record names when read again,
    // which need not be the one the visits left it on; not known when that read failed.
    const std::optional<int64_t> now = returned.profile;
    if (!returned.carriedOut()) print(returned.failure);
    if (now) on = *now;
    back = now == user;
  }
  std::optional<std::vector<WriteOutcome>> own;
  if (!stuck && back) {
    // The user's profile is cleared where the keyboard is on it; a switch made on the keyboard
    // meanwhile is the user's, and is followed: the delete ends there.
    auto stop = std::make_shared<ClearStop>();
    auto clearing = clearKeys(slot, expected, stop);
    own = co_await clearing;
    if (!own) {
      stuck = *user;
      why = stop->failure;
    }
  }
  // The pages follow the profile the keyboard is on, as the model knows it now (a switch on the
  // keyboard since the walk's last one included), and read it afresh: one opened during the
  // visits showed another profile.
  if (visited && _context != nullptr) _context->activeProfile.set(_model->keyboardProfile().value_or(on));
  std::string told;
  if (stuck) {
    told = profileName(*stuck) + ": " + text(l10n::TextKey::macroDeleteKeysLeft);
    if (!why.empty()) told += " (" + why + ")";
  }
  if (!back) {
    if (!told.empty()) told += " ";
    told += profileName(on) + ": " + text(l10n::TextKey::macroDeleteProfileLeft);
  }
  if (!told.empty()) {
    *failure = told;
    co_return std::nullopt;
  }
  co_return own;
}

Future<bool> MacroPageLogic::remove(MacroRef macro) {
  auto self = this->self<MacroPageLogic>();
  const auto at = std::find(_macros.begin(), _macros.end(), macro);
  if (!macro || at == _macros.end() || _deleting || _selectionHeld) co_return false;
  _deleting = true;
  ++_busy;
  // The delete visits every profile of the keyboard: the user switches none meanwhile.
  model::ProfileHold hold = _context != nullptr ? model::ProfileHold(*_context) : model::ProfileHold();
  const auto position = static_cast<size_t>(at - _macros.begin());
  const int64_t slot = macro->index;
  _macros.erase(at);
  if (_selected == macro) {
    _selected = position < _macros.size() ? _macros[position] : (_macros.empty() ? nullptr : _macros.back());
  }
  macrosChanged();
  changed();
  // The slot keeps its name on the keyboard: the macro is back where it stood.
  const auto putBack = [this, macro, position] {
    _macros.insert(_macros.begin() + static_cast<std::ptrdiff_t>(std::min(position, _macros.size())), macro);
    _selected = macro;
    macrosChanged();
  };
  // Keys first, the name last: while a key of any profile points to the slot, the slot keeps
  // its name (a free slot is the next add's).
  auto failure = std::make_shared<std::string>();
  auto clearing = clearEveryProfile(slot, failure);
  const auto own = co_await clearing;
  if (!own) {
    putBack();
    _deleting = false;
    hold.release();
    co_return ended(*failure);
  }
  auto naming = writeName(slot, std::string());
  const WriteOutcome named = co_await naming;
  // The user's profile's keys and the name are saved together.
  ChangeWrites writes;
  for (const WriteOutcome& written : *own) writes.push_back(Future<WriteOutcome>::ready(written));
  writes.push_back(Future<WriteOutcome>::ready(named));
  if (named.taken) {
    // The slot is free once the keyboard took its empty name.
    _slots.releaseSlot(slot);
  } else {
    putBack();
  }
  auto committed = _model->commit(std::move(writes));
  const std::string outcome = (co_await committed).failure;
  _deleting = false;
  hold.release();
  co_return ended(outcome);
}

bool MacroPageLogic::unsavedSteps(const MacroRef& macro) const { return _work->unsaved(macro); }

Future<bool> MacroPageLogic::save(MacroRef macro) {
  auto self = this->self<MacroPageLogic>();
  if (!macro) co_return false;
  script::DiagnosticsCapture lines;
  auto bytes = _slots.scriptForWrite(*macro, lines);
  if (!bytes) {
    report(lines.lines.empty() ? std::string(kFailedScriptWrite) : lines.lines.back());
    co_return false;
  }
  if (const auto* read = slotRead(macro->index); !read || !read->script) {
    report("No script found for index " + std::to_string(macro->index));
    co_return false;
  }
  ++_busy;
  auto committed = _model->commit(ChangeWrites{writeScript(macro->index, *bytes)});
  const model::CommitAnswer answer = co_await committed;
  // The stored script follows only what the keyboard took.
  if (!answer.refusedAt(0)) _slots.scripts[macro->index] = std::move(*bytes);
  co_return ended(answer.failure);
}

Future<bool> MacroPageLogic::importFile() {
  auto self = this->self<MacroPageLogic>();
  if (!canImport()) co_return false;
  ++_busy;
  auto choosing = _dialogs->chooseImport();
  const std::optional<std::string> path = co_await choosing;
  if (disposed()) {
    --_busy;
    co_return false;
  }
  if (!path) {
    print("Can't read file or canceled");
    --_busy;
    co_return false;
  }
  std::error_code error;
  const uint64_t size = std::filesystem::file_size(*path, error);
  std::string refused;
  std::vector<uint8_t> file;
  // A file that cannot be read is named in the user's language; the system's reason goes to
  // the console.
  const auto unreadable = [&](const std::string& reason) {
    print("Can't read the file " + *path + ": " + reason);
    const std::string name = std::filesystem::path(*path).filename().string();
    return withValue(text(l10n::TextKey::macroFileUnreadable), name.empty() ? *path : name);
  };
  if (error) {
    refused = unreadable(error.message());
  } else if (auto tooShortOrLong = _slots.checkImportSize(size)) {
    refused = *tooShortOrLong;
  } else {
    // Never more than the name area and the largest script a slot takes.
    const auto slot = _slots.smallestFreeSlot();
    const uint64_t cap = script::kMacroNameAreaSize + uint64_t{_slots.capacity(*slot).value_or(0)} + kPadding;
    auto read = model::readPlainFile(*path, static_cast<size_t>(cap));
    if (read.bytes) {
      file = std::move(*read.bytes);
    } else {
      refused = unreadable(read.failure);
    }
  }
  if (refused.empty()) {
    // A file cut short or not a macro's at all: its steps would come out lost or made up.
    const auto read = script::readMacroFile(file);
    if (read && !script::Macro::decodesToWholeSteps(read->script)) refused = text(l10n::TextKey::macroFileBroken);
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
    report(refused);
    --_busy;
    co_return false;
  }
  auto macro = std::make_shared<script::Macro>(std::move(import->macro));
  const int64_t slot = import->index;
  // A name longer than the slot's record holds would leave the slot nameless, and so free.
  const std::string fitted = fittedName(slot, macro->name);
  if (fitted.empty()) {
    // Not one character fits: the macro would be gone at the next load.
    _slots.releaseSlot(slot);
    report(text(l10n::TextKey::macroNameNoRoom));
    --_busy;
    co_return false;
  }
  const bool shortened = fitted != macro->name;
  macro->name = fitted;
  _macros.push_back(macro);
  if (!_selectionHeld) _selected = macro;
  macrosChanged();
  changed();
  // The script first: the name makes the slot a macro at the next load, so it is written only
  // once the keyboard took the script.
  auto writing = writeScript(slot, import->script);
  const WriteOutcome written = co_await writing;
  if (!written.taken) {
    undoAdd(macro);
    auto committed = _model->commit(ChangeWrites{Future<WriteOutcome>::ready(written)});
    const std::string failure = (co_await committed).failure;
    co_return ended(failure);
  }
  auto committed = _model->commit(ChangeWrites{Future<WriteOutcome>::ready(written), writeName(slot, macro->name)});
  const model::CommitAnswer answer = co_await committed;
  const std::string failure = answer.failure;
  if (!answer.refusedAt(1)) {
    _slots.scripts[slot] = std::move(import->script);
  } else {
    undoAdd(macro);
  }
  const bool done = ended(failure);
  if (done && shortened) report(text(l10n::TextKey::macroNameShortened));
  co_return done;
}

std::vector<uint8_t> MacroPageLogic::fileOf(const std::string& name, const std::vector<uint8_t>& script) {
  return script::writeMacroFile(name, script);
}

Future<bool> MacroPageLogic::exportSelected() {
  auto self = this->self<MacroPageLogic>();
  if (!canExport()) co_return false;
  _exporting = true;
  const MacroRef macro = _selected;
  const std::vector<uint8_t> file = fileOf(macro->name, _slots.scripts[macro->index]);
  auto choosing =
      _dialogs->chooseExport(script::suggestedFileName(macro->name, _slots.defaultName(macro->index)));
  const std::optional<std::string> path = co_await choosing;
  _exporting = false;
  if (!path) co_return false;
  if (const auto special = model::notAWritableFile(*path)) {
    report("Can't write the file " + *path + ": " + *special);
    co_return false;
  }
  std::ofstream out(*path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  out.close();
  if (!out) {
    report("Can't write the file " + *path);
    co_return false;
  }
  co_return true;
}

}  // namespace quillon::macros
