#include "FieldRules.h"

#include "uGeneral.h"

namespace {

// Every character a digit "0"-"9" or an upper-case "A"-"F"; empty text is not.
bool UpperHexDigits(const QString &text)
{
    bool valid = !text.isEmpty();
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (!((u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'F')))
            valid = false;
    }
    return valid;
}

} // namespace

bool RegisterFieldValid(const QString &text)
{
    if (!UpperHexDigits(text))
        return false;
    const int32_t value = HexStrToInt(text);
    return value >= 0 && value <= 0xFF;
}

bool AddressFieldValid(const QString &text)
{
    if (!UpperHexDigits(text))
        return false;
    const int32_t value = HexStrToInt(text);
    return value > 0 && value <= 0xFFFF;
}
