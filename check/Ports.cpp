/*
 * Lists the parallel ports with whether this user can reach them, and prints the result as a table
 * or as JSON. RunPorts checks the arguments, has ListAll gather everything into one PortsReport,
 * and passes that to PrintPlain or AddJson, which both match ports to PCI cards by base address.
 * The usable count steers the outcome: above 0 some port works, 0 means none does, and -1 means
 * that ports can be reached but the library does not list them. ExitStatus reads it for the JSON
 * and the program alike, so the two agree.
 */
#include "Ports.h"

#include "Commands.h"
#include "InstallPaths.h"
#include "PortAddress.h"
#include "PortKnowledge.h"
#include "PortWords.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <unistd.h>

namespace kelvanto::check {

namespace {

// A USB printer does not count, whatever its access, nor does a parport without a base address.
bool Usable(const PortInfo &port)
{
    return port.kind == PortKindParport && port.access == PortAccessUsable && port.base != 0;
}

std::string Address(uint16_t base)
{
    return base ? Hex(base) : "-";
}

std::string Or(const char *text, const char *none)
{
    return text[0] ? text : none;
}

std::string Irq(int irq)
{
    return irq >= 0 ? std::to_string(irq) : "none";
}

// Where the guide to real ports is: installed, or, for a program run from
// its build tree, in the source tree beside it; nothing when neither is
// there, rather than a file that is not.
std::string GuideLine()
{
    for (const char *path : {KELVANTO_GUIDE_PATH, KELVANTO_SOURCE_GUIDE})
        if (::access(path, R_OK) == 0)
            return std::string("More: ") + path + "\n";
    return {};
}

std::string ThisUser(const PortInfo &port)
{
    if (Usable(port))
        return "usable";
    return "not usable: " + AccessWords(port).en;
}

} // namespace

PortsReport ListAll()
{
    PortsReport report;
    // No list leaves report.listed false, which differs from a list with no entries: PrintPlain
    // has separate words for the two.
    if (auto ports = ListPorts()) {
        report.listed = true;
        report.ports = std::move(*ports);
        report.usable = int(std::count_if(report.ports.begin(), report.ports.end(), Usable));
    }
    // The simulated ports are no card's, whatever this computer has.
    if (!SimulatedPorts()) {
        report.cards = ReadPciCards("", kPciIds);
        report.names = ::access(kPciIds, R_OK) == 0;
    }
    // Asked after the list: a library may open the devices to answer it.
    report.driver = IsDriverInstalled() != 0;
    if (!report.listed && report.driver)
        report.usable = -1; // some port can be reached; the library does not say which
    // Each port's line says why it cannot be used; a library that reaches
    // no port at all may know the one cause that keeps this user from all.
    if (report.usable == 0) {
        // The cause is asked for only when IsDriverInstalled answered no. With a yes and a
        // non-empty list, problem stays empty and the ports' own lines give the reasons.
        const auto problem = report.driver ? std::nullopt : AskDriverProblem();
        uint8_t code = problem ? problem->code : uint8_t(DriverProblemUnknown);
        // An empty list with no known cause is itself the cause: there is no port to use.
        if (report.listed && report.ports.empty() && code == DriverProblemUnknown)
            code = DriverProblemNoPort;
        if (!report.driver || report.ports.empty())
            report.problem = DriverProblemWords(code, problem ? problem->group : std::string()).en;
    }
    return report;
}

int ExitStatus(const PortsReport &report)
{
    // A count of -1 passes as success, since some port can be reached.
    return report.usable != 0 ? 0 : 1;
}

void PrintPlain(const PortsReport &report, std::ostream &out)
{
    if (!report.listed) {
        out << "The port library does not list its ports (it has no PortList). It says that ports "
            << (report.driver ? "can" : "cannot") << " be reached.\n";
    } else if (report.ports.empty()) {
        out << "The kernel knows no parallel port.\n";
    } else {
        // A column is as wide as its longest entry but no narrower than its heading, whose length
        // is the number given: 4 for PORT, 7 for HELD BY. The result is an int because printf's *
        // takes one.
        const auto width = [&](auto field, size_t least) {
            for (const PortInfo &port : report.ports)
                least = std::max(least, std::string(field(port)).size());
            return int(least);
        };
        const int name = width([](const PortInfo &p) { return p.name; }, 4);
        const int device = width([](const PortInfo &p) { return Or(p.device, "-"); }, 6);
        const int modes = width([](const PortInfo &p) { return Or(p.modes, "-"); }, 5);
        const int holder = width([](const PortInfo &p) { return Or(p.holder, "free"); }, 7);
        char line[512];
        std::snprintf(line, sizeof line, "%-*s  %-*s  %-7s  %-7s  %-*s  %-4s  %-*s  %s\n", name, "PORT", device,
                      "DEVICE", "ADDRESS", "BASE_HI", modes, "MODES", "IRQ", holder, "HELD BY", "THIS USER");
        out << line;
        for (const PortInfo &port : report.ports) {
            const bool usb = port.kind == PortKindUsbPrinter;
            // The temporary strings behind c_str() live until this call ends, so their pointers
            // must not be kept past it.
            std::snprintf(line, sizeof line, "%-*s  %-*s  %-7s  %-7s  %-*s  %-4s  %-*s  ", name, port.name, device,
                          Or(port.device, "-").c_str(), usb ? "USB" : Address(port.base).c_str(),
                          Address(port.baseHi).c_str(), modes, Or(port.modes, "-").c_str(), Irq(port.irq).c_str(),
                          holder, Or(port.holder, "free").c_str());
            // The reason goes straight to the stream, so its length is not bound by the buffer.
            out << line << ThisUser(port) << "\n";
            if (const PciCard *card = usb ? nullptr : CardAt(report.cards, port.base))
                out << "  " << port.name << " is on " << CardWords(*card) << "\n";
        }
    }
    const std::vector<Unserved> unserved = UnservedCards(report.cards);
    for (const Unserved &card : unserved)
        for (const std::string &words : card.lines)
            out << words << "\n";
    // Suggested just when a card was printed and the database could not be read: an unserved card,
    // or one behind a listed port. Simulated ports bring no cards, so the hint stays away.
    if (!report.names
        && (!unserved.empty() || std::any_of(report.ports.begin(), report.ports.end(), [&](const PortInfo &port) {
               return CardAt(report.cards, port.base) != nullptr;
           })))
        out << "The cards' names come from the PCI ID database: apt install pci.ids\n";
    // A count of -1 prints neither line; the opening sentence has already told what is known.
    if (report.usable > 0)
        out << report.usable << " of " << report.ports.size() << " port" << (report.ports.size() == 1 ? "" : "s")
            << " usable by this user.\n";
    else if (report.usable == 0)
        out << "No port is usable by this user." << (report.problem.empty() ? "" : " " + report.problem) << "\n"
            << GuideLine();
}

void AddJson(const PortsReport &report, nlohmann::ordered_json &document)
{
    const auto text = [](const char *value) { return value[0] ? nlohmann::ordered_json(value) : nullptr; };
    const auto address = [](uint16_t base) { return base ? nlohmann::ordered_json(Hex(base)) : nullptr; };
    nlohmann::ordered_json ports = nlohmann::ordered_json::array();
    for (const PortInfo &port : report.ports) {
        nlohmann::ordered_json modes = nlohmann::ordered_json::array();
        const std::string_view all = port.modes;
        // With "SPP,EPP" the first pass takes "SPP" and moves start to 4; the second finds no
        // comma, so min() ends the item at 7. Empty modes give an empty array.
        for (size_t start = 0; start < all.size();) {
            const size_t end = std::min(all.find(',', start), all.size());
            modes.push_back(all.substr(start, end - start));
            start = end + 1;
        }
        const std::string why = AccessWords(port).en;
        ports.push_back({{"name", port.name},
                         {"kind", port.kind == PortKindUsbPrinter ? "usb-printer" : "parport"},
                         {"device", text(port.device)},
                         {"base", address(port.base)},
                         {"base_hi", address(port.baseHi)},
                         {"modes", modes},
                         {"irq", port.irq >= 0 ? nlohmann::ordered_json(port.irq) : nullptr},
                         {"holder", text(port.holder)},
                         {"usable", Usable(port)},
                         {"why_not", why.empty() ? nullptr : nlohmann::ordered_json(why)}});
        const PciCard *card = port.kind == PortKindUsbPrinter ? nullptr : CardAt(report.cards, port.base);
        // Null when no card holds the base or the port is a USB printer, so the key is present for
        // every port.
        ports.back()["pci"] = card ? CardJson(*card) : nlohmann::ordered_json();
    }
    nlohmann::ordered_json unserved = nlohmann::ordered_json::array();
    for (const Unserved &card : UnservedCards(report.cards)) {
        nlohmann::ordered_json entry = CardJson(*card.card);
        entry["bind"] = card.bind.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(card.bind);
        entry["words"] = card.lines;
        unserved.push_back(entry);
    }
    document["result"] = ExitStatus(report) == 0 ? "ok" : "no-usable-port";
    document["listed"] = report.listed;
    document["ports"] = ports;
    // Null stands for an unknown count, so -1 does not reach the reader as a number.
    document["usable"] = report.usable < 0 ? nullptr : nlohmann::ordered_json(report.usable);
    document["exit_status"] = ExitStatus(report);
    document["problem"] = report.problem.empty() ? nullptr : nlohmann::ordered_json(report.problem);
    document["unserved_pci"] = unserved;
}

int RunPorts(const Invocation &invocation)
{
    std::string complaint;
    const auto arguments = SplitArguments(invocation, {}, complaint);
    // Bad options and stray words end here, before any port is asked about.
    if (!arguments || !arguments->words.empty())
        return Usage(invocation, "ports takes no argument");
    const PortsReport report = ListAll();
    if (invocation.json) {
        nlohmann::ordered_json document = JsonDocument("ports");
        AddJson(report, document);
        PrintJson(document);
    } else {
        PrintPlain(report, std::cout);
    }
    return ExitStatus(report);
}

} // namespace kelvanto::check
