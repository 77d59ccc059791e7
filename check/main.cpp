// kelvanto-check: the parallel port's command line. Port access goes through
// libio.so alone, as the window's does.
#include "Commands.h"
#include "PortKnowledge.h"

#include <array>
#include <iostream>
#include <string>
#include <string_view>

namespace kelvanto::check {

namespace {

const char *const kUsageText = "Usage: kelvanto-check [--json] [ports]\n"
                               "       kelvanto-check [--json] loopback [ADDRESS]\n"
                               "       kelvanto-check [--json] get [ADDRESS]\n"
                               "       kelvanto-check [--json] set [ADDRESS] ASSIGNMENT...\n"
                               "       kelvanto-check [--json] pulse [ADDRESS] data=VALUE|pin=N WIDTH\n"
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
                              "  get [ADDRESS]     read Data, Status and Command once, and each of the 17\n"
                              "                    signal pins' level at the connector; writes nothing\n"
                              "  set [ADDRESS] ASSIGNMENT...\n"
                              "                    write in order: data=VALUE, command=VALUE (hex 0x5A or 5Ah,\n"
                              "                    binary 0b01011010, decimal 90) or pin=N:high|low (output\n"
                              "                    pins 1-9, 14, 16, 17; the port's inversions are honoured)\n"
                              "  pulse [ADDRESS] data=VALUE|pin=N WIDTH\n"
                              "                    set the value (pin=N: the pin's other level), hold it for\n"
                              "                    WIDTH (5ms, 200us), put back what was there; prints the\n"
                              "                    width measured between the two writes\n"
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
                              "is held by another program). Of get, set and pulse: 0 done, 2 the port cannot\n"
                              "be used (no port, no access, held by another program; nothing written). Of\n"
                              "record: 0 recorded (also when a signal ends it), 2 the port cannot be used,\n"
                              "73 FILE cannot be written, 74 writing it failed. 64 for a bad command line.\n"
                              "See kelvanto-check(1).\n";

// kelvanto-check-sim has one command more: its ports are shared by every
// simulated program and last from one command to the next.
#ifdef KELVANTO_CHECK_SIM
const char *const kSimUsageText = "       kelvanto-check-sim [--json] reset\n";
const char *const kSimHelpText = "\n"
                                 "The simulated ports are shared by every simulated program of this user:\n"
                                 "  reset             put every simulated port back as a machine starts it\n"
                                 "                    (Data 00h, Command 0Ch); see kelvanto-check-sim(1)\n";
#else
const char *const kSimUsageText = "";
const char *const kSimHelpText = "";
#endif

const std::array kCommands{
    Command{"ports", RunPorts}, Command{"loopback", RunLoopback}, Command{"get", RunGet},
    Command{"set", RunSet},     Command{"pulse", RunPulse},       Command{"record", RunRecord},
};

} // namespace

const char *UsageText()
{
    static const std::string text = std::string(kUsageText) + kSimUsageText;
    return text.c_str();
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
            std::cout << UsageText() << "\n" << kHelpText << kSimHelpText;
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
    // Every command says in its own words, on the stream its output goes to,
    // why a port cannot be used: the library need not say it again on
    // standard error.
    kelvanto::SayCausesHere();
    for (const Command &command : kCommands)
        if (command.name == name)
            return command.run(invocation);
#ifdef KELVANTO_CHECK_SIM
    if (name == "reset")
        return RunReset(invocation);
#endif
    return Usage("unknown command " + std::string(name));
}
