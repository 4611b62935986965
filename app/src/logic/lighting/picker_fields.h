// The text fields of the colour pickers: the numeric fields' input rule, what each format's
// fields show for a colour, the colour they give back, and the hex field's edit rule.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <QString>
#include <QStringView>

#include "logic/lighting/colour.h"

namespace quillon::lighting {

enum class ColorFormat { rgb, hsv, hsl, hex };
inline constexpr std::array<ColorFormat, 4> kColorFormats{ColorFormat::rgb, ColorFormat::hsv,
                                                          ColorFormat::hsl, ColorFormat::hex};
// "RGB", "HSV", "HSL", "HEX".
QString formatName(ColorFormat format);
// The largest number of each component field: 255 for RGB, 360, 100, 100 for HSV and HSL
// (none for the hex format).
std::array<int, 3> fieldMaxima(ColorFormat format);

// A numeric field's edit: empty, or digits alone that read as a whole number not above
// `maximum` ("007" reads as 7). Any other text is refused and the field keeps its text.
bool acceptsNumberEdit(QStringView text, int maximum);
// The number of a field that the rule above accepted; none for an empty text.
std::optional<int> fieldNumber(QStringView text);

// The three component texts of a colour in a format (rgb, hsv, hsl): RGB as 0 to 255; hue,
// saturation, value or lightness as whole degrees and percent, rounded halves away from zero.
std::array<QString, 3> componentTexts(ColorFormat format, const Hsv& colour);
// The hex field's text of a colour: its RGB as six upper-case digits.
QString hexFieldText(const Hsv& colour);

// The colour of three component texts (empty counts as 0; each held to its field's range).
Hsv colourFromComponents(ColorFormat format, const std::array<QString, 3>& texts);
// The colour of the hex field: six digits after every "#" is left out; none otherwise.
std::optional<Hsv> colourFromHexField(QStringView text);

// A hex field's edit: only 0-9, A-F and a-f, at most six; the accepted text in upper case.
std::optional<QString> acceptedHexEdit(QStringView text);

// What typing or pasting leaves in a field of the colour text field: the characters the field
// takes pass and the others are left out, and the cursor moves with the text it stood after.
struct FilteredEdit {
  QString text;
  int cursor = 0;
  friend bool operator==(const FilteredEdit&, const FilteredEdit&) = default;
};
// A component field: the digits pass ("12px" gives 12); a result that reads as a number above
// `maximum` refuses the edit (none: the field keeps its text). Empty is taken.
std::optional<FilteredEdit> filteredNumberEdit(QStringView text, int cursor, int maximum);
// The hex field: 0-9, A-F and a-f pass, in upper case (pasting "#ff8000" gives FF8000); a
// result longer than six digits is cut to six, unless the field already held six (a seventh
// digit typed into a full field is refused).
std::optional<FilteredEdit> filteredHexEdit(QStringView previous, QStringView text, int cursor);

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
  // The colour of the fields as the user left them; none when they give none (a hex text that
  // is not six digits).
  std::optional<Hsv> entered(const std::vector<QString>& texts) const;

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
// What a channel field shows: its channel of the colour in decimal.
QString channelText(const Hsv& colour, RgbChannel channel);

}  // namespace quillon::lighting
