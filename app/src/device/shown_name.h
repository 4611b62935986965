// A name or text that came from outside (a keyboard's name record, a macro file, a product
// string, a document) as the application draws and prints it.
//
// Such a text may hold anything: terminal escapes ("\x1b[2J" clears a console), a bell, line
// breaks that forge a second console line, direction overrides that turn the text around it.
// Where it is drawn (widgets, key captions, notices) or printed (the console lines on standard
// output), it goes through shownName; the record or file that holds it keeps it as it came.
//
//   client::Line() << "Key tapped: " << model::shownName(name);
//   paintText(p, box, flags, QString::fromStdString(model::shownName(name)), style);
#pragma once

#include <string>
#include <string_view>

namespace quillon::model {

// `text` (UTF-8) with every character that is not shown as itself made visible:
// - the C0 controls U+0000 to U+001F and DEL become their control pictures (U+2400 to U+241F,
//   U+2421: "\x1b" shows as "␛", a bell as "␇", a line break as "␊");
// - the C1 controls U+0080 to U+009F (0x9B starts an escape on some consoles), the marks and
//   overrides of the text's direction (U+061C, U+200E, U+200F, U+202A to U+202E, U+2066 to
//   U+2069), the line and paragraph separators (U+2028, U+2029) and a byte that is no UTF-8
//   become U+FFFD.
// Every other character stays as it is.
std::string shownName(std::string_view text);

}  // namespace quillon::model
