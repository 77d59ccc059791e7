// kelvanto-check: the parallel port's command line. Port access goes through
// libio.so alone, as the window's does.
#include "Commands.h"

#include <array>
#include <iostream>
#include <string>
#include <string_view>

namespace kelvanto::check {

namespace {

const char *const kUsageText = "Usage: kelvanto-check [--json] [ports]\n"
                               "       kelvanto-check [--json] loopback [ADDRESS]\n"
                               "       kelvanto-check [--json] record [ADDRESS] -o FILE [--for DURATION] [--edges N]\n"
                               "                      [--trigger PIN:rise|fall|change [--pre DURATION]] [--all]\n"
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
                              "  record [ADDRESS] -o FILE\n"
                              "                    read the input pins 10-13 and 15 (all 17 with --all) as\n"
                              "                    fast as the port allows and write every change with its\n"
                              "                    time to FILE, a VCD that PulseView and GTKWave open (- for\n"
                              "                    standard output); until --for DURATION (500us, 200ms, 2s),\n"
                              "                    --edges N, or Ctrl+C; --trigger PIN:rise|fall|change starts\n"
                              "                    it at that edge, keeping --pre DURATION from before it\n"
                              "\n"
                              "Options:\n"
                              "  --json            one JSON document on standard output, for scripts\n"
                              "  -h, --help        this help\n"
                              "  -V, --version     the version\n"
                              "\n"
                              "Exit status of ports: 0 when at least one port is usable by this user, 1 when\n"
                              "none. Of loopback: 0 all wires and the Data latch work, 1 a wire or the Data\n"
                              "latch is faulty, 2 no input follows any output (no plug, no port, or the port\n"
                              "is held by another program). Of record: 0 recorded (also when a signal ends it),\n"
                              "2 the port cannot be reached, 73 FILE cannot be written, 74 writing it failed.\n"
                              "64 for a bad command line.\n"
                              "See kelvanto-check(1).\n";

const std::array<Command, 3> kCommands{{
    {"ports", RunPorts},
    {"loopback", RunLoopback},
    {"record", RunRecord},
}};

} // namespace

const char *UsageText()
{
    return kUsageText;
}

} // namespace kelvanto::check

int main(int argc, char *argv[])
{
    using namespace kelvanto::check;
    Invocation invocation;
    std::string_view name;
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (options && arg == "--") {
            options = false;
            if (!name.empty())
                invocation.args.push_back(arg); // the command's own "--"
        } else if (options && (arg == "-h" || arg == "--help")) {
            std::cout << kUsageText << "\n" << kHelpText;
            return 0;
        } else if (options && (arg == "-V" || arg == "--version")) {
            std::cout << "kelvanto-check " KELVANTO_VERSION "\n";
            return 0;
        } else if (options && arg == "--json") {
            invocation.json = true;
        } else if (name.empty() && options && arg.size() > 1 && arg[0] == '-') {
            return Usage("unknown option " + std::string(arg));
        } else if (name.empty()) {
            name = arg;
        } else {
            invocation.args.push_back(arg); // the command's words and options
        }
    }
    if (name.empty())
        name = "ports";
    for (const Command &command : kCommands)
        if (command.name == name)
            return command.run(invocation);
    return Usage("unknown command " + std::string(name));
}
