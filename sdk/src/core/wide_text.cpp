/*
 * Converts text between UTF-16 and UTF-8 and builds filesystem paths from null-terminated UTF-16
 * strings. Private helpers decode one UTF-8 sequence and append a code point as UTF-8 bytes or
 * UTF-16 units, and the public functions loop over their input calling them. UTF-16 to UTF-8
 * rejects the whole input on any unpaired surrogate, while UTF-8 to UTF-16 never fails and
 * replaces each undecodable byte with U+FFFD.
 */
#include "core/wide_text.h"

namespace telvoran {

namespace {
// Byte count follows the code point's range, for example U+00E9 becomes 0xC3 0xA9.
void appendUtf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

bool isHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

void appendUtf16(std::u16string& out, char32_t code) {
    if (code < 0x10000) {
        out += static_cast<char16_t>(code);
    } else {
        // For example U+1F600 becomes 0xF600, split into 0xD83D and 0xDE00.
        code -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (code >> 10));
        out += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
    }
}

// Decodes one UTF-8 sequence at `pos`; nothing when it is malformed.
std::optional<char32_t> decodeUtf8(std::string_view text, size_t& pos) {
    // Reads text[pos] unchecked, so pos must be below text.size(); the only caller's loop
    // guarantees this.
    const auto lead = static_cast<unsigned char>(text[pos]);
    size_t length = 0;
    char32_t code = 0;
    char32_t minimum = 0;
    if (lead < 0x80) {
        ++pos;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2; code = lead & 0x1F; minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3; code = lead & 0x0F; minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4; code = lead & 0x07; minimum = 0x10000;
    } else {
        return std::nullopt;
    }
    // Truncated sequences are rejected before any continuation byte is read past the end.
    if (pos + length > text.size()) {
        return std::nullopt;
    }
    for (size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[pos + i]);
        if ((next & 0xC0) != 0x80) {
            return std::nullopt;
        }
        code = (code << 6) | (next & 0x3F);
    }
    // Rejects overlong forms (0xC0 0x80 decodes to 0, below 0x80), values past U+10FFFF and
    // encoded surrogates; pos is left unchanged on every failure.
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        return std::nullopt;
    }
    pos += length;
    return code;
}
} // namespace

std::u16string_view wideTextView(const char16_t* text) {
    return text == nullptr ? std::u16string_view{} : std::u16string_view{text};
}

std::optional<std::string> utf16ToUtf8(std::u16string_view text) {
    std::string out;
    // Only a lower bound, since one unit can need up to three bytes.
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        if (isHighSurrogate(unit)) {
            if (i + 1 >= text.size() || !isLowSurrogate(text[i + 1])) {
                return std::nullopt;
            }
            // For example 0xD83D 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            const char32_t code = 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00);
            appendUtf8(out, code);
            ++i;
        } else if (isLowSurrogate(unit)) {
            return std::nullopt;
        } else {
            appendUtf8(out, unit);
        }
    }
    return out;
}

std::u16string utf8ToUtf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    size_t pos = 0;
    while (pos < text.size()) {
        if (const auto code = decodeUtf8(text, pos)) {
            appendUtf16(out, *code);
        } else {
            // decodeUtf8 did not move pos, so stepping one byte gives one replacement per bad byte
            // and resumes decoding at the next.
            out += u'\uFFFD';
            ++pos;
        }
    }
    return out;
}

std::optional<std::filesystem::path> pathFromWide(const char16_t* text) {
    // A null pointer yields no path, whereas an empty string yields an empty path.
    if (text == nullptr) {
        return std::nullopt;
    }
    const auto utf8 = utf16ToUtf8(wideTextView(text));
    if (!utf8) {
        return std::nullopt;
    }
    return std::filesystem::path(*utf8);
}

} // namespace telvoran
