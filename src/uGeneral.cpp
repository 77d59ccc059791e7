#include "uGeneral.h"

QString PadStr(const QString &text, int32_t length, QChar fill, bool right)
{
    // Neither ever shortens: a longer text comes back as it is.
    return right ? text.leftJustified(length, fill) : text.rightJustified(length, fill);
}

QString IntToBinStr(int32_t value)
{
    // Negative numbers never reach this (every caller passes a byte); they are
    // shown as their 32-bit two's-complement pattern rather than with a minus
    // sign.
    return QString::number(uint32_t(value), 2);
}

int32_t HexStrToInt(const QString &text)
{
    // Each digit adds digit * 16^k, k its place from the right end, in 32-bit
    // arithmetic that wraps. 16^k for k >= 8 is a multiple of 2^32, so such a
    // digit adds nothing; a text of any length is read that way (no power or
    // shift past 32 bits is ever formed).
    uint32_t sum = 0;
    const qsizetype n = text.size();
    for (qsizetype k = 0; k < n && k < 8; ++k) {
        const char16_t c = text.at(n - 1 - k).unicode();
        uint32_t digit;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        else if (c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        else
            continue; // no digit: it still holds its place
        sum += digit << (4 * k);
    }
    return int32_t(sum);
}

QString IntToHexStr(uint32_t value)
{
    return QString::number(value, 16).toUpper();
}
