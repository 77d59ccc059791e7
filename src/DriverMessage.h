// The start-up message for a port library that reaches no port: why, and
// what to do about it, in Hungarian and then in English.
#pragma once

#include <QString>

// Asks the port library's optional DriverProblem (looked up at run time) for
// the cause; a library without it gets a message that holds on any Linux.
// Call only after IsDriverInstalled has answered 0.
QString DriverMissingMessage();

// A message in Hungarian and then in English, each followed by where to read
// more: the form of every box the program shows.
QString BothLanguages(const QString &hungarian, const QString &english);
