// kelvanto-check: lists this computer's parallel ports and tests one with a
// loopback plug, from the command line. Port access goes through libio.so
// alone, as the window's does.
#include "Loopback.h"
#include "Ports.h"
#include "Text.h"

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int kUsage = 64; // EX_USAGE

const char *const kUsageText = "Usage: kelvanto-check [--json] [ports]\n"
                               "       kelvanto-check [--json] loopback [ADDRESS]\n"
                               "       kelvanto-check --help | --version\n";

const char *const kHelpText = "List this computer's parallel ports, or test one with a loopback plug.\n"
                              "\n"
                              "Commands:\n"
                              "  ports             every port the kernel knows: device, address, modes, IRQ,\n"
                              "                    who holds it, and whether this user can use it (the default)\n"
                              "  loopback [ADDRESS]\n"
                              "                    test the port at ADDRESS (hex, as in the window's address\n"
                              "                    field; 378 when left out) with a plug joining pins 11-17,\n"
                              "                    10-16, 12-14, 13-1 and 2-15\n"
                              "\n"
                              "Options:\n"
                              "  --json            one JSON document on standard output, for scripts\n"
                              "  -h, --help        this help\n"
                              "  -V, --version     the version\n"
                              "\n"
                              "Exit status of ports: 0 when at least one port is usable by this user, 1 when\n"
                              "none. Of loopback: 0 all wires and the Data latch work, 1 a wire or the Data\n"
                              "latch is faulty, 2 no input follows any output (no plug, no port, or the port\n"
                              "is held by another program). 64 for a bad command line.\n"
                              "See kelvanto-check(1).\n";

volatile std::sig_atomic_t stopSignal = 0;

extern "C" void Stop(int signal)
{
    stopSignal = signal;
}

void CatchStop()
{
    struct sigaction action = {};
    action.sa_handler = Stop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

int Usage(const std::string &complaint)
{
    std::cerr << "kelvanto-check: " << complaint << "\n" << kUsageText;
    return kUsage;
}

template <class Report>
void Print(const Report &report, const char *command, bool json)
{
    if (!json) {
        PrintPlain(report, std::cout);
        return;
    }
    std::cout << "{\n  \"program\": \"kelvanto-check\",\n  \"version\": \"" KELVANTO_VERSION "\",\n"
              << "  \"command\": \"" << command << "\",\n";
    PrintJson(report, std::cout);
    std::cout << "}\n";
}

} // namespace

int main(int argc, char *argv[])
{
    using namespace kelvanto::check;
    bool json = false;
    std::vector<std::string_view> words;
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (options && arg == "--") {
            options = false;
        } else if (options && (arg == "-h" || arg == "--help")) {
            std::cout << kUsageText << "\n" << kHelpText;
            return 0;
        } else if (options && (arg == "-V" || arg == "--version")) {
            std::cout << "kelvanto-check " KELVANTO_VERSION "\n";
            return 0;
        } else if (options && arg == "--json") {
            json = true;
        } else if (options && arg.size() > 1 && arg[0] == '-') {
            return Usage("unknown option " + std::string(arg));
        } else {
            words.push_back(arg);
        }
    }

    if (words.empty() || (words[0] == "ports" && words.size() == 1)) {
        const PortsReport report = ListAll();
        Print(report, "ports", json);
        return ExitStatus(report);
    }
    if (words[0] != "loopback")
        return Usage(words[0] == "ports" ? "ports takes no argument" : "unknown command " + std::string(words[0]));
    if (words.size() > 2)
        return Usage("loopback takes one address");
    uint16_t address = 0x378;
    if (words.size() == 2) {
        const auto parsed = ParseAddress(words[1]);
        if (!parsed)
            return Usage("not a port address: " + std::string(words[1]) + " (hex, 1 to FFFF)");
        address = *parsed;
    }

    // Caught rather than fatal, so that the test puts Data and Command back.
    CatchStop();
    const LoopbackResult result = RunLoopback(address, stopSignal);
    Print(result, "loopback", json);
    if (result.outcome == Outcome::Interrupted)
        std::cerr << "kelvanto-check: interrupted; Data and Command put back\n";
    return ExitStatus(result);
}
