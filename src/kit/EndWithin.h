// A bound on how long the program's end may take. Qt 6.8's Wayland client
// can deadlock while it disconnects from the compositor (its event thread
// waits for a read that never comes), which left the program on no screen and
// never ending; by then nothing of ours is left to lose.
#pragma once

#include <chrono>

// Call once the message loop has ended, before the window and the application
// object go (both talk to the compositor as they go): if the rest of the end
// has not finished within `limit`, the process ends at once with `exitCode`,
// saying so on standard error. Nothing here can fail or throw: the bound is
// the process's alarm, and its handler only writes and exits, so that a
// thread stuck in the end holding stdio's or the allocator's lock cannot
// hold it up. The program uses SIGALRM for nothing else.
void EndWithin(std::chrono::seconds limit, int exitCode);
