// The keyboard's backlight effects: six groups (the effect record's mode) of 45 effects in all
// (the sub-mode is the position within the group), named by text key, and the memory of the
// sub-mode last seen or chosen in each group that the group tiles show and re-apply.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <QString>

#include "logic/l10n/app_localizations.h"
#include "logic/l10n/texts_table.h"

namespace quillon::lighting {

struct EffectGroup {
  int mode;
  l10n::TextKey name;
  std::string_view icon;  // asset path
  std::span<const l10n::TextKey> effects;
};

inline constexpr int kEffectGroupCount = 6;
inline constexpr int kRainbowGroup = 1;

// The six groups in mode order.
std::span<const EffectGroup, kEffectGroupCount> effectGroups();
// The group of a mode; none for a mode outside 0 to 5.
const EffectGroup* effectGroup(int64_t mode);
// The icon of a group tile: the group's own for modes 0 to 4, the basic group's for any other.
std::string_view iconForMode(int64_t mode);
// Whether sub-mode `subMode` names an effect of group `mode`.
bool isEffect(int64_t mode, int64_t subMode);

// The effect names of the six groups in one locale's texts, made anew only when the locale
// changes.
class LedEffectTypes {
 public:
  void init(const l10n::AppLocalizations& texts);
  // The names of group `mode` (empty for a mode outside 0 to 5, or before init).
  const std::vector<QString>& names(int64_t mode) const;
  const QString& localeName() const { return _locale; }

 private:
  QString _locale;
  bool _made = false;
  std::array<std::vector<QString>, kEffectGroupCount> _names;
};

// A choice of effect: the record's new mode and sub-mode.
struct EffectChoice {
  int64_t mode = 0;
  int64_t subMode = 0;
  friend bool operator==(const EffectChoice&, const EffectChoice&) = default;
};

// What a group tile shows.
struct GroupTile {
  bool selected = false;
  // The position marked in the group's list; none when the remembered sub-mode lies beyond
  // the group (a value the keyboard reported).
  std::optional<int64_t> shownSubMode;
  friend bool operator==(const GroupTile&, const GroupTile&) = default;
};

// The sub-mode last seen or chosen per group. The keyboard's record is the truth for its own
// group: reading it (the page opening, a profile change) and every build of the tiles take its
// sub-mode as the entry of its group, so a tile never writes sub-mode 0 or a stale sub-mode
// over the keyboard's effect. The other groups keep what was chosen in them during the run.
class SubModeMemory {
 public:
  // The process's memory, shared by both frames and every keyboard of the run.
  static SubModeMemory& shared();

  // The keyboard's record read or shown: its group's entry becomes its sub-mode. A mode
  // outside the groups is not remembered.
  void remember(int64_t mode, int64_t subMode);
  // The entry of a group; none when nothing was remembered for it.
  std::optional<int64_t> entry(int group) const;
  void clear() { _entries.clear(); }

  // Tile `group` for the record (mode, subMode): selected when the record is in the group,
  // whose sub-mode it then remembers; the shown position is the entry (0 without one), none
  // when that lies beyond the group.
  GroupTile tile(int group, int64_t mode, int64_t subMode);
  // A tap on tile `group`: the group with its shown sub-mode (0 when none is shown).
  EffectChoice tap(int group) const;
  // An entry chosen in group `group`'s list; remembered. None for a position outside it.
  std::optional<EffectChoice> choose(int group, int64_t position);

 private:
  std::map<int, int64_t> _entries;
};

}  // namespace quillon::lighting
