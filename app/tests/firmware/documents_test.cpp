// The firmware documents: version texts, the packaged information document, the store's
// configuration, and the address and path rules of the store.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include <string>

#include "device/app_context.h"
#include "logic/firmware/firmware_config.h"
#include "logic/firmware/firmware_info.h"
#include "logic/firmware/firmware_store.h"
#include "logic/firmware/firmware_version_checker.h"

namespace quillon::firmware {
namespace {

// The version word packs the patch into bits 0 to 5, the minor into bits 6 to 10 and the major
// into bits 11 to 15. So 2179 is 2048 + 2 * 64 + 3 and reads as 1.2.3, while 65535 fills all three
// fields.
TEST(VersionText, WordsBecomeMajorMinorPatch) {
  const struct {
    int64_t word;
    const char* text;
  } cases[] = {
      {0, "0.0.0"},       {2179, "1.2.3"},        {65535, "31.31.63"},
      {0x10000 | (1 << 11) | (1 << 6) | 1, "1.1.1"},  // bits above 15 are ignored
      {0x0883, "1.2.3"},  {(2 << 11) | 63, "2.0.63"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(toStrVersion(c.word), c.text) << c.word;
    // The same words go through Changes as well, so the two conversions cannot drift apart
    // unnoticed.
    EXPECT_EQ(Changes::toStrVersion(c.word), c.text);
  }
}

// Builds a document with one release for product 9220, model 1. Both arguments are spliced in as
// raw JSON: a version meant as a text must bring its own quotes, and extraDesc lands right behind
// the 9220 object inside firmware_desc, so it has to start with a comma.
QByteArray infoDocument(const std::string& version = "2179",
                        const std::string& extraDesc = "") {
  return QByteArray::fromStdString(R"({
    "description": "notes",
    "firmware_url": "https://store.example/fw/",
    "firmware_desc": {"9220": {"1": {"model_name": "Sixty", "changes": [
      {"version": )" + version + R"(, "date": "2024-05-01",
       "change_logs": [{"type": "fix", "messages": ["a", "b"]},
                       {"type": "new", "messages": ["c"]},
                       {"type": "fix", "messages": ["d"]}]}]}})" + extraDesc + R"(},
    "driver_desc": {"changes": []}
  })");
}

TEST(FirmwareInfoDocument, ReadsModelNotesByProductAndModel) {
  const FirmwareInfo info = FirmwareInfo::fromJsonText(infoDocument());
  EXPECT_EQ(info.firmwareUrl, "https://store.example/fw/");
  // The notes are keyed by the pair of product and model, both turned from JSON key texts into
  // integers.
  ASSERT_EQ(info.firmwareDesc.count({9220, 1}), 1u);
  const FirmwareDesc& d = info.firmwareDesc.at({9220, 1});
  EXPECT_EQ(d.modelCode, 1);
  EXPECT_EQ(d.modelName, "Sixty");
  ASSERT_EQ(d.changes.size(), 1u);
  const Changes& c = d.changes[0];
  // An integer version is stored as its text, so 2179 arrives here as 1.2.3.
  EXPECT_EQ(c.version, "1.2.3");
  EXPECT_EQ(c.date.date(), QDate(2024, 5, 1));
  // Groups of one kind merge, keeping the first-seen order of kinds.
  ASSERT_EQ(c.changeLogs.size(), 2u);
  EXPECT_EQ(c.changeLogs[0].first, "fix");
  // The second fix group stands behind the new group in the document, yet its message d joins a
  // and b.
  EXPECT_EQ(c.changeLogs[0].second, (std::vector<std::string>{"a", "b", "d"}));
  EXPECT_EQ(c.changeLogs[1].first, "new");
  EXPECT_TRUE(info.driverDesc.changes.empty());
}

TEST(FirmwareInfoDocument, VersionsAreIntegersOrTexts) {
  // The raw string includes the inner quotes, so the reader sees a JSON string. Such a version is
  // kept as written instead of being unpacked like a version word.
  EXPECT_EQ(FirmwareInfo::fromJsonText(infoDocument(R"("beta 7")"))
                .firmwareDesc.at({9220, 1}).changes[0].version,
            "beta 7");
  // A real is neither an integer nor a text, however whole it is.
  for (const char* real : {"2179.0", "2179.5", "2.179e3"}) {
    EXPECT_THROW(FirmwareInfo::fromJsonText(infoDocument(real)), FirmwareFormatError) << real;
  }
}

TEST(FirmwareInfoDocument, KeysAreDecimalOrHexAndTheLaterDuplicateWins) {
  // 0x2404 is 8192 + 1024 + 4 = 9220, and 0x1 is 1. As JSON keys the texts differ from "9220" and
  // "1", so the refusal of repeated keys does not apply. They meet once they are integers, and
  // there the later entry replaces the earlier one.
  const FirmwareInfo info = FirmwareInfo::fromJsonText(
      infoDocument("2179", R"(, "0x2404": {"0x1": {"model_name": "Later", "changes": []}})"));
  EXPECT_EQ(info.firmwareDesc.at({9220, 1}).modelName, "Later");
  EXPECT_EQ(parseIntegerKey("0x2504"), 9476);
  EXPECT_EQ(parseIntegerKey("-3"), -3);
  // The digits must be present and make up the whole text: 12a is not cut down to 12, a bare 0x
  // has no digits, and the last figure does not fit 64 bits.
  for (const char* bad : {"", "x", "12a", "0x", "1.5", "99999999999999999999"}) {
    EXPECT_THROW(parseIntegerKey(bad), FirmwareFormatError) << bad;
  }
}

TEST(FirmwareInfoDocument, MissingOrMistypedKeysFail) {
  // Apart from the empty text, the array and the text that is not JSON, each row has one thing
  // missing or mistyped. An absent firmware_url is no fault, but one that is present must be a
  // string, and the row with "p" fails because a product key must be an integer.
  const char* cases[] = {
      "",    // an empty asset counts as {}
      "[]",  // not an object
      R"({"driver_desc": {"changes": []}, "description": "x"})",
      R"({"firmware_desc": {}, "description": "x"})",
      R"({"firmware_desc": {}, "driver_desc": {"changes": []}})",
      R"({"firmware_desc": {}, "driver_desc": {"changes": []}, "description": 5})",
      R"({"firmware_desc": {}, "driver_desc": {"changes": {}}, "description": "x"})",
      R"({"firmware_desc": {"p": {}}, "driver_desc": {"changes": []}, "description": "x"})",
      R"({"firmware_desc": {"1": {"2": {"model_name": 3, "changes": []}}},
          "driver_desc": {"changes": []}, "description": "x"})",
      R"({"firmware_desc": {}, "driver_desc": {"changes": [{"version": 1, "date": "2024-01-01",
          "change_logs": [{"type": 1, "messages": []}]}]}, "description": "x"})",
      R"({"firmware_desc": {}, "driver_desc": {"changes": [{"version": 1, "date": "2024-01-01",
          "change_logs": [{"type": "t", "messages": [7]}]}]}, "description": "x"})",
      R"({"firmware_desc": {}, "driver_desc": {"changes": []}, "description": "x",
          "firmware_url": 12})",
      "{not json",
  };
  for (const char* text : cases) {
    EXPECT_THROW(FirmwareInfo::fromJsonText(text), FirmwareFormatError) << text;
  }
}

TEST(FirmwareInfoDocument, AReleaseWithAnUnreadableDateIsLeftOutAlone) {
  const auto info = FirmwareInfo::fromJsonText(
      R"({"firmware_desc": {"1": {"2": {"model_name": "m", "changes": [
            {"version": 3, "date": "2024-02-01", "change_logs": []}]}}},
          "driver_desc": {"changes": [
            {"version": 1, "date": "yesterday", "change_logs": []},
            {"version": 2, "date": "2024-01-01", "change_logs": []}]},
          "description": "x"})");
  // The dropped release was the first of two, so the remaining one moves up to index 0. Its
  // integer 2 fills the patch field alone and reads as 0.0.2.
  ASSERT_EQ(info.driverDesc.changes.size(), 1u);
  EXPECT_EQ(info.driverDesc.changes[0].version, "0.0.2");
  ASSERT_EQ(info.firmwareDesc.at({1, 2}).changes.size(), 1u);
}

// Only the ISO 8601 calendar date (with or without a time) reads as a release date; any other
// form leaves its release out.
TEST(FirmwareInfoDocument, AReleaseDateMustBeAnIsoCalendarDate) {
  struct Case {
    const char* date;
    bool kept;
  };
  // Both the form and the calendar count: 2025-3-14 lacks the two-digit month, 2025-02-30 has the
  // right form but names no real day, and 2025-03-14x has a character left over behind a readable
  // date.
  const Case cases[] = {
      {"2025-03-14", true},          {"2025-03-14T10:20:30", true},
      {"2025-03-14T10:20:30Z", true}, {"2025-03-14T10:20:30.500", true},
      {"2025/03/14", false},         {"2025.03.14", false},
      {"2025-3-14", false},          {"14-03-2025", false},
      {"2025-02-30", false},         {"2025-03-14x", false},
      {"", false},
  };
  for (const auto& c : cases) {
    const auto info = FirmwareInfo::fromJsonText(
        QByteArray(R"({"firmware_desc": {}, "driver_desc": {"changes": [
            {"version": 1, "date": ")") + c.date + R"(", "change_logs": []}]},
          "description": "x"})");
    // A refused date raises no error: the document is still read, with an empty list of changes.
    EXPECT_EQ(info.driverDesc.changes.size(), c.kept ? 1u : 0u) << c.date;
  }
}

TEST(FirmwareInfoDocument, ThePackagedAssetParsesAndNamesAnHttpsStore) {
  // AppContext is one shared object and loadFirmwareInfo writes the store address into it. The
  // test resets it before and after, or an address left by one test would show up in the next.
  auto& context = model::AppContext::instance();
  context.reset();
  const auto info = loadFirmwareInfo();
  ASSERT_TRUE(info.has_value());
  ASSERT_TRUE(info->firmwareUrl.has_value());
  EXPECT_EQ(context.firmwareBaseUrl, *info->firmwareUrl);
  // rfind from position 0 can match nowhere but at the start, which makes this a test for the
  // prefix.
  EXPECT_EQ(context.firmwareBaseUrl.rfind("https://", 0), 0u);
  EXPECT_FALSE(info->firmwareDesc.empty());
  context.reset();
}

TEST(FirmwareInfoDocument, AMalformedAssetOrARefusedAddressLeavesTheStoreAddress) {
  auto& context = model::AppContext::instance();
  context.firmwareBaseUrl = "https://before.example/";
  // The address in this text is complete but the closing brace is missing. A loader that stored
  // the address before the whole document had been read would fail the check below.
  EXPECT_FALSE(loadFirmwareInfo("{\"firmware_url\": \"https://other.example/\"").has_value());
  // An empty text counts as an empty object, and that lacks the required keys.
  EXPECT_FALSE(loadFirmwareInfo("").has_value());
  EXPECT_EQ(context.firmwareBaseUrl, "https://before.example/");
  // The third address is https but lacks the final slash. A refused address does not fail the
  // load: the notes are returned and the context keeps the address it had.
  for (const char* url : {"http://store.example/", "ftp://store.example/", "https://store.example"}) {
    // The document is built anew on each pass because replace changes it in place, and the
    // original address would be gone by the second pass.
    QByteArray doc = infoDocument();
    doc.replace("https://store.example/fw/", url);
    EXPECT_TRUE(loadFirmwareInfo(doc).has_value()) << "the notes still count";
    EXPECT_EQ(context.firmwareBaseUrl, "https://before.example/") << url;
  }
  // An acceptable address does reach the context, so the unchanged address above comes from the
  // refusals and not from a loader that never writes.
  EXPECT_TRUE(loadFirmwareInfo(infoDocument()).has_value());
  EXPECT_EQ(context.firmwareBaseUrl, "https://store.example/fw/");
  context.reset();
}

// Runs both stages, the JSON reader and then the typed configuration. A FirmwareFormatError seen
// through this helper can come from either one.
FirmwareConfig config(const char* text) { return FirmwareConfig::fromJson(JsonNode::parse(text)); }

TEST(StoreConfiguration, ReadsEveryKeyWithDefaultsForTheCommands) {
  const FirmwareConfig c = config(R"({"vid": 14096, "pid": 9220, "pid2": null, "boot_info_addr": 4096,
    "addr_len": 4, "addr_byte_order_be": true, "encrypt_flag": false, "hid_checksum": false,
    "hid_err_for_size": true, "erase_flash": true, "cmd": {"WRITE_DATA": 7, "EXECUTE_APP": 8},
    "data": [{"model": "Sixty", "model_code": 1, "version": 2179, "file_path": "a/b.bin"},
             {"model_code": 2, "sha256": "AB"}]})");
  EXPECT_EQ(c.vid, 14096);
  EXPECT_EQ(c.pid, 9220);
  // An explicit null reads like an absent key and leaves the optional empty.
  EXPECT_FALSE(c.pid2.has_value());
  EXPECT_EQ(c.addrLen, 4);
  EXPECT_EQ(c.addrByteOrderBe, true);
  EXPECT_EQ(c.hidChecksum, false);
  EXPECT_EQ(c.hidErrForSize, true);
  // The command codes fall back one by one: cmd sets two of them here, and the verify code alone
  // takes its default.
  EXPECT_EQ(c.writeCode(), 7);
  EXPECT_EQ(c.executeCode(), 8);
  EXPECT_EQ(c.verifyCode(), 5) << "VERIFY absent";
  ASSERT_TRUE(c.data.has_value());
  ASSERT_EQ(c.data->size(), 2u);
  EXPECT_EQ(c.entryFor(2)->sha256, "AB");
  EXPECT_EQ(c.entryFor(1)->filePath, "a/b.bin");
  // A model code without an entry gives a null pointer, so a caller must test the result before
  // reading through it.
  EXPECT_EQ(c.entryFor(3), nullptr);

  // No key is required at this stage. That addr_len and erase_flash are missing is first noticed
  // when BootloaderLayout::fromConfig turns the configuration into a layout.
  const FirmwareConfig empty = config("{}");
  EXPECT_EQ(empty.writeCode(), 2);
  EXPECT_EQ(empty.executeCode(), 3);
  EXPECT_EQ(empty.verifyCode(), 5);
  EXPECT_FALSE(empty.data.has_value());

  // toJson writes the six plain keys (null when none), then cmd and data when present.
  const QJsonObject o = c.toJson();
  EXPECT_EQ(o.value("pid").toInteger(), 9220);
  // QJsonObject::value gives Undefined for an absent key, and isNull is false for that. The check
  // therefore holds only when pid2 is written as an explicit null, and the same goes for VERIFY
  // below.
  EXPECT_TRUE(o.value("pid2").isNull());
  // toJson is not a full copy: hid_checksum was read as false above but is left out, so a
  // configuration read back from this object no longer has it.
  EXPECT_FALSE(o.contains("hid_checksum"));
  EXPECT_TRUE(o.value("cmd").toObject().value("VERIFY").isNull());
  EXPECT_EQ(o.value("data").toArray().size(), 2);
  // The written document goes through the reader again as text, which shows that its nulls and
  // numbers are in a form the reader accepts.
  EXPECT_EQ(config(QJsonDocument(o).toJson().constData()).entryFor(1)->version, 2179);
}

// The reader's cost follows the size of the text: many keys, deep nesting and repeated keys
// within the 1 MiB cap are read (or refused) at once.
// What they cost is measured by quillon_store_documents_bench.
TEST(StoreConfiguration, HostileDocumentsAreReadOrRefusedWhole) {
  // The loop stops 32 bytes short of the cap, which leaves room for one more key and the closing
  // brace. A key takes about 11 bytes, so the text holds some 95,000 of them, enough for the count
  // of more than 90,000 expected below.
  QByteArray manyKeys = R"({"data": [], "pid": 1)";
  for (int i = 0; manyKeys.size() < int(kMaxConfigBytes) - 32; ++i) {
    manyKeys += ",\"k" + QByteArray::number(i) + "\":1";
  }
  manyKeys += "}";
  QByteArray repeated = "{";
  for (int i = 0; repeated.size() < int(kMaxConfigBytes) - 32; ++i) repeated += "\"pid\":" + QByteArray::number(i % 10) + ",";
  repeated += "\"pid\":7}";
  const QByteArray deep = "{\"data\":" + QByteArray(1000, '[') + QByteArray(1000, ']') + "}";
  // The 2000 bytes held back leave room for the last number and the 1000 closing brackets. The
  // text thus stays within the size cap, and its nesting is what gets it refused.
  QByteArray deepNumbers = "{\"data\":" + QByteArray(1000, '[');
  while (deepNumbers.size() < int(kMaxConfigBytes) - 2000) deepNumbers += "1.5,";
  deepNumbers += "1" + QByteArray(1000, ']') + "}";

  const JsonNode keys = JsonNode::parse(manyKeys);
  EXPECT_GT(keys.keys().size(), 90000u);
  EXPECT_EQ(keys["pid"].integer(), 1);
  EXPECT_THROW(JsonNode::parse(repeated), FirmwareFormatError) << "refused at its second key";
  EXPECT_THROW(JsonNode::parse(deep), FirmwareFormatError);
  EXPECT_THROW(JsonNode::parse(deepNumbers), FirmwareFormatError);
  // The outer object counts as one level, so kMaxJsonDepth - 1 arrays inside it reach the limit
  // exactly.
  QByteArray nested = "{\"a\":" + QByteArray(kMaxJsonDepth - 1, '[') + QByteArray(kMaxJsonDepth - 1, ']') + "}";
  EXPECT_NO_THROW(JsonNode::parse(nested)) << "nesting up to the limit is read";
}

TEST(StoreConfiguration, TheReaderKeepsToJson) {
  // The array [1] is valid JSON but is refused, because the reader wants an object at the top. The
  // rows with a tab and with the byte 01 are ordinary literals, so the raw control character
  // reaches the reader, and JSON allows it in a string only when escaped.
  const struct {
    const char* text;
    bool json;
  } cases[] = {
      {R"({"a": "\u00e9\ud83d\ude00\n\/"})", true}, {R"({"a": -0.5e-3, "b": -0})", true},
      {R"({"a": 01})", false},   {R"({"a": 1.})", false},    {R"({"a": .5})", false},
      {R"({"a": +1})", false},   {R"({"a": "\x"})", false}, {"{\"a\": \"\t\"}", false},
      {"{\"a\": \"\x01\"}", false}, {R"({"a": tru})", false}, {R"({"a": 1,})", false},
      {R"({"a": 1} x)", false},  {R"({a: 1})", false},       {R"([1])", false},
      {R"({"a": [1, 2,]})", false}, {R"({"a": "open)", false}, {R"({"a": "\u12"})", false},
  };
  for (const auto& c : cases) {
    if (c.json) {
      EXPECT_NO_THROW(JsonNode::parse(c.text)) << c.text;
    } else {
      EXPECT_THROW(JsonNode::parse(c.text), FirmwareFormatError) << c.text;
    }
  }
  const JsonNode doc = JsonNode::parse(R"({"a": "\u00e9\ud83d\ude00", "n": 9223372036854775807,
                                          "big": 9223372036854775808, "r": 2.5})");
  // U+00E9 becomes two bytes of UTF-8, and the surrogate pair d83d de00 joins into the single
  // character U+1F600, which takes four.
  EXPECT_EQ(doc["a"].text(), "\xc3\xa9\xf0\x9f\x98\x80");
  EXPECT_EQ(doc["n"].integer(), INT64_MAX);
  // One above INT64_MAX is still a well-formed number, so the document is read. The limit shows
  // when the value is asked whether it is an integer.
  EXPECT_FALSE(doc["big"].isInteger()) << "beyond 64 bits";
  EXPECT_FALSE(doc["r"].isInteger());
  // Caught by hand because the message counts too: it gives the path from the root to the value,
  // with the array index as one of its steps.
  try {
    (void)JsonNode::parse(R"({"data": [{"model_code": "1"}]})")["data"].at(0)["model_code"].integer();
    ADD_FAILURE();
  } catch (const FirmwareFormatError& e) {
    EXPECT_EQ(std::string(e.what()), "data/0/model_code: expected an integer");
  }
}

// A key written twice in one object, wherever the object stands, makes the document
// unreadable: a reader that takes the first value and one that takes the last would read two
// documents. The same key in two objects is no repeat.
TEST(StoreConfiguration, AKeyTwiceInOneObjectMakesTheDocumentUnreadable) {
  // Keys are compared exactly, so Pid, pid and pid with a trailing blank are three keys. Repeating
  // the same value does not excuse a repeated key, and the empty key follows the same rule.
  const struct {
    const char* text;
    bool read;
  } cases[] = {
      {R"({"pid": 1, "pid": 1})", false},
      {R"({"pid": 1, "addr_len": 4, "pid": 2})", false},
      {R"({"cmd": {"VERIFY": 5, "VERIFY": 5}})", false},
      {R"({"data": [{"model_code": 1}, {"sha256": "a", "model_code": 2, "sha256": "b"}]})", false},
      {R"({"a": {"b": [[{"c": 1, "c": 2}]]}})", false},
      {R"({"sha256": 1, "sha256": 2})", false},  // one key, written two ways
      {R"({"": 1, "": 2})", false},
      {R"({"a": {"a": {"a": 1}}, "b": {"a": 1}})", true},
      {R"({"data": [{"sha256": "a", "model_code": 1}, {"sha256": "a", "model_code": 2}]})", true},
      {R"({"Pid": 1, "pid": 2, "pid ": 3})", true},
  };
  for (const auto& c : cases) {
    if (c.read) {
      EXPECT_NO_THROW(JsonNode::parse(c.text)) << c.text;
    } else {
      EXPECT_THROW(JsonNode::parse(c.text), FirmwareFormatError) << c.text;
    }
  }
  try {
    (void)JsonNode::parse("{\"a\": 1, \"\\u001b[2J\": 1, \"\\u001b[2J\": 2}");
    ADD_FAILURE();
  } catch (const FirmwareFormatError& e) {
    // The key holds the escape character U+001B, which the message shows as the visible symbol
    // U+241B.
    EXPECT_NE(std::string(e.what()).find("the key \"\u241b[2J\" twice in one object"), std::string::npos)
        << e.what() << " (the key as shown)";
  }
  // The packaged information document is read by the same reader.
  EXPECT_THROW(FirmwareInfo::fromJsonText(R"({"firmware_desc": {}, "driver_desc": {"changes": []},
      "description": "x", "firmware_url": "https://a.example/", "firmware_url": "https://b.example/"})"),
               FirmwareFormatError);
}

// Two images for one model code: which one is meant cannot be told, and the document is
// refused. Images without a model code are for no keyboard and may stand side by side.
TEST(StoreConfiguration, TwoImagesForOneModelMakeTheDocumentUnreadable) {
  EXPECT_THROW(config(R"({"data": [{"model_code": 3, "file_path": "a"}, {"model_code": 3, "file_path": "b"}]})"),
               FirmwareFormatError);
  // The two entries for model 3 are not neighbours, so comparing an entry with just the one before
  // it would miss the clash.
  EXPECT_THROW(config(R"({"data": [{"model_code": 3}, {"model_code": 4}, {"model_code": 3}]})"),
               FirmwareFormatError);
  // A missing model_code and an explicit null both mean no model code, and two such entries do not
  // clash.
  const FirmwareConfig c = config(R"({"data": [{"model_code": 3}, {"file_path": "x"}, {"model_code": null},
                                               {"model_code": 4}]})");
  EXPECT_NE(c.entryFor(3), nullptr);
  EXPECT_NE(c.entryFor(4), nullptr);
}

// The version of an image is the keyboard's 16-bit version word; a figure it cannot hold is
// no version, never its low bits.
TEST(StoreConfiguration, AVersionTheVersionWordCannotHoldIsNone) {
  const struct {
    const char* version;
    std::optional<uint16_t> word;
  } cases[] = {
      {"0", 0},          {"2246", 2246},   {"65535", 65535},         {"65536", std::nullopt},
      {"67782", std::nullopt}, {"-1", std::nullopt}, {"9223372036854775807", std::nullopt},
      {"null", std::nullopt},
  };
  for (const auto& c : cases) {
    const FirmwareConfig doc =
        config((std::string(R"({"data": [{"model_code": 1, "version": )") + c.version + "}]}").c_str());
    const Data* entry = doc.entryFor(1);
    // An unusable version does not remove the entry. It can still be found by its model code, and
    // the version has to be checked separately.
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->versionWord(), c.word) << c.version;
    // 65536 and null both give no version word, but only 65536 is reported as unusable, because
    // null counts as no version given.
    EXPECT_EQ(entry->hasUnusableVersion(), entry->version.has_value() && !c.word) << c.version;
  }
}

// A keyboard at 2245 and what the store names: newer only for a version word above it.
TEST(StoreConfiguration, OnlyAVersionWordAboveTheKeyboardsIsNewer) {
  // 2245 is 1.3.5 and 2246 is 1.3.6. When either side is missing or lies outside the 16-bit range
  // the answer is false, so an unknown keyboard version never makes an image newer.
  const struct {
    std::optional<int64_t> current, latest;
    bool newer;
  } cases[] = {
      {2245, 2246, true},  {2245, 65535, true},        {2245, 2245, false},
      {2245, 2244, false}, {2245, -1, false},          {2245, 67782, false},  // 67782 & 0xFFFF is 2246
      {2245, 65536 + 2246, false}, {2245, INT64_MAX, false}, {-1, 2246, false},
      {std::nullopt, 2246, false}, {2245, std::nullopt, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isNewerFirmware(c.current, c.latest), c.newer)
        << c.current.value_or(-999) << " -> " << c.latest.value_or(-999);
  }
}

TEST(StoreConfiguration, AValueOfTheWrongTypeMakesTheDocumentUnreadable) {
  // Values are not converted: 4.0 and 4e0 equal 4 but are not written as integers, true is no
  // integer and 1 is no boolean. The empty text fails as well, whereas an empty object is read as
  // a configuration with nothing set.
  const char* cases[] = {
      R"({"addr_len": "4"})",       R"({"addr_len": 4.0})",        R"({"addr_len": 4e0})",
      R"({"pid": true})",           R"({"erase_flash": 1})",       R"({"hid_checksum": "no"})",
      R"({"cmd": []})",             R"({"cmd": {"VERIFY": "5"}})", R"({"data": {}})",
      R"({"data": [1]})",           R"({"data": [{"model_code": "1"}]})",
      R"({"data": [{"file_path": 3}]})", R"({"data": [{"version": 2179.0}]})", "",
  };
  for (const char* text : cases) {
    EXPECT_THROW(config(text), FirmwareFormatError) << text;
  }
}

TEST(StoreAddresses, OnlyHttpsOrTheTestsLoopbackAddressesAreFetched) {
  const struct {
    const char* url;
    bool allowed;          // as the application fetches
    bool allowedInTests;   // with plain http to loopback allowed
  } cases[] = {
      {"https://store.example/fw/", true, true},   {"http://127.0.0.1:8080/", false, true},
      {"http://localhost/", false, true},          {"http://[::1]:9/", false, true},
      {"http://store.example/", false, false},     {"http://127.0.0.1.example/", false, false},
      {"file:///etc/", false, false},              {"ftp://store.example/", false, false},
      {"https:///", false, false},                 {"", false, false},
  };
  for (const auto& c : cases) {
    std::string why;
    EXPECT_EQ(isAllowedStoreBase(c.url, why), c.allowed) << c.url << " " << why;
    EXPECT_EQ(isAllowedStoreBase(c.url, why, true), c.allowedInTests) << c.url << " " << why;
  }
  std::string why;
  EXPECT_FALSE(isAllowedStoreBase("https://store.example", why)) << "must end with /";
}

TEST(StoreAddresses, FilePathsStayBelowTheProductFolder) {
  // Two dots count only as a whole path segment, so a..b.bin passes. Percent escapes are refused
  // because %2e%2e and %2f stand for two dots and a slash once decoded, and ? or # would end the
  // path part of the address early.
  const struct {
    const char* path;
    bool safe;
  } cases[] = {
      {"fw.bin", true},           {"tkl/v1.2.3/fw.bin", true},  {"a..b.bin", true},
      {"", false},                {"/etc/passwd", false},       {"../9476/fw.bin", false},
      {"a/../../x", false},       {"a/%2e%2e/x", false},        {"a/./x", false},
      {"https://evil/x", false},  {"c:fw.bin", false},          {"fw.bin?x=1", false},
      {"fw.bin#top", false},      {"a\\b", false},              {"a%2fb", false},
      {"fw\n.bin", false},        {"fw\x7f.bin", false},
  };
  for (const auto& c : cases) {
    std::string why;
    EXPECT_EQ(isSafeFilePath(c.path, why), c.safe) << c.path << " " << why;
  }
}

TEST(StoreAddresses, BodiesAreDecodedByTheirCharset) {
  HttpResponse r;
  r.body = "\xC3\xA9";  // é in UTF-8, or two Latin-1 characters
  r.contentType = "application/json";
  EXPECT_EQ(decodeBody(r), QByteArray("\xC3\xA9"));
  r.contentType = "text/plain";
  // Without a charset, plain text is read as Latin-1: C3 and A9 are two characters, and in UTF-8
  // they become the four bytes C3 83 C2 A9.
  EXPECT_EQ(decodeBody(r), QString::fromLatin1("\xC3\xA9").toUtf8());
  r.contentType = "text/plain; charset=utf-8";
  EXPECT_EQ(decodeBody(r), QByteArray("\xC3\xA9"));
  // A lone E9 is not valid UTF-8. The expected character comes out only if the stated charset,
  // here in quotes, takes precedence over the UTF-8 used for JSON.
  r.body = "\xE9";
  r.contentType = "application/json; charset=\"ISO-8859-1\"";
  EXPECT_EQ(decodeBody(r), QByteArray("\xC3\xA9"));
}

}  // namespace
}  // namespace quillon::firmware
