// Placeholder until the codecs land.
#include "api/veyra_device/text_codec.h"

namespace quillon::text {

std::string decode(Codec, std::span<const uint8_t> bytes) { return std::string(bytes.begin(), bytes.end()); }
std::string decode_sniffing_bom(Codec c, std::span<const uint8_t> bytes) { return decode(c, bytes); }
std::vector<uint8_t> encode_utf8(std::string_view t) { return {t.begin(), t.end()}; }
std::vector<uint8_t> encode_utf16le(std::string_view t) { return {t.begin(), t.end()}; }
std::vector<uint8_t> encode_gb18030(std::string_view t) { return {t.begin(), t.end()}; }
std::string Utf8Error::describe() const { return {}; }
std::optional<Utf8Error> check_utf8(std::span<const uint8_t>) { return std::nullopt; }

}  // namespace quillon::text
