# Writes ${OUTPUT}: a C++ source whose function ${FUNCTION} answers the bytes of ${INPUT}.
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE ${OUTPUT}
"// Generated from ${INPUT_NAME} by embed_asset.cmake: do not edit.\n"
"#include <QByteArray>\n"
"namespace quillon::firmware {\n"
"namespace { const unsigned char kBytes[] = {${bytes} 0}; }\n"
"QByteArray ${FUNCTION}() {\n"
"  return QByteArray::fromRawData(reinterpret_cast<const char*>(kBytes), ${size});\n"
"}\n"
"}  // namespace quillon::firmware\n")
