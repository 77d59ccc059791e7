// kelvanto-check's commands. main() takes the options that every command
// shares (--json, --help, --version) and hands the rest of the command line
// to the command named first.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace kelvanto::check {

constexpr int kExitUsage = 64; // EX_USAGE: a bad command line

struct Invocation
{
    bool json = false;
    std::vector<std::string_view> args; // after the command's name, in order
};

// The usage lines of every command.
const char *UsageText();

// Says what is wrong with the command line, and how it goes; returns 64.
int Usage(const std::string &complaint);

// The command's words, without "--" and with options refused: the first
// word that looks like an option lands in `unknownOption`.
std::vector<std::string_view> Words(const Invocation &invocation, std::string &unknownOption);

// The start of every JSON document: program, version and command.
nlohmann::ordered_json JsonDocument(std::string_view command);

// Writes `document` to standard output, as UTF-8 whatever the strings in it
// hold (a name from a port library may be any bytes).
void PrintJson(const nlohmann::ordered_json &document);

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
// kelvanto-check-sim alone.
int RunReset(const Invocation &invocation);

} // namespace kelvanto::check
