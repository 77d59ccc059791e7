/*
 * Turns the cause reported by the port library into words, then joins both languages into one box
 * text.
 */
#include "DriverMessage.h"

#include "PortKnowledge.h"
#include "PortWords.h"

namespace {

QString Text(const std::string &text)
{
    return QString::fromStdString(text);
}

} // namespace

QString BothLanguages(const QString &hungarian, const QString &english)
{
    // A single newline keeps each closing line with its own language; the empty line separates the
    // two.
    return hungarian + u'\n' + Text(kelvanto::MoreWords.hu) + QStringLiteral("\n\n") + english + u'\n'
           + Text(kelvanto::MoreWords.en);
}

QString DriverMissingMessage()
{
    // An empty answer still yields a message, through DriverProblemUnknown and an empty group.
    const auto answer = kelvanto::AskDriverProblem();
    const kelvanto::Words words = answer ? kelvanto::DriverProblemWords(answer->code, answer->group)
                                         : kelvanto::DriverProblemWords(DriverProblemUnknown, {});
    return BothLanguages(Text(words.hu), Text(words.en));
}
