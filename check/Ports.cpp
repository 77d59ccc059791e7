#include "Ports.h"

#include "Commands.h"
#include "PortKnowledge.h"
#include "PortWords.h"
#include "Text.h"

#include <algorithm>
#include <cstdio>
#include <iostream>

namespace kelvanto::check {

namespace {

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

std::string ThisUser(const PortInfo &port)
{
    if (Usable(port))
        return "usable";
    return "not usable: " + AccessWords(port);
}

} // namespace

PortsReport ListAll()
{
    PortsReport report;
    if (auto ports = ListPorts()) {
        report.listed = true;
        report.ports = std::move(*ports);
        report.usable = int(std::count_if(report.ports.begin(), report.ports.end(), Usable));
    }
    // Asked after the list: a library may open the devices to answer it.
    report.driver = IsDriverInstalled() != 0;
    if (!report.listed && report.driver)
        report.usable = -1; // some port can be reached; the library does not say which
    // Each port's line says why it cannot be used; a library that reaches
    // no port at all may know the one cause that keeps this user from all.
    if (report.usable == 0) {
        const auto problem = report.driver ? std::nullopt : AskDriverProblem();
        uint8_t code = problem ? problem->code : uint8_t(DriverProblemUnknown);
        if (report.listed && report.ports.empty() && code == DriverProblemUnknown)
            code = DriverProblemNoPort;
        if (!report.driver || report.ports.empty())
            report.problem = DriverProblemWords(code, problem ? problem->group : std::string());
    }
    return report;
}

int ExitStatus(const PortsReport &report)
{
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
            std::snprintf(line, sizeof line, "%-*s  %-*s  %-7s  %-7s  %-*s  %-4s  %-*s  ", name, port.name, device,
                          Or(port.device, "-").c_str(), usb ? "USB" : Address(port.base).c_str(),
                          Address(port.baseHi).c_str(), modes, Or(port.modes, "-").c_str(), Irq(port.irq).c_str(),
                          holder, Or(port.holder, "free").c_str());
            out << line << ThisUser(port) << "\n";
        }
    }
    if (report.usable > 0)
        out << report.usable << " of " << report.ports.size() << " port" << (report.ports.size() == 1 ? "" : "s")
            << " usable by this user.\n";
    else if (report.usable == 0)
        out << "No port is usable by this user." << (report.problem.empty() ? "" : " " + report.problem) << "\n"
            << MoreWords << "\n";
}

void PrintJson(const PortsReport &report, std::ostream &out)
{
    out << "  \"listed\": " << (report.listed ? "true" : "false") << ",\n";
    out << "  \"ports\": [";
    for (size_t i = 0; i < report.ports.size(); ++i) {
        const PortInfo &port = report.ports[i];
        std::string modes;
        for (size_t start = 0; port.modes[start];) {
            const std::string all = port.modes;
            size_t end = all.find(',', start);
            if (end == std::string::npos)
                end = all.size();
            modes += (modes.empty() ? "" : ", ") + Quote(all.substr(start, end - start));
            start = end < all.size() ? end + 1 : end;
        }
        const auto text = [](const char *value) { return value[0] ? Quote(value) : std::string("null"); };
        const std::string words = AccessWords(port);
        out << (i ? "," : "") << "\n    {\"name\": " << Quote(port.name)
            << ", \"kind\": " << Quote(port.kind == PortKindUsbPrinter ? "usb-printer" : "parport")
            << ", \"device\": " << text(port.device) << ", \"base\": " << (port.base ? Quote(Hex(port.base)) : "null")
            << ", \"base_hi\": " << (port.baseHi ? Quote(Hex(port.baseHi)) : "null") << ", \"modes\": [" << modes
            << "], \"irq\": " << (port.irq >= 0 ? std::to_string(port.irq) : "null")
            << ", \"holder\": " << text(port.holder) << ", \"usable\": " << (Usable(port) ? "true" : "false")
            << ", \"why_not\": " << (words.empty() ? "null" : Quote(words)) << "}";
    }
    out << (report.ports.empty() ? "" : "\n  ") << "],\n";
    out << "  \"usable\": " << (report.usable < 0 ? "null" : std::to_string(report.usable)) << ",\n";
    out << "  \"exit_status\": " << ExitStatus(report) << ",\n";
    out << "  \"problem\": " << (report.problem.empty() ? "null" : Quote(report.problem)) << "\n";
}

int RunPorts(const Invocation &invocation)
{
    std::string option;
    if (!Words(invocation, option).empty() || !option.empty())
        return Usage("ports takes no argument");
    const PortsReport report = ListAll();
    if (invocation.json) {
        std::cout << JsonOpening("ports");
        PrintJson(report, std::cout);
        std::cout << "}\n";
    } else {
        PrintPlain(report, std::cout);
    }
    return ExitStatus(report);
}

} // namespace kelvanto::check
