// kelvanto-check's commands. main() takes the options that every command
// shares (--json, --help, --version) and hands the rest of the command line
// to the command named first.
#pragma once

#include <nlohmann/json.hpp>

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kelvanto::check {

constexpr int kExitUsage = 64; // EX_USAGE: a bad command line, and nothing else

// The program's name as the user calls it: kelvanto-check, or
// kelvanto-check-sim on the simulated ports.
const char *ProgramName();
// Whether the ports are kelvanto-check-sim's simulated ones.
bool SimulatedPorts();

struct Invocation
{
    bool json = false;
    std::string_view name;              // the command's
    std::vector<std::string_view> args; // after the command's name, in order
};

// The usage lines of every command, or of the one named.
std::string UsageText(std::string_view command = {});

// Says what is wrong with the command line, and how it goes (with --json,
// also as a JSON document on standard output); returns 64.
int Usage(const Invocation &invocation, const std::string &complaint);

// A command's words and its options. An option is "--name VALUE" or
// "--name=VALUE" for the names in `valued`, or a flag "--name" for those in
// `flags` (with an empty value); any other is refused. "--" ends them. A
// word that starts with "-" and a digit is a word, not an option ("-5ms"),
// so that its own parser says what is wrong with it.
struct Arguments
{
    std::vector<std::string_view> words;
    std::vector<std::pair<std::string_view, std::string_view>> options; // name, value
};
std::optional<Arguments> SplitArguments(const Invocation &invocation, std::initializer_list<std::string_view> valued,
                                        std::string &complaint, std::initializer_list<std::string_view> flags = {});

// The start of every JSON document: program, version and command.
nlohmann::ordered_json JsonDocument(std::string_view command);

// Writes `document` to standard output, as UTF-8 whatever the strings in it
// hold (a name from a port library may be any bytes).
void PrintJson(const nlohmann::ordered_json &document);

// "kelvanto-check: " and the words, on standard error.
void Complain(const std::string &words);

struct Command
{
    std::string_view name;
    int (*run)(const Invocation &);
};

int RunPorts(const Invocation &invocation);
int RunLoopback(const Invocation &invocation);
int RunGet(const Invocation &invocation);
int RunSet(const Invocation &invocation);
int RunPulse(const Invocation &invocation);
int RunRecord(const Invocation &invocation);
int RunTiming(const Invocation &invocation);
// kelvanto-check-sim alone.
int RunReset(const Invocation &invocation);

} // namespace kelvanto::check
