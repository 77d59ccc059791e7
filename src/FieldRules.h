// When the text of a hexadecimal field is good enough to act on.
#pragma once

#include <QString>

// A register field: one or more of "0"-"9", "A"-"F" (upper case only), value 0 to FFh.
bool RegisterFieldValid(const QString &text);

// The port-address field: the same digits, value 1 to FFFFh.
bool AddressFieldValid(const QString &text);
