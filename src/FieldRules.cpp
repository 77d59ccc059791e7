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

// Digits after the leading zeros. HexStrToInt keeps only the last eight
// digits of a longer text (its value wraps at 32 bits), so a text with more
// significant digits than that is too large for either field whatever its
// last digits say ("100000000" is not 0).
qsizetype SignificantDigits(const QString &text)
{
    qsizetype zeros = 0;
    while (zeros < text.size() && text.at(zeros) == u'0')
        ++zeros;
    return text.size() - zeros;
}

} // namespace

bool RegisterFieldValid(const QString &text)
{
    if (!UpperHexDigits(text) || SignificantDigits(text) > 8)
        return false;
    const int32_t value = HexStrToInt(text);
    return value >= 0 && value <= 0xFF;
}

bool AddressFieldValid(const QString &text)
{
    if (!UpperHexDigits(text) || SignificantDigits(text) > 8)
        return false;
    const int32_t value = HexStrToInt(text);
    return value > 0 && value <= 0xFFFF;
}
