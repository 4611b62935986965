// The text fields of the colour pickers: the numbers each field takes, what each format's
// fields show for a colour, the colour they give back, the hex field's edit rule, and what a
// field shows again when the focus leaves it without a colour.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <QString>
#include <QStringView>

#include "logic/lighting/colour.h"
#include "logic/pages/number_entry.h"

namespace quillon::lighting {

enum class ColorFormat { rgb, hsv, hsl, hex };
inline constexpr std::array<ColorFormat, 4> kColorFormats{ColorFormat::rgb, ColorFormat::hsv,
                                                          ColorFormat::hsl, ColorFormat::hex};
// "RGB", "HSV", "HSL", "HEX".
QString formatName(ColorFormat format);
// The largest number of each component field: 255 for RGB, 360, 100, 100 for HSV and HSL
// (none for the hex format).
std::array<int, 3> fieldMaxima(ColorFormat format);
// The numbers a component field takes (0 to its maximum), and those of the 60% picker's R, G
// and B fields. What the fields take of an edit is the pages' whole-number rule.
pages::NumberRange componentRange(ColorFormat format, size_t field);
inline constexpr pages::NumberRange kChannelRange{0, 255};

// The three component texts of a colour in a format (rgb, hsv, hsl): RGB as 0 to 255; hue,
// saturation, value or lightness as whole degrees and percent, rounded halves away from zero.
std::array<QString, 3> componentTexts(ColorFormat format, const Hsv& colour);
// The hex field's text of a colour: its RGB as six upper-case digits.
QString hexFieldText(const Hsv& colour);

// The colour of three component texts; none while a field gives no number of its range (an
// emptied field gives no colour: nothing is sent for it).
std::optional<Hsv> colourFromComponents(ColorFormat format, const std::array<QString, 3>& texts);
// The colour of the hex field: six digits after every "#" is left out; none otherwise.
std::optional<Hsv> colourFromHexField(QStringView text);

// An edit of the hex field: the text and the cursor it leaves.
struct FieldEdit {
  QString text;
  int cursor = 0;
  friend bool operator==(const FieldEdit&, const FieldEdit&) = default;
};
// The hex field takes an edit that leaves at most six hex digits, turned to upper case (the
// cursor stays); a "#" in front of them is the colour's usual notation and is left out
// (pasting "#ff8000" gives FF8000). Any other edit is refused whole (none): a character that is
// not a hex digit, a seventh digit, a text pasted with a space or more than six digits, and a
// lone "#" that would leave the text as it was. Nothing else of a typed or pasted text is ever
// left out.
std::optional<FieldEdit> hexEdit(QStringView previous, QStringView text, int cursor);

// The colour text field: the format chosen in its drop-down (RGB at first) and the texts its
// fields take from the picker's colour, and the colour the user's texts give.
class ColourTextFields {
 public:
  explicit ColourTextFields(const Hsv& colour) : _colour(colour) {}
  ColorFormat format() const { return _format; }
  // The drop-down's choice: true when it is another format (its fields are then written from
  // the colour); the current one changes nothing.
  bool chooseFormat(ColorFormat format);
  // The picker's colour: true when it differs from the last one (the fields are rewritten,
  // each only where its text differs).
  bool show(const Hsv& colour);
  // The texts of the current format's fields: three components, or the hex field alone.
  std::vector<QString> texts() const;
  // The numbers component field `field` of the current format takes.
  pages::NumberRange range(size_t field) const { return componentRange(_format, field); }
  // The colour of the fields as the user left them; none when they give none (an emptied
  // component, a hex text that is not six digits).
  std::optional<Hsv> entered(const std::vector<QString>& texts) const;
  // The text field `field` of the current format shows when the focus leaves it: the colour's
  // again where the field gives no colour (emptied, fewer than six hex digits); none: its
  // text stays.
  std::optional<QString> textOnLeaving(size_t field, QStringView text) const;

 private:
  ColorFormat _format = ColorFormat::rgb;
  Hsv _colour;
};

// A colour as the console line shows it: "Hsv(alpha: 1, hue: 120, saturation: 0.5, value: 1)".
std::string colourText(const Hsv& colour);

// Rewriting a field's text for a new value keeps the selection where it still lies within
// the new text, else puts the cursor at its end. None when the text is already the new one.
struct FieldText {
  QString text;
  int selectionStart = 0;
  int selectionEnd = 0;
  friend bool operator==(const FieldText&, const FieldText&) = default;
};
std::optional<FieldText> rewrittenField(const FieldText& field, const QString& text);

// The 60% picker's R, G or B field: the shown colour with one channel replaced, its alpha
// kept (a colour word read with alpha 0 keeps it through a typed channel).
enum class RgbChannel { red, green, blue };
Hsv withChannel(const Hsv& colour, RgbChannel channel, int value);
// A channel of the colour, 0 to 255, and what its field shows: the channel in decimal.
int channelOf(const Hsv& colour, RgbChannel channel);
QString channelText(const Hsv& colour, RgbChannel channel);

}  // namespace quillon::lighting
