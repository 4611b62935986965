/*
 * Converts the generated UTF-8 texts into QStrings once and maps keys and languages to their
 * spelled names and back. The names, the codes and the texts sit in arrays indexed by the integer
 * value of TextKey or Language, so each array must keep its enum's order. Lookups by enum use the
 * value as an index unchecked; the two lookups from a string return none when nothing matches.
 */
#include "logic/l10n/texts_table.h"

#include <QHash>

#include <array>
#include <memory>

namespace quillon::l10n {
namespace {

// Expands the same key list as TextKey but takes the second macro argument, so entry k names the
// key with value k.
constexpr std::string_view kKeyNames[kTextKeyCount] = {
#define QUILLON_TEXT_KEY_NAME(getter, key) key,
    QUILLON_TEXT_KEYS(QUILLON_TEXT_KEY_NAME)
#undef QUILLON_TEXT_KEY_NAME
};

constexpr std::string_view kLanguageCodes[kLanguageCount] = {
    "de", "en", "es", "fil", "fr", "id", "ja", "ko", "pt", "ru", "th", "vi", "zh"};

using Table = std::array<std::array<QString, kTextKeyCount>, kLanguageCount>;

const Table& table() {
  // Being a function-local static, the table is filled once even if several threads make the first
  // call together.
  static const std::unique_ptr<const Table> texts = [] {
    auto t = std::make_unique<Table>();
    for (size_t l = 0; l < kLanguageCount; ++l) {
      for (size_t k = 0; k < kTextKeyCount; ++k) {
        const auto& raw = detail::kLanguageTexts[l].texts[k];
        (*t)[l][k] = QString::fromUtf8(raw.utf8, static_cast<qsizetype>(raw.size));
      }
    }
    return std::unique_ptr<const Table>(std::move(t));
  }();
  return *texts;
}

}  // namespace

std::string_view keyName(TextKey key) { return kKeyNames[static_cast<size_t>(key)]; }

std::optional<TextKey> keyFromName(QStringView name) {
  static const QHash<QString, TextKey> byName = [] {
    QHash<QString, TextKey> map;
    for (size_t k = 0; k < kTextKeyCount; ++k) {
      map.insert(QString::fromLatin1(kKeyNames[k].data(), static_cast<qsizetype>(kKeyNames[k].size())),
                 static_cast<TextKey>(k));
    }
    return map;
  }();
  const auto it = byName.constFind(name.toString());
  if (it == byName.constEnd()) return std::nullopt;
  return *it;
}

std::string_view languageCode(Language language) {
  return kLanguageCodes[static_cast<size_t>(language)];
}

std::optional<Language> languageFromCode(QStringView code) {
  for (size_t l = 0; l < kLanguageCount; ++l) {
    // The match is exact and case-sensitive, so "EN" or "pt-BR" finds no language.
    if (code == QLatin1String(kLanguageCodes[l].data(), static_cast<qsizetype>(kLanguageCodes[l].size()))) {
      return static_cast<Language>(l);
    }
  }
  return std::nullopt;
}

const QString& builtInText(Language language, TextKey key) {
  return table()[static_cast<size_t>(language)][static_cast<size_t>(key)];
}

bool hasTextFile(Language language) {
  return detail::kLanguageTexts[static_cast<size_t>(language)].hasFile;
}

}  // namespace quillon::l10n
