/*
 * Turns locale tags into comparable codes and picks the supported entry that best serves a list of
 * preferred locales. systemPreferredLocales reads the system's languages, preferredLocalesOf
 * parses them with Locale::fromTag, and resolveLocale compares the results with the supported
 * entries. Equality is exact and case-sensitive, so matching relies on fromTag having fixed the
 * case and on the constructor having replaced deprecated codes on both sides.
 */
#include "logic/l10n/locale.h"

#include <QLocale>
#include <QStringList>

#include <algorithm>
#include <array>
#include <utility>

namespace quillon::l10n {
namespace {

using Replacement = std::pair<const char*, const char*>;

// Deprecated language subtags with a preferred value, as the IANA Language Subtag Registry
// lists them.
constexpr std::array kDeprecatedLanguages = {
    Replacement{"in", "id"},   Replacement{"iw", "he"},   Replacement{"ji", "yi"},
    Replacement{"jw", "jv"},   Replacement{"mo", "ro"},   Replacement{"aam", "aas"},
    Replacement{"adp", "dz"},  Replacement{"aue", "ktz"}, Replacement{"ayx", "nun"},
    Replacement{"bgm", "bcg"}, Replacement{"bjd", "drl"}, Replacement{"ccq", "rki"},
    Replacement{"cjr", "mom"}, Replacement{"cka", "cmr"}, Replacement{"cmk", "xch"},
    Replacement{"coy", "pij"}, Replacement{"cqu", "quh"}, Replacement{"drh", "khk"},
    Replacement{"drw", "prs"}, Replacement{"gav", "dev"}, Replacement{"gfx", "vaj"},
    Replacement{"ggn", "gvr"}, Replacement{"gti", "nyc"}, Replacement{"guv", "duz"},
    Replacement{"hrr", "jal"}, Replacement{"ibi", "opa"}, Replacement{"ilw", "gal"},
    Replacement{"jeg", "oyb"}, Replacement{"kgc", "tdf"}, Replacement{"kgh", "kml"},
    Replacement{"koj", "kwv"}, Replacement{"krm", "bmf"}, Replacement{"ktr", "dtp"},
    Replacement{"kvs", "gdj"}, Replacement{"kwq", "yam"}, Replacement{"kxe", "tvd"},
    Replacement{"kzj", "dtp"}, Replacement{"kzt", "dtp"}, Replacement{"lii", "raq"},
    Replacement{"lmm", "rmx"}, Replacement{"meg", "cir"}, Replacement{"mst", "mry"},
    Replacement{"mwj", "vaj"}, Replacement{"myt", "mry"}, Replacement{"nad", "xny"},
    Replacement{"ncp", "kdz"}, Replacement{"nnx", "ngv"}, Replacement{"nts", "pij"},
    Replacement{"oun", "vaj"}, Replacement{"pcr", "adx"}, Replacement{"pmc", "huw"},
    Replacement{"pmu", "phr"}, Replacement{"ppa", "bfy"}, Replacement{"ppr", "lcq"},
    Replacement{"pry", "prt"}, Replacement{"puz", "pub"}, Replacement{"sca", "hle"},
    Replacement{"skk", "oyb"}, Replacement{"tdu", "dtp"}, Replacement{"thc", "tpo"},
    Replacement{"thx", "oyb"}, Replacement{"tie", "ras"}, Replacement{"tkk", "twm"},
    Replacement{"tlw", "weo"}, Replacement{"tmp", "tyj"}, Replacement{"tne", "kak"},
    Replacement{"tnf", "prs"}, Replacement{"tsf", "taj"}, Replacement{"uok", "ema"},
    Replacement{"xba", "cax"}, Replacement{"xia", "acn"}, Replacement{"xkh", "waw"},
    Replacement{"xsj", "suj"}, Replacement{"ybd", "rki"}, Replacement{"yma", "lrr"},
    Replacement{"ymt", "mtm"}, Replacement{"yos", "zom"}, Replacement{"yuu", "yug"},
};

// Deprecated region subtags with a preferred value.
constexpr std::array kDeprecatedRegions = {
    Replacement{"BU", "MM"}, Replacement{"DD", "DE"}, Replacement{"FX", "FR"},
    Replacement{"TP", "TL"}, Replacement{"YD", "YE"}, Replacement{"ZR", "CD"},
};

// A case-sensitive scan that replaces once: the result is not looked up again, so a table entry
// must point straight at the final code.
template <size_t N>
QString replaced(QStringView code, const std::array<Replacement, N>& table) {
  for (const auto& [from, to] : table) {
    if (code == QLatin1String(from)) return QLatin1String(to);
  }
  return code.toString();
}

// Accepts ASCII letters only, and is true for an empty view, so callers test the size as well.
bool isAlpha(QStringView s) {
  return std::all_of(s.begin(), s.end(), [](QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
  });
}
bool isDigits(QStringView s) {
  return std::all_of(s.begin(), s.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

}  // namespace

QString currentLanguageCode(QStringView language) { return replaced(language, kDeprecatedLanguages); }
QString currentCountryCode(QStringView country) { return replaced(country, kDeprecatedRegions); }

// Replaces deprecated codes but leaves the case alone: a language given as "DE" would not equal
// the entry "de". Text from outside goes through fromTag, which fixes the case first.
Locale::Locale(QStringView language, QStringView country, QStringView script)
    : language_(currentLanguageCode(language)),
      script_(script.toString()),
      country_(currentCountryCode(country)) {}

Locale Locale::fromTag(QStringView tag) {
  // An encoding or modifier ("de_DE.UTF-8", "sr_RS@latin") is not part of the locale.
  const qsizetype end = std::min(tag.indexOf(u'.') < 0 ? tag.size() : tag.indexOf(u'.'),
                                 tag.indexOf(u'@') < 0 ? tag.size() : tag.indexOf(u'@'));
  // Cut before splitting, so that "de_DE.UTF-8" leaves "DE" as a two-letter part. With both signs
  // present, the earlier one ends the tag.
  tag = tag.left(end);
  QString language;
  QString script;
  QString country;
  int index = 0;
  // Two nested splits let both separators mix in one tag, as in "zh-Hans_CN".
  for (const QStringView part : tag.tokenize(u'-')) {
    for (const QStringView sub : part.tokenize(u'_')) {
      // The first part is the language whatever its length, even when it is empty.
      if (index++ == 0) {
        language = sub.toString().toLower();
      } else if (script.isEmpty() && country.isEmpty() && sub.size() == 4 && isAlpha(sub)) {
        // A script counts only before the country, and the first one wins; "hANS" becomes "Hans".
        script = sub.left(1).toString().toUpper() + sub.mid(1).toString().toLower();
      } else if (country.isEmpty() && ((sub.size() == 2 && isAlpha(sub)) ||
                                       (sub.size() == 3 && isDigits(sub)))) {
        // Only the first country is kept. In "es-419" the three digits pass as the country and
        // upper-casing leaves them unchanged.
        country = sub.toString().toUpper();
      }
    }
  }
  return Locale(language, country, script);
}

QString Locale::name() const {
  QString out = language_;
  if (!script_.isEmpty()) out += u'_' + script_;
  if (!country_.isEmpty()) out += u'_' + country_;
  return out;
}

QString Locale::tag() const {
  QString out = language_;
  if (!script_.isEmpty()) out += u'-' + script_;
  if (!country_.isEmpty()) out += u'-' + country_;
  return out;
}

QString canonicalLocaleName(QStringView name) {
  if (name == u"C") return QStringLiteral("en_ISO");
  // Past this line the name has at least five characters, so reading name[2] and name[3] stays in
  // range.
  if (name.size() <= 4) return name.toString();
  qsizetype separator = -1;
  if (name[2] == u'-' || name[2] == u'_') {
    separator = 2;
  } else if (name[3] == u'-' || name[3] == u'_') {
    separator = 3;
  } else {
    return name.toString();
  }
  QString rest = name.mid(separator + 1).toString();
  // A short rest is taken as a country. A longer one stays as it is, its own separators included:
  // "zh-Hans-CN" gives "zh_Hans-CN".
  if (rest.size() < 4) rest = rest.toUpper();
  return name.left(separator).toString() + u'_' + rest;
}

// The order also steers resolveLocale, which takes the first entry that matches: "es" stands
// before "es-ES", so "es-MX" resolves to "es". The first entry, "de", is the last resort when
// nothing matches.
const std::vector<Locale>& supportedLocales() {
  static const std::vector<Locale> entries = {
      Locale(u"de"), Locale(u"en"),  Locale(u"es"), Locale(u"es", u"ES"),
      Locale(u"fil"), Locale(u"fr"), Locale(u"id"), Locale(u"ja"),
      Locale(u"ko"), Locale(u"pt"),  Locale(u"pt", u"PT"), Locale(u"ru"),
      Locale(u"th"), Locale(u"vi"),  Locale(u"zh"), Locale(u"zh", u"CN"),
  };
  return entries;
}

bool isSupportedEntry(const Locale& locale) {
  const auto& entries = supportedLocales();
  return std::find(entries.begin(), entries.end(), locale) != entries.end();
}

Locale resolveLocale(const std::vector<Locale>& preferred, const std::vector<Locale>& supported) {
  // Guards supported.front() at the end, which needs at least one entry.
  if (supported.empty()) return Locale();
  const auto firstWhere = [&](auto pred) -> const Locale* {
    const auto it = std::find_if(supported.begin(), supported.end(), pred);
    return it == supported.end() ? nullptr : &*it;
  };
  // Both point into `supported`, and the chosen entry is copied on return.
  const Locale* languageMatch = nullptr;
  const Locale* countryMatch = nullptr;
  for (size_t i = 0; i < preferred.size(); ++i) {
    const Locale& user = preferred[i];
    if (const Locale* equal = firstWhere([&](const Locale& e) { return e == user; })) {
      return *equal;
    }
    // This match ignores the script: "zh-Hans-CN" equals no entry because of its script, but
    // matches "zh-CN" here.
    if (!user.countryCode().isEmpty()) {
      if (const Locale* match = firstWhere([&](const Locale& e) {
            return e.languageCode() == user.languageCode() && e.countryCode() == user.countryCode();
          })) {
        return *match;
      }
    }
    // Reached once this locale has no closer match of its own. For "pt-BR", "pt-AO", "fr" the "pt"
    // remembered from the first locale is returned here, before "fr" is looked at.
    if (languageMatch) return *languageMatch;
    if (const Locale* match = firstWhere(
            [&](const Locale& e) { return e.languageCode() == user.languageCode(); })) {
      languageMatch = match;
      // A next locale of the same language may match more closely, so the decision waits: "pt-BR"
      // followed by "pt-PT" gives "pt-PT", while "pt-BR" followed by "fr" gives "pt" at once.
      const bool nextSameLanguage =
          i + 1 < preferred.size() && preferred[i + 1].languageCode() == user.languageCode();
      if (i == 0 && !nextSameLanguage) return *languageMatch;
    }
    // Only the first country match is kept, and any language match outranks it: "ca-ES" alone
    // gives "es-ES", but "ca-ES" followed by "fr-CA" gives "fr".
    if (!countryMatch && !user.countryCode().isEmpty()) {
      countryMatch = firstWhere(
          [&](const Locale& e) { return e.countryCode() == user.countryCode(); });
    }
  }
  if (languageMatch) return *languageMatch;
  if (countryMatch) return *countryMatch;
  return supported.front();
}

std::vector<Locale> preferredLocalesOf(const QStringList& uiLanguages, QStringView name) {
  const auto read = [](QStringView tag) {
    // Without a dot indexOf gives -1, and left(-1) returns the whole view, so "C" and "C.UTF-8"
    // both give "C".
    const QStringView base = tag.left(tag.indexOf(u'.'));
    if (base.compare(u"C", Qt::CaseInsensitive) == 0 ||
        base.compare(u"POSIX", Qt::CaseInsensitive) == 0) {
      // fromTag would otherwise read these names as the languages "c" and "posix", which match no
      // entry.
      return Locale(u"en");
    }
    return Locale::fromTag(tag);
  };
  std::vector<Locale> locales;
  for (const QString& tag : uiLanguages) locales.push_back(read(tag));
  // Keeps the list from being empty, so resolveLocale has a locale to match.
  if (locales.empty()) locales.push_back(read(name));
  return locales;
}

std::vector<Locale> systemPreferredLocales() {
  const QLocale system = QLocale::system();
  return preferredLocalesOf(system.uiLanguages(), system.name());
}

}  // namespace quillon::l10n
