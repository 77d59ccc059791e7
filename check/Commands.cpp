/*
 * Splits a command's arguments into words and options, and writes what the commands say:
 * complaints and usage lines on standard error, JSON on standard output. SplitArguments prints
 * nothing; it hands its complaint back, and a caller can pass that to Usage, whose return value is
 * the exit status.
 */
#include "Commands.h"

#include <algorithm>
#include <iostream>

namespace kelvanto::check {

int Usage(const Invocation &invocation, const std::string &complaint)
{
    Complain(complaint);
    std::cerr << UsageText(invocation.name);
    // The text went to standard error, so it does not mix with this document.
    if (invocation.json) {
        nlohmann::ordered_json document = JsonDocument(invocation.name);
        document["result"] = "bad-command-line";
        document["error"] = complaint;
        document["exit_status"] = kExitUsage;
        PrintJson(document);
    }
    return kExitUsage;
}

void Complain(const std::string &words)
{
    std::cerr << ProgramName() << ": " << words << "\n";
}

nlohmann::ordered_json JsonDocument(std::string_view command)
{
    // An empty command becomes JSON null, not an empty string.
    return {{"program", ProgramName()},
            {"version", KELVANTO_VERSION},
            {"command", command.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(command)}};
}

void PrintJson(const nlohmann::ordered_json &document)
{
    // The default handler throws on bytes that are not UTF-8; replace writes U+FFFD for them.
    std::cout << document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
}

std::optional<Arguments> SplitArguments(const Invocation &invocation, std::initializer_list<std::string_view> valued,
                                        std::string &complaint, std::initializer_list<std::string_view> flags)
{
    Arguments arguments;
    const auto &args = invocation.args;
    bool options = true;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (options && arg == "--") {
            options = false;
            continue;
        }
        // A lone "-" is a word; the size test also keeps arg[1] in range.
        const bool option = options && arg.size() > 1 && arg[0] == '-' && !(arg[1] >= '0' && arg[1] <= '9');
        if (!option) {
            arguments.words.push_back(arg);
            continue;
        }
        const size_t equals = arg.find('=');
        const std::string_view name = arg.substr(0, equals);
        const bool takesValue = std::find(valued.begin(), valued.end(), name) != valued.end();
        const bool flag = std::find(flags.begin(), flags.end(), name) != flags.end();
        // A name with a single dash is refused even when it is listed.
        if ((!takesValue && !flag) || !name.starts_with("--")) {
            complaint = "unknown option " + std::string(arg);
            return std::nullopt;
        }
        if (flag) {
            if (equals != std::string_view::npos) {
                complaint = std::string(name) + " takes no value";
                return std::nullopt;
            }
            arguments.options.emplace_back(name, std::string_view());
            continue;
        }
        if (equals != std::string_view::npos) {
            arguments.options.emplace_back(name, arg.substr(equals + 1));
        } else if (i + 1 < args.size()) {
            // The next argument is taken as it stands, even "--" or another option, and ++i keeps
            // the loop from seeing it again.
            arguments.options.emplace_back(name, args[++i]);
        } else {
            complaint = std::string(name) + " needs a value";
            return std::nullopt;
        }
    }
    return arguments;
}

} // namespace kelvanto::check
