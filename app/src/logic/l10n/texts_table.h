// The built-in text table: the keys of the application's texts and, per language, one text
// for each key, compiled from texts/app_<language>.arb by gen_texts.py.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include <QString>
#include <QStringView>

#include "logic/l10n/text_keys_generated.h"

namespace quillon::l10n {

// Every text key, in the order of the text files. A key that is a C++ keyword has a trailing
// "_" here and in its getter (TextKey::delete_ for the key "delete"); keyName gives the key.
enum class TextKey : uint16_t {
#define QUILLON_TEXT_KEY_ENUM(getter, key) getter,
  QUILLON_TEXT_KEYS(QUILLON_TEXT_KEY_ENUM)
#undef QUILLON_TEXT_KEY_ENUM
};
inline constexpr size_t kTextKeyCount = QUILLON_TEXT_KEY_COUNT;

// The languages that have texts of their own, alphabetically.
enum class Language : uint8_t { de, en, es, fil, fr, id, ja, ko, pt, ru, th, vi, zh };
inline constexpr size_t kLanguageCount = 13;

// The key of a text as the text files and the translation service spell it ("default_").
std::string_view keyName(TextKey key);
// The key named `name`; none for a name that is not a key.
std::optional<TextKey> keyFromName(QStringView name);

// The language's code ("fil"), and the language of a code (none for any other).
std::string_view languageCode(Language language);
std::optional<Language> languageFromCode(QStringView code);

// The built-in text of a key in a language. Constant, made on first use for the whole table.
const QString& builtInText(Language language, TextKey key);
// Whether the language's text file was there when the application was built; without it the
// language shows the English texts.
bool hasTextFile(Language language);

namespace detail {

struct RawText {
  const char* utf8;
  size_t size;
};
struct LanguageTexts {
  bool hasFile;
  RawText texts[kTextKeyCount];
};
// The generated table, indexed by Language.
extern const LanguageTexts kLanguageTexts[kLanguageCount];

}  // namespace detail
}  // namespace quillon::l10n
