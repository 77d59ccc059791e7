#include "uGeneral.h"

QString PadStr(const QString &text, int32_t length, QChar fill, bool right)
{
    QString result = text;
    if (result.size() >= length)
        return result;
    const QString padding(length - result.size(), fill);
    return right ? result + padding : padding + result;
}

QString IntToBinStr(int32_t value)
{
    // Negative numbers never reach this (every caller passes a byte); they are
    // shown as their 32-bit two's-complement pattern rather than looping or
    // giving minus signs.
    auto n = uint32_t(value);
    QString text;
    do {
        text.prepend(QChar(u'0' + (n % 2)));
        n /= 2;
    } while (n != 0);
    return text;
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
    static constexpr char16_t digits[] = u"0123456789ABCDEF";
    QString text;
    do {
        text.prepend(QChar(digits[value % 16]));
        value /= 16;
    } while (value != 0);
    return text;
}
