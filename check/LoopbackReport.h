// The loopback test's result as a user reads it: the words, the JSON
// document and the exit status.
#pragma once

#include "Loopback.h"

#include <nlohmann/json.hpp>

#include <ostream>

namespace kelvanto::check {

// 0 pass, 1 fault, 2 nothing to test; 128 + the signal when interrupted.
int ExitStatus(const LoopbackResult &result);
void PrintPlain(const LoopbackResult &result, std::ostream &out);
// The result's fields, added to a JSON document.
void AddJson(const LoopbackResult &result, nlohmann::ordered_json &document);

} // namespace kelvanto::check
