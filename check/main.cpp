// kelvanto-check: the parallel port's command line. Port access goes through
// libio.so alone, as the window's does.
#include "Commands.h"
#include "Help.h"
#include "PortKnowledge.h"

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <iostream>
#include <string>
#include <string_view>
#include <unistd.h>

namespace {

using namespace kelvanto::check;

#ifdef KELVANTO_CHECK_SIM
constexpr bool kSimulated = true;
#else
constexpr bool kSimulated = false;
#endif

const std::array kCommands{
    Command{"ports", RunPorts},
    Command{"loopback", RunLoopback},
    Command{"get", RunGet},
    Command{"set", RunSet},
    Command{"pulse", RunPulse},
    Command{"record", RunRecord},
    Command{"timing", RunTiming},
    // kelvanto-check-sim's ports are shared by every simulated program and
    // last from one command to the next.
    Command{"reset", kSimulated ? RunReset : nullptr},
};

// help [COMMAND]: the help of that command, or of the whole program.
int RunHelp(const Invocation &invocation)
{
    if (invocation.args.size() > 1)
        return Usage(invocation, "help takes one command");
    const std::string_view command = invocation.args.empty() ? std::string_view() : invocation.args.front();
    if (!command.empty() && !IsCommand(command))
        return Usage(invocation, "no command " + std::string(command));
    std::cout << HelpText(command);
    return 0;
}

// A program started with standard input, output or error closed would hand
// out their numbers to the files it opens, and its text would go into them
// (record's JSON into its VCD): each closed one is /dev/null instead.
void OpenStandardFiles()
{
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd)
        if (::fcntl(fd, F_GETFD) < 0 && errno == EBADF)
            (void)!::open("/dev/null", O_RDWR); // the lowest number free: fd
}

} // namespace

int main(int argc, char *argv[])
{
    OpenStandardFiles();
    SetProgramName(KELVANTO_CHECK_NAME, kSimulated);
    Invocation invocation;
    std::string complaint;
    bool options = true, help = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (options && arg == "--") {
            options = false;
            if (!invocation.name.empty())
                invocation.args.push_back(arg); // the command's own "--"
        } else if (options && (arg == "-h" || arg == "--help")) {
            help = true;
        } else if (options && (arg == "-V" || arg == "--version")) {
            std::cout << KELVANTO_CHECK_NAME " " KELVANTO_VERSION "\n";
            return 0;
        } else if (options && arg == "--json") {
            invocation.json = true;
        } else if (invocation.name.empty() && options && arg.size() > 1 && arg[0] == '-') {
            if (complaint.empty())
                complaint = "unknown option " + std::string(arg);
        } else if (invocation.name.empty()) {
            invocation.name = arg;
        } else {
            invocation.args.push_back(arg); // the command's words and options
        }
    }
    if (help) {
        std::cout << HelpText(IsCommand(invocation.name) ? invocation.name : std::string_view());
        return 0;
    }
    if (!complaint.empty()) {
        invocation.name = {};
        return Usage(invocation, complaint);
    }
    if (invocation.name == "help")
        return RunHelp(invocation);
    if (invocation.name.empty())
        invocation.name = "ports";
    // Every command says in its own words, on the stream its output goes to,
    // why a port cannot be used: the library need not say it again on
    // standard error.
    kelvanto::SayCausesHere();
    for (const Command &command : kCommands)
        if (command.name == invocation.name && command.run)
            return command.run(invocation);
    const std::string unknown = "unknown command " + std::string(invocation.name);
    invocation.name = {};
    return Usage(invocation, unknown);
}
