#include "PortMessage.h"

#include "DriverMessage.h"
#include "PortKnowledge.h"

#include <cstring>
#include <vector>

namespace {

struct Texts
{
    QString hu;
    QString en;
};

QString Hex(uint16_t value)
{
    return QString::number(value, 16).toUpper();
}

// An address as the window shows it: the digits of the address field and
// the "h" that stands behind the field.
QString Address(uint16_t value)
{
    return Hex(value) + u'h';
}

QString Text(const char *field)
{
    return QString::fromUtf8(field);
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

// Why a port's device is not open to this user, and the remedy.
Texts AccessReason(const PortState &state)
{
    const QString group = Text(state.group);
    switch (state.access) {
    case PortAccessNotInGroup:
        return {QStringLiteral("csak a(z) %1 csoport tagjai használhatják (sudo usermod -aG %1 $USER, majd "
                               "jelentkezzen be újra)")
                    .arg(group),
                QStringLiteral("only members of group %1 may use it (sudo usermod -aG %1 $USER, then log in again)")
                    .arg(group)};
    case PortAccessNoGroupAccess:
        return {QStringLiteral("csak a root nyithatja meg (egy udev-szabály adja az lp csoportnak, 0660-as jogokkal)"),
                QStringLiteral("only root may open it (a udev rule should give it to group lp, mode 0660)")};
    case PortAccessNoPpdev:
        return {
            QStringLiteral("nincs hozzá /dev/parport eszköz, mert a ppdev modul nincs betöltve (sudo modprobe ppdev)"),
            QStringLiteral("it has no /dev/parport device: the ppdev module is not loaded (sudo modprobe ppdev)")};
    default:
        break;
    }
    const QString error = state.error ? QString::fromLocal8Bit(std::strerror(state.error)) : QString();
    return {QStringLiteral("a kernel elutasította (%1)").arg(error),
            QStringLiteral("the kernel refused it (%1)").arg(error)};
}

// Who holds a port, as the kernel names it.
Texts Holder(const QString &holder)
{
    if (holder.startsWith(u"lp"))
        return {holder + QStringLiteral(", a kernel nyomtatómeghajtója"),
                holder + QStringLiteral(", the kernel's printer driver")};
    if (holder.startsWith(u"ppdev"))
        return {holder + QStringLiteral(", egy program a /dev/parport") + holder.mid(5)
                    + QStringLiteral(" eszközön át"),
                holder + QStringLiteral(", a program using /dev/parport") + holder.mid(5)};
    return {holder, holder};
}

// What stands at the address, and what the window shows meanwhile.
Texts StateText(uint16_t address, const PortState &state)
{
    const QString at = Address(address);
    const QString device = state.device[0] ? QStringLiteral(" (") + Text(state.device) + u')' : QString();
    switch (state.state) {
    case PortStateNoPort:
    case PortStateGone: // went away while stopped: as far as Start can tell, there is none
        return {QStringLiteral("A(z) %1 címen nincs párhuzamos port, amelyet ez a felhasználó elérhetne: a kernel ott "
                               "nem ismer portot. Minden regiszter FFh-t mutat, ahogy az üres busz.")
                    .arg(at),
                QStringLiteral("There is no parallel port at %1 that this user can reach: the kernel knows no port "
                               "there. Every register reads FFh, as an empty bus does.")
                    .arg(at)};
    case PortStateNotListed:
        return {QStringLiteral("A kernel nem ismer párhuzamos portot a(z) %1 címen. A program közvetlenül éri el a "
                               "címet, ezért azt mutatja, ami ott válaszol; üres címen minden FFh.")
                    .arg(at),
                QStringLiteral("The kernel lists no parallel port at %1. The program reaches the address directly, "
                               "so it shows whatever answers there; an empty address reads FFh.")
                    .arg(at)};
    case PortStateNoAccess: {
        const Texts why = AccessReason(state);
        return {QStringLiteral("A(z) %1 címen lévő párhuzamos port%2 ennek a felhasználónak nem érhető el: %3. Amíg "
                               "ez így van, minden regiszter FFh-t mutat.")
                    .arg(at, device, why.hu),
                QStringLiteral("The parallel port at %1%2 is not open to this user: %3. Until this is fixed, every "
                               "register reads FFh.")
                    .arg(at, device, why.en)};
    }
    case PortStateHeld: {
        // The holder, when the kernel names one.
        const QString holder = Text(state.holder);
        const Texts who = holder.isEmpty() ? Texts{} : Holder(holder);
        const auto named = [](const QString &text) { return text.isEmpty() ? text : QStringLiteral(": ") + text; };
        return {QStringLiteral("A(z) %1 címen lévő párhuzamos portot%2 most más használja%3. Amíg el nem engedi, "
                               "minden regiszter FFh-t mutat, és az írás elvész; utána a figyelés magától folytatódik.")
                    .arg(at, device, named(who.hu)),
                QStringLiteral("The parallel port at %1%2 is in use by another program%3. Until it lets go, every "
                               "register reads FFh and writes are dropped; then monitoring goes on by itself.")
                    .arg(at, device, named(who.en))};
    }
    default:
        return {};
    }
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
