#include "Commands.h"

#include <iostream>

namespace kelvanto::check {

int Usage(const std::string &complaint)
{
    std::cerr << "kelvanto-check: " << complaint << "\n" << UsageText();
    return kExitUsage;
}

nlohmann::ordered_json JsonDocument(std::string_view command)
{
    return {{"program", "kelvanto-check"}, {"version", KELVANTO_VERSION}, {"command", command}};
}

void PrintJson(const nlohmann::ordered_json &document)
{
    std::cout << document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
}

std::vector<std::string_view> Words(const Invocation &invocation, std::string &unknownOption)
{
    std::vector<std::string_view> words;
    bool options = true;
    for (std::string_view arg : invocation.args) {
        if (options && arg == "--")
            options = false;
        else if (options && arg.size() > 1 && arg[0] == '-' && unknownOption.empty())
            unknownOption = arg;
        else
            words.push_back(arg);
    }
    return words;
}

} // namespace kelvanto::check
