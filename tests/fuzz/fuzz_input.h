// Turns a fuzzer's byte string into the texts the conversions and field rules
// take: the bytes read as Latin-1, as UTF-8 (malformed sequences become
// U+FFFD), and as UTF-16 (pairs of bytes, lone surrogates included).
#pragma once

#include <QList>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

inline QList<QString> Decodings(const uint8_t *data, size_t size)
{
    const auto *chars = reinterpret_cast<const char *>(data);
    const auto n = qsizetype(size);
    QString utf16(n / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < n / 2; ++i)
        utf16[i] = QChar(char16_t(data[2 * i] | data[2 * i + 1] << 8));
    return {QString::fromLatin1(chars, n), QString::fromUtf8(chars, n), utf16};
}

// Stops the run with the failing text, so libFuzzer keeps the input.
[[noreturn]] inline void Disagree(const char *what, const QString &text, const QString &got, const QString &expected)
{
    QString codes;
    for (const QChar c : text)
        codes += QStringLiteral(" U+%1").arg(c.unicode(), 4, 16, QChar(u'0')).toUpper();
    std::fprintf(stderr, "%s disagrees for text of %lld characters:%s\n  got      %s\n  expected %s\n", what,
                 static_cast<long long>(text.size()), qPrintable(codes), qPrintable(got), qPrintable(expected));
    std::abort();
}
