#include "FieldRules.h"

#include <optional>

namespace {

// The value of text made of "0"-"9" and upper-case "A"-"F" only, at most
// `limit`; nothing for empty text or any other character. Qt's own reading
// would also take spaces around the digits, a sign and a "0x" in front, which
// no field accepts; it refuses a value past 32 bits, where HexStrToInt would
// keep only the last eight digits ("100000000" is not 0).
std::optional<uint32_t> UpperHexValue(const QString &text, uint32_t limit)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (!((u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'F')))
            return std::nullopt;
    }
    bool ok = false;
    const uint value = text.toUInt(&ok, 16); // false for empty text and past 32 bits
    if (!ok || value > limit)
        return std::nullopt;
    return value;
}

} // namespace

bool RegisterFieldValid(const QString &text)
{
    return UpperHexValue(text, 0xFF).has_value();
}

bool AddressFieldValid(const QString &text)
{
    return UpperHexValue(text, 0xFFFF).value_or(0) > 0;
}
