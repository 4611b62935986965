#include "logic/lighting/picker_fields.h"

#include <algorithm>
#include <cmath>

namespace quillon::lighting {
namespace {

QString number(long value) { return QString::number(value); }

int component(const QString& text, int maximum) {
  return std::min(fieldNumber(text).value_or(0), maximum);
}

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

std::optional<int> fieldNumber(QStringView text) {
  if (text.isEmpty()) return std::nullopt;
  long value = 0;
  for (QChar c : text) {
    if (c < u'0' || c > u'9') return std::nullopt;
    value = value * 10 + (c.unicode() - u'0');
    // Past every field's range: the number is too large whatever follows.
    if (value > 100000) return std::nullopt;
  }
  return static_cast<int>(value);
}

bool acceptsNumberEdit(QStringView text, int maximum) {
  if (text.isEmpty()) return true;
  std::optional<int> value = fieldNumber(text);
  return value && *value <= maximum;
}

std::array<QString, 3> componentTexts(ColorFormat format, const Hsv& colour) {
  switch (format) {
    case ColorFormat::rgb: {
      uint32_t argb = hsvToArgb(colour);
      return {number(redOf(argb)), number(greenOf(argb)), number(blueOf(argb))};
    }
    case ColorFormat::hsv:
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

Hsv colourFromComponents(ColorFormat format, const std::array<QString, 3>& texts) {
  std::array<int, 3> maxima = fieldMaxima(format);
  int first = component(texts[0], maxima[0]);
  int second = component(texts[1], maxima[1]);
  int third = component(texts[2], maxima[2]);
  switch (format) {
    case ColorFormat::rgb:
      return argbToHsv(argbOf(0xFF, static_cast<uint8_t>(first), static_cast<uint8_t>(second),
                              static_cast<uint8_t>(third)));
    case ColorFormat::hsv: return {1, double(first), second / 100.0, third / 100.0};
    case ColorFormat::hsl: return hslToHsv({double(first), second / 100.0, third / 100.0});
    case ColorFormat::hex: break;
  }
  return kPureRed;
}

std::optional<Hsv> colourFromHexField(QStringView text) {
  std::optional<uint32_t> argb = parseHexText(text);
  if (!argb) return std::nullopt;
  return argbToHsv(*argb);
}

std::optional<QString> acceptedHexEdit(QStringView text) {
  if (text.size() > 6) return std::nullopt;
  for (QChar c : text) {
    bool hex = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
    if (!hex) return std::nullopt;
  }
  return text.toString().toUpper();
}

namespace {

bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }
bool isHexDigit(QChar c) {
  return isDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

FilteredEdit kept(QStringView text, int cursor, bool (*keeps)(QChar)) {
  FilteredEdit out;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (!keeps(text[i])) continue;
    out.text.append(text[i]);
    if (i < cursor) ++out.cursor;
  }
  return out;
}

}  // namespace

std::optional<FilteredEdit> filteredNumberEdit(QStringView text, int cursor, int maximum) {
  FilteredEdit out = kept(text, cursor, isDigit);
  if (!acceptsNumberEdit(out.text, maximum)) return std::nullopt;
  return out;
}

std::optional<FilteredEdit> filteredHexEdit(QStringView previous, QStringView text, int cursor) {
  constexpr int kDigits = 6;
  FilteredEdit out = kept(text, cursor, isHexDigit);
  out.text = out.text.toUpper();
  if (out.text.size() > kDigits) {
    if (previous.size() >= kDigits) return std::nullopt;
    out.text.truncate(kDigits);
    out.cursor = std::min(out.cursor, kDigits);
  }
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
  std::array<QString, 3> components;
  for (size_t i = 0; i < components.size() && i < texts.size(); ++i) components[i] = texts[i];
  return colourFromComponents(_format, components);
}

std::string colourText(const Hsv& colour) {
  const auto n = [](double v) { return QString::number(v, 'g', 6).toStdString(); };
  return "Hsv(alpha: " + n(colour.alpha) + ", hue: " + n(colour.hue) +
         ", saturation: " + n(colour.saturation) + ", value: " + n(colour.value) + ")";
}

std::optional<FieldText> rewrittenField(const FieldText& field, const QString& text) {
  if (field.text == text) return std::nullopt;
  auto length = static_cast<int>(text.size());
  FieldText result{text, length, length};
  if (field.selectionStart >= 0 && field.selectionEnd <= length &&
      field.selectionStart <= field.selectionEnd) {
    result.selectionStart = field.selectionStart;
    result.selectionEnd = field.selectionEnd;
  }
  return result;
}

Hsv withChannel(const Hsv& colour, RgbChannel channel, int value) {
  uint32_t argb = hsvToArgb(colour);
  auto byte = saturateChannel(value);
  uint8_t red = channel == RgbChannel::red ? byte : redOf(argb);
  uint8_t green = channel == RgbChannel::green ? byte : greenOf(argb);
  uint8_t blue = channel == RgbChannel::blue ? byte : blueOf(argb);
  return argbToHsv(argbOf(alphaOf(argb), red, green, blue));
}

QString channelText(const Hsv& colour, RgbChannel channel) {
  uint32_t argb = hsvToArgb(colour);
  switch (channel) {
    case RgbChannel::red: return number(redOf(argb));
    case RgbChannel::green: return number(greenOf(argb));
    case RgbChannel::blue: return number(blueOf(argb));
  }
  return {};
}

}  // namespace quillon::lighting
