/*
 * Reads the firmware information document into release notes, kept per product and model and for
 * the application, and gives version words their text form. Loading parses the whole text first
 * and then offers the document's store address to the process-wide application context. Structural
 * errors travel as FirmwareFormatError up to the loader, which logs them and answers none. An
 * unreadable release date is milder: it costs only that release.
 */
#include "logic/firmware/firmware_info.h"

#include <charconv>

#include "bridge/diagnostics.h"
#include "device/app_context.h"
#include "logic/firmware/firmware_store.h"

namespace quillon::firmware {

std::string toStrVersion(int64_t word) {
  // Going through an unsigned type makes the shifts well defined for negative input too. For
  // example 2627 (0x0A43) gives 2627 >> 11 = 1, (2627 >> 6) & 31 = 9 and 2627 & 63 = 3, so
  // "1.9.3".
  const auto w = static_cast<uint64_t>(word) & 0xFFFF;
  return std::to_string((w >> 11) & 0x1F) + "." + std::to_string((w >> 6) & 0x1F) + "." +
         std::to_string(w & 0x3F);
}

int64_t parseIntegerKey(const std::string& key) {
  std::string_view digits = key;
  bool negative = false;
  if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) {
    negative = digits[0] == '-';
    digits.remove_prefix(1);
  }
  int base = 10;
  // "0x1A" is read as 26. A bare "0x" is too short for this branch, stays decimal and is refused
  // below, because reading stops at the "x".
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    base = 16;
    digits.remove_prefix(2);
  }
  int64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
  // from_chars succeeds on a valid beginning, so "12ab" would pass as 12 without the comparison of
  // `end`. A number too large for 64 bits arrives as an error code.
  if (digits.empty() || error != std::errc{} || end != digits.data() + digits.size()) {
    throw FirmwareFormatError("\"" + key + "\" is not an integer");
  }
  return negative ? -value : value;
}

namespace {

// The calendar date in ISO 8601's form: four digits, "-", two, "-", two, then nothing or a time
// after "T" (or a space). Qt's own reading takes any punctuation between the numbers
// ("2025/03/14"), which the document's format does not allow.
bool isoCalendarDate(const QString& text) {
  // The length test comes first because the checks below index up to character 9.
  if (text.size() < 10) return false;
  for (int i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    // isDigit() also accepts digits of other scripts, hence the additional limit to ASCII.
    if (!text[i].isDigit() || text[i].unicode() > 0x7F) return false;
  }
  if (text[4] != u'-' || text[7] != u'-') return false;
  return text.size() == 10 || text[10] == u'T' || text[10] == u' ';
}

QDateTime parseDate(const JsonNode& node) {
  const QString text = QString::fromStdString(node.text());
  if (!isoCalendarDate(text)) return {};
  // Text of the right shape can still name no real day: 2025-02-30 fails every reading below and
  // comes back invalid.
  QDateTime date = QDateTime::fromString(text, Qt::ISODateWithMs);
  if (!date.isValid()) date = QDateTime::fromString(text, Qt::ISODate);
  if (!date.isValid()) {
    const QDate day = QDate::fromString(text, Qt::ISODate);
    if (day.isValid()) date = QDateTime(day, QTime(0, 0));
  }
  // An unreadable date is kept as an invalid one: its release is left out of the list alone.
  return date;
}

// Keeps the document's order. Only a bad date is forgiven; a missing key or wrong type in one
// entry still throws and ends the whole read.
std::vector<Changes> changeList(const JsonNode& list) {
  list.array();
  std::vector<Changes> out;
  for (size_t i = 0; i < list.size(); ++i) {
    Changes c = Changes::fromJson(list.at(i));
    if (c.date.isValid()) {
      out.push_back(std::move(c));
    } else {
      client::printLine("Firmware information: release " + c.version + " left out (unreadable date)");
    }
  }
  return out;
}

}  // namespace

Changes Changes::fromJson(const JsonNode& entry) {
  entry.object();
  Changes c;
  const JsonNode groups = entry["change_logs"];
  groups.array();
  for (size_t i = 0; i < groups.size(); ++i) {
    const JsonNode group = groups.at(i).object();
    const std::string type = group["type"].text();
    const JsonNode messages = group["messages"];
    messages.array();
    std::vector<std::string> texts;
    for (size_t m = 0; m < messages.size(); ++m) texts.push_back(messages.at(m).text());
    // A linear search over a vector keeps the kinds in the order they first appear, which a sorted
    // map would lose.
    auto it = std::find_if(c.changeLogs.begin(), c.changeLogs.end(),
                           [&](const auto& g) { return g.first == type; });
    if (it == c.changeLogs.end()) {
      c.changeLogs.emplace_back(type, std::move(texts));
    } else {
      it->second.insert(it->second.end(), texts.begin(), texts.end());
    }
  }
  const JsonNode version = entry["version"];
  // A version may be written either way: the number 2627 becomes "1.9.3", while a text is kept as
  // it stands.
  if (version.isInteger()) {
    c.version = firmware::toStrVersion(version.integer());
  } else {
    c.version = version.text();
  }
  c.date = parseDate(entry["date"]);
  return c;
}

FirmwareInfo FirmwareInfo::fromJson(const JsonNode& document) {
  FirmwareInfo info;
  const JsonNode products = document["firmware_desc"];
  products.object();
  for (const QString& p : products.keys()) {
    const int64_t pid = parseIntegerKey(p.toStdString());
    const JsonNode models = products[p];
    models.object();
    for (const QString& m : models.keys()) {
      const int64_t model = parseIntegerKey(m.toStdString());
      const JsonNode desc = models[m];
      desc.object();
      FirmwareDesc d;
      d.modelCode = model;
      d.modelName = desc["model_name"].text();
      d.changes = changeList(desc["changes"]);
      // Keys are compared as numbers, so "0x10" and "16" name the same entry, and the one visited
      // later replaces the earlier.
      info.firmwareDesc[{pid, model}] = std::move(d);
    }
  }
  const JsonNode driver = document["driver_desc"];
  driver.object();
  info.driverDesc.changes = changeList(driver["changes"]);
  info.firmwareUrl = document["firmware_url"].optText();
  (void)document["description"].text();
  return info;
}

FirmwareInfo FirmwareInfo::fromJsonText(const QByteArray& text) {
  return fromJson(JsonNode::parse(text.trimmed().isEmpty() ? QByteArray("{}") : text));
}

std::optional<FirmwareInfo> loadFirmwareInfo(const QByteArray& text) {
  try {
    // Everything must parse before the address is looked at, so an error in the last release note
    // also keeps the address from being set. A refused address still stands in the returned
    // document's firmwareUrl.
    FirmwareInfo info = FirmwareInfo::fromJsonText(text);
    if (info.firmwareUrl) {
      std::string why;
      if (isAllowedStoreBase(*info.firmwareUrl, why)) {
        model::AppContext::instance().firmwareBaseUrl = *info.firmwareUrl;
      } else {
        client::printLine("Firmware information: store address refused (" + why + ")");
      }
    }
    return info;
  } catch (const FirmwareFormatError& e) {
    client::printLine(std::string("Failed to read the firmware information: ") + e.what());
    return std::nullopt;
  }
}

}  // namespace quillon::firmware
