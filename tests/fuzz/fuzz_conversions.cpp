// Fuzz target: the four conversions on arbitrary byte strings. None may crash
// or run into undefined behaviour, and each must agree with a reference
// computed another way (64-bit arithmetic, the C library's formatting).
#include "fuzz_input.h"
#include "uGeneral.h"

#include <bitset>
#include <charconv>
#include <cstring>
#include <string>

namespace {

// The text read digit by digit from the left in 64-bit arithmetic, reduced
// modulo 2^32 after each step; a character that is no ASCII hexadecimal digit
// (either case) counts as a zero digit.
uint32_t ReferenceHexValue(const QString &text)
{
    uint64_t sum = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        unsigned digit = 0;
        if (u < 0x80) {
            const char ch = char(u);
            unsigned parsed = 0;
            const auto [end, error] = std::from_chars(&ch, &ch + 1, parsed, 16);
            if (error == std::errc() && end == &ch + 1)
                digit = parsed;
        }
        sum = (sum * 16 + digit) % (uint64_t(1) << 32);
    }
    return uint32_t(sum);
}

QString ReferenceHexText(uint32_t value)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%X", value);
    return QString::fromLatin1(buffer);
}

QString ReferenceBinText(uint32_t value)
{
    std::string bits = std::bitset<32>(value).to_string();
    bits.erase(0, std::min(bits.find('1'), bits.size() - 1));
    return QString::fromStdString(bits);
}

void CheckHexStrToInt(const QString &text)
{
    const int32_t got = HexStrToInt(text);
    const auto expected = int32_t(ReferenceHexValue(text));
    if (got != expected)
        Disagree("HexStrToInt", text, QString::number(got), QString::number(expected));
}

void CheckNumber(uint32_t value)
{
    const QString hex = IntToHexStr(value);
    if (hex != ReferenceHexText(value))
        Disagree("IntToHexStr", hex, hex, ReferenceHexText(value));
    if (HexStrToInt(hex) != int32_t(value))
        Disagree("HexStrToInt(IntToHexStr)", hex, QString::number(HexStrToInt(hex)), QString::number(int32_t(value)));

    const QString bin = IntToBinStr(int32_t(value));
    if (bin != ReferenceBinText(value))
        Disagree("IntToBinStr", bin, bin, ReferenceBinText(value));
}

void CheckPadStr(const QString &text, int32_t length, QChar fill, bool right)
{
    const QString got = PadStr(text, length, fill, right);
    QString expected = text;
    if (length > text.size()) {
        const QString padding(length - text.size(), fill);
        expected = right ? text + padding : padding + text;
    }
    if (got != expected)
        Disagree("PadStr", text, got, expected);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    for (const QString &text : Decodings(data, size))
        CheckHexStrToInt(text);

    // The first eight bytes also serve as a number, a length (-32768 to 32767,
    // so the padded text stays small), a fill character and a side.
    uint8_t head[8] = {};
    std::memcpy(head, data, std::min(size, sizeof head));
    uint32_t value;
    std::memcpy(&value, head, 4);
    CheckNumber(value);
    CheckNumber(value & 0xFF);

    const auto length = int16_t(head[4] | head[5] << 8);
    const QChar fill(char16_t(head[6] | head[7] << 8));
    const size_t skip = std::min(size, sizeof head);
    for (const QString &text : Decodings(data + skip, size - skip))
        CheckPadStr(text, length, fill, value & 1);
    return 0;
}
