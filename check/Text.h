// Hexadecimal and port addresses in kelvanto-check: the forms every program
// shares (PortAddress.h), under the names the commands use.
#pragma once

#include "PortAddress.h"

namespace kelvanto::check {

using kelvanto::AddressText;
using kelvanto::Hex;
using kelvanto::ParseAddress;

} // namespace kelvanto::check
