/*
 * Converts configuration bytes to editable text and back without loss: valid UTF-8 runs decode
 * normally, and each byte outside one becomes U+DC00 plus its value, which TextToBytes turns back
 * into that byte.
 */
#include "editor/TextBytes.h"

#include "platform/CodePage.h"

namespace stowlark::editor {

namespace {

constexpr char16_t FirstStandIn = 0xDC80;  // stands for byte 0x80
constexpr char16_t LastStandIn = 0xDCFF;   // stands for byte 0xFF

}  // namespace

QString BytesToText(const std::string& bytes) {
    QString text;
    size_t start = 0, at = 0;
    while (at < bytes.size()) {
        char32_t character = 0;
        const size_t length = DecodeUtf8(bytes, at, character);
        if (length > 0) {
            at += length;
            continue;
        }
        text += QString::fromUtf8(bytes.data() + start, static_cast<qsizetype>(at - start));
        // Flushes the valid run so far, then adds the odd byte, as 0xE9 becoming U+DCE9.
        text += QChar(static_cast<char16_t>(0xDC00 + static_cast<unsigned char>(bytes[at])));
        start = ++at;
    }
    text += QString::fromUtf8(bytes.data() + start, static_cast<qsizetype>(at - start));
    return text;
}

std::string TextToBytes(const QString& text) {
    std::string bytes;
    qsizetype start = 0;
    for (qsizetype at = 0; at < text.size(); ++at) {
        const char16_t unit = text[at].unicode();
        // A unit in the range right after a high surrogate is half of a real character, not a
        // stored byte.
        const bool afterHigh = at > 0 && text[at - 1].isHighSurrogate();
        if (unit < FirstStandIn || unit > LastStandIn || afterHigh) continue;
        bytes += text.mid(start, at - start).toStdString();
        bytes += static_cast<char>(unit - 0xDC00);
        start = at + 1;
    }
    bytes += text.mid(start).toStdString();
    return bytes;
}

}  // namespace stowlark::editor
