// Conversions between integers and the text forms the window shows: fixed-width
// text, binary digits and hexadecimal digits. No state, no errors: every input
// gives a result.
#pragma once

#include <QString>
#include <cstdint>

// Fills `text` with `fill` up to `length` characters, on the right when
// `right` is true, else on the left. Never shortens.
QString PadStr(const QString &text, int32_t length, QChar fill, bool right);

// Binary digits of `value`, most significant first, no leading zeros ("0" for 0).
QString IntToBinStr(int32_t value);

// The value of hexadecimal text, in 32-bit two's complement: upper- and
// lower-case digits; any other character counts as a zero digit in its place.
int32_t HexStrToInt(const QString &text);

// Upper-case hexadecimal digits of `value`, no leading zeros ("0" for 0).
QString IntToHexStr(uint32_t value);
