#include "PortMessage.h"

#include "DriverMessage.h"
#include "PortAddress.h"
#include "PortKnowledge.h"
#include "PortWords.h"

#include <vector>

namespace {

struct Texts
{
    QString hu;
    QString en;
};

QString Text(const std::string &text)
{
    return QString::fromStdString(text);
}

QString Text(const char *field)
{
    return QString::fromUtf8(field);
}

QString Hex(uint16_t value)
{
    return Text(kelvanto::Hex(value));
}

// An address as the window shows it: the digits of the address field and
// the "h" that stands behind the field.
QString Address(uint16_t value)
{
    return Text(kelvanto::AddressText(value));
}

bool HasRegisters(const PortInfo &port)
{
    return port.kind == PortKindParport && port.base != 0;
}

// "parport0, /dev/parport0", or the name alone when there is no device.
QString NameAndDevice(const PortInfo &port)
{
    return port.device[0] ? Text(port.name) + QStringLiteral(", ") + Text(port.device) : Text(port.name);
}

// One line per port: where it is, what the kernel calls it, and whether this
// user reaches it.
Texts PortLines(const std::vector<PortInfo> &ports)
{
    Texts lines;
    for (const PortInfo &port : ports) {
        QString hu, en;
        if (HasRegisters(port)) {
            hu = en = Address(port.base) + QStringLiteral(" (") + NameAndDevice(port) + u')';
            if (port.access != PortAccessUsable) {
                hu += QStringLiteral(", ez a felhasználó nem érheti el");
                en += QStringLiteral(", not open to this user");
            }
        } else if (port.kind == PortKindUsbPrinter) {
            hu = NameAndDevice(port) + QStringLiteral(": USB-s nyomtatókábel, csak nyomtatandó adatot visz");
            en = NameAndDevice(port) + QStringLiteral(": a USB printer cable, print data only");
        } else {
            hu = NameAndDevice(port) + QStringLiteral(": nincs I/O-címe (USB-s átalakító), regiszterei nem érhetők el");
            en = NameAndDevice(port) + QStringLiteral(": no I/O address (a USB adapter), no register access");
        }
        lines.hu += QStringLiteral("\n  ") + hu;
        lines.en += QStringLiteral("\n  ") + en;
    }
    return lines;
}

// The ports of this computer, one line each after a heading.
Texts PortsList(const std::vector<PortInfo> &ports)
{
    bool registers = false;
    for (const PortInfo &port : ports)
        registers |= HasRegisters(port);
    Texts said =
        registers
            ? Texts{QStringLiteral("A gép párhuzamos portjai:"), QStringLiteral("This computer's parallel ports:")}
            : Texts{QStringLiteral("A kernel ezen a gépen nem ismer regiszterekkel elérhető "
                                   "párhuzamos portot."),
                    QStringLiteral("The kernel knows no parallel port with registers on this computer.")};
    const Texts lines = PortLines(ports);
    return {said.hu + lines.hu, said.en + lines.en};
}

// The ports, and how to choose one other than the one at `address`.
Texts PortsAndChoice(const std::vector<PortInfo> &ports, uint16_t address)
{
    Texts said = PortsList(ports);
    // Another port this user reaches, where there is one; else any other.
    const PortInfo *other = nullptr;
    for (const PortInfo &port : ports)
        if (HasRegisters(port) && port.base != address
            && (!other || (other->access != PortAccessUsable && port.access == PortAccessUsable)))
            other = &port;
    if (!other)
        return said;
    static const struct
    {
        uint16_t base;
        const char16_t *name;
    } presets[] = {{0x378, u"LPT1"}, {0x278, u"LPT2"}, {0x3BC, u"LPT3"}};
    for (const auto &p : presets)
        if (p.base == other->base) {
            const QString preset = QString::fromUtf16(p.name) + QStringLiteral(" (") + Address(p.base) + u')';
            return {said.hu + QStringLiteral("\nVálassza ezt: ") + preset + u'.',
                    said.en + QStringLiteral("\nChoose ") + preset + u'.'};
        }
    return {said.hu + QStringLiteral("\nVálassza az „Egyéb” lehetőséget, és írja be: ") + Hex(other->base) + u'.',
            said.en + QStringLiteral("\nChoose Other and type ") + Hex(other->base) + u'.'};
}

// What stands at the address, and what the window shows meanwhile.
Texts StateText(uint16_t address, const PortState &state)
{
    const kelvanto::StateWords words = kelvanto::WordsForState(address, state);
    if (words.what.en.empty())
        return {};
    return {Text(words.what.hu) + u' ' + Text(words.meanwhile.hu),
            Text(words.what.en) + u' ' + Text(words.meanwhile.en)};
}

} // namespace

QString PortProblemMessage(uint16_t address)
{
    const auto state = kelvanto::StateAt(address);
    if (!state)
        return {};
    const Texts what = StateText(address, *state);
    if (what.hu.isEmpty())
        return {};
    const Texts ports = PortsAndChoice(kelvanto::ListPorts().value_or(std::vector<PortInfo>()), address);
    return BothLanguages(what.hu + u'\n' + ports.hu, what.en + u'\n' + ports.en);
}

QString PortListTip(bool english)
{
    const auto ports = kelvanto::ListPorts();
    if (!ports)
        return {};
    const Texts list = PortsList(*ports);
    return english ? list.en : list.hu;
}
