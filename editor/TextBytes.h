// Texts of configuration files shown in the editor's fields. A value is kept as the bytes it
// was stored with: bytes that are not UTF-8 (a folder name in another encoding) travel through
// a field as stand-in characters and are written back unchanged.
#pragma once

#include <string>

#include <QString>

namespace stowlark::editor {

// UTF-8 decoded; each byte that is not part of a valid sequence becomes U+DC00 plus the byte.
QString BytesToText(const std::string& bytes);
// The reverse: the stand-in characters become their bytes again, everything else UTF-8.
std::string TextToBytes(const QString& text);

}  // namespace stowlark::editor
