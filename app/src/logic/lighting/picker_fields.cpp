/*
 * Converts between the picker's Hsv colour and the texts its fields show. Texts go out through
 * componentTexts or hexFieldText and come back through colourFromComponents or colourFromHexField;
 * the RGB and hex forms pass through a packed ARGB word, the HSV and HSL forms do not.
 * ColourTextFields holds only the chosen format and the last colour, and works its texts out from
 * those two on each call. A text that gives no colour comes back as nullopt, and the caller
 * decides what the field then shows.
 */
#include "logic/lighting/picker_fields.h"

#include <algorithm>
#include <cmath>

namespace quillon::lighting {
namespace {

QString number(long value) { return QString::number(value); }

}  // namespace

QString formatName(ColorFormat format) {
  switch (format) {
    case ColorFormat::rgb: return QStringLiteral("RGB");
    case ColorFormat::hsv: return QStringLiteral("HSV");
    case ColorFormat::hsl: return QStringLiteral("HSL");
    case ColorFormat::hex: return QStringLiteral("HEX");
  }
  return {};
}

std::array<int, 3> fieldMaxima(ColorFormat format) {
  if (format == ColorFormat::rgb) return {255, 255, 255};
  if (format == ColorFormat::hex) return {0, 0, 0};
  return {360, 100, 100};
}

// A field index past the third gives the range 0 to 0 instead of reading beyond the three maxima;
// the hex format gives 0 to 0 for each field.
pages::NumberRange componentRange(ColorFormat format, size_t field) {
  return {0, field < 3 ? fieldMaxima(format)[field] : 0};
}

std::array<QString, 3> componentTexts(ColorFormat format, const Hsv& colour) {
  switch (format) {
    case ColorFormat::rgb: {
      // The numbers come from the same hsvToArgb word that hexFieldText formats, so the RGB and
      // hex fields describe the same bytes.
      uint32_t argb = hsvToArgb(colour);
      return {number(redOf(argb)), number(greenOf(argb)), number(blueOf(argb))};
    }
    case ColorFormat::hsv:
      // lround makes a saturation of 0.375 show as 38, and a hue of 359.6 show as 360, which the
      // hue field's range still takes.
      return {number(std::lround(colour.hue)), number(std::lround(colour.saturation * 100)),
              number(std::lround(colour.value * 100))};
    case ColorFormat::hsl: {
      Hsl hsl = hsvToHsl(colour);
      return {number(std::lround(hsl.hue)), number(std::lround(hsl.saturation * 100)),
              number(std::lround(hsl.lightness * 100))};
    }
    case ColorFormat::hex: break;
  }
  return {};
}

QString hexFieldText(const Hsv& colour) { return hexText(hsvToArgb(colour)); }

std::optional<Hsv> colourFromComponents(ColorFormat format, const std::array<QString, 3>& texts) {
  std::array<int, 3> values{};
  for (size_t i = 0; i < values.size(); ++i) {
    const auto n = pages::enteredNumber(texts[i], componentRange(format, i));
    if (!n) return std::nullopt;
    values[i] = static_cast<int>(*n);
  }
  const auto [first, second, third] = values;
  switch (format) {
    // The fields carry no alpha, so the colour is made opaque: 255, 128, 0 gives the word
    // 0xFFFF8000. The HSV case below sets alpha 1 for the same reason.
    case ColorFormat::rgb:
      return argbToHsv(argbOf(0xFF, static_cast<uint8_t>(first), static_cast<uint8_t>(second),
                              static_cast<uint8_t>(third)));
    case ColorFormat::hsv: return Hsv{1, double(first), second / 100.0, third / 100.0};
    case ColorFormat::hsl: return hslToHsv({double(first), second / 100.0, third / 100.0});
    case ColorFormat::hex: break;
  }
  return std::nullopt;
}

std::optional<Hsv> colourFromHexField(QStringView text) {
  std::optional<uint32_t> argb = parseHexText(text);
  if (!argb) return std::nullopt;
  return argbToHsv(*argb);
}

namespace {

bool isHexDigit(QChar c) {
  return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

}  // namespace

std::optional<FieldEdit> hexEdit(QStringView previous, QStringView text, int cursor) {
  constexpr qsizetype kDigits = 6;
  FieldEdit out{text.toString(), cursor};
  if (out.text.startsWith(u'#')) {
    // Only one "#" is removed; a second one fails the digit check. The cursor moves back with the
    // removed character and stops at 0.
    out.text.remove(0, 1);
    out.cursor = std::max(0, out.cursor - 1);
  }
  // Counted after the "#" is gone, so the seven characters of "#FF8000" pass.
  if (out.text.size() > kDigits) return std::nullopt;
  for (QChar c : out.text) {
    if (!isHexDigit(c)) return std::nullopt;
  }
  // The comparison below sees the upper-cased text, so entering the digits already shown in lower
  // case is refused too. An emptied field passes.
  out.text = out.text.toUpper();
  // A "#" alone changes nothing: refused, as any other character the field cannot take.
  if (out.text == previous && text != previous) return std::nullopt;
  return out;
}

bool ColourTextFields::chooseFormat(ColorFormat format) {
  if (format == _format) return false;
  _format = format;
  return true;
}

bool ColourTextFields::show(const Hsv& colour) {
  if (colour == _colour) return false;
  _colour = colour;
  return true;
}

std::vector<QString> ColourTextFields::texts() const {
  if (_format == ColorFormat::hex) return {hexFieldText(_colour)};
  const auto texts = componentTexts(_format, _colour);
  return {texts.begin(), texts.end()};
}

std::optional<Hsv> ColourTextFields::entered(const std::vector<QString>& texts) const {
  if (_format == ColorFormat::hex) {
    if (texts.empty()) return std::nullopt;
    return colourFromHexField(texts[0]);
  }
  // Missing texts stay empty and so give no colour; texts past the third are ignored.
  std::array<QString, 3> components;
  for (size_t i = 0; i < components.size() && i < texts.size(); ++i) components[i] = texts[i];
  return colourFromComponents(_format, components);
}

std::optional<QString> ColourTextFields::textOnLeaving(size_t field, QStringView text) const {
  const std::vector<QString> shown = texts();
  if (field >= shown.size()) return std::nullopt;
  if (_format == ColorFormat::hex) {
    // A valid hex text stays even when it is another colour than the shown one.
    if (colourFromHexField(text) || text == shown[field]) return std::nullopt;
    return shown[field];
  }
  return pages::textOnLeaving(text, range(field), shown[field].toLongLong());
}

std::string colourText(const Hsv& colour) {
  // Format 'g' with 6 digits drops trailing zeros: 1.0 prints as 1, a third as 0.333333.
  const auto n = [](double v) { return QString::number(v, 'g', 6).toStdString(); };
  return "Hsv(alpha: " + n(colour.alpha) + ", hue: " + n(colour.hue) +
         ", saturation: " + n(colour.saturation) + ", value: " + n(colour.value) + ")";
}

std::optional<FieldText> rewrittenField(const FieldText& field, const QString& text) {
  if (field.text == text) return std::nullopt;
  auto length = static_cast<int>(text.size());
  FieldText result{text, length, length};
  // With "255" selected from 1 to 3, the new text "64" has length 2, so the selection no longer
  // fits and the cursor goes to 2.
  if (field.selectionStart >= 0 && field.selectionEnd <= length &&
      field.selectionStart <= field.selectionEnd) {
    result.selectionStart = field.selectionStart;
    result.selectionEnd = field.selectionEnd;
  }
  return result;
}

// Replaces one byte of the packed word and converts back: green set to 0x80 in 0xFF102030 gives
// 0xFF108030.
Hsv withChannel(const Hsv& colour, RgbChannel channel, int value) {
  uint32_t argb = hsvToArgb(colour);
  auto byte = saturateChannel(value);
  uint8_t red = channel == RgbChannel::red ? byte : redOf(argb);
  uint8_t green = channel == RgbChannel::green ? byte : greenOf(argb);
  uint8_t blue = channel == RgbChannel::blue ? byte : blueOf(argb);
  return argbToHsv(argbOf(alphaOf(argb), red, green, blue));
}

int channelOf(const Hsv& colour, RgbChannel channel) {
  uint32_t argb = hsvToArgb(colour);
  switch (channel) {
    case RgbChannel::red: return redOf(argb);
    case RgbChannel::green: return greenOf(argb);
    case RgbChannel::blue: return blueOf(argb);
  }
  return 0;
}

QString channelText(const Hsv& colour, RgbChannel channel) { return number(channelOf(colour, channel)); }

}  // namespace quillon::lighting
