// Fuzz target: the field rules on arbitrary byte strings. The Data and the
// Command field share RegisterFieldValid, the port-address field (and with it
// the "Other" choice) AddressFieldValid. Neither may crash or run into
// undefined behaviour, and each must agree with a regular expression that
// describes the same texts: upper-case hexadecimal digits only, whose value
// (leading zeros aside) is 0 to FFh, resp. 1 to FFFFh.
#include "FieldRules.h"
#include "fuzz_input.h"

#include <QRegularExpression>

namespace {

const QRegularExpression registerText(QRegularExpression::anchoredPattern(QStringLiteral("0*[0-9A-F]{1,2}")));
const QRegularExpression addressText(QRegularExpression::anchoredPattern(QStringLiteral("0*[1-9A-F][0-9A-F]{0,3}")));

QString YesNo(bool b)
{
    return b ? QStringLiteral("valid") : QStringLiteral("invalid");
}

void Check(const QString &text)
{
    const bool reg = RegisterFieldValid(text);
    if (reg != registerText.match(text).hasMatch())
        Disagree("RegisterFieldValid", text, YesNo(reg), YesNo(!reg));
    const bool address = AddressFieldValid(text);
    if (address != addressText.match(text).hasMatch())
        Disagree("AddressFieldValid", text, YesNo(address), YesNo(!address));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    for (const QString &text : Decodings(data, size)) {
        Check(text);
        // What the fields can hold: the register fields take two characters,
        // the address field four.
        Check(text.left(2));
        Check(text.left(4));
    }
    return 0;
}
