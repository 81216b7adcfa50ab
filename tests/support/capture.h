// Collecting what code run in the test's own process writes to its standard error.
#pragma once

#include <functional>
#include <string>

// Runs the call with file descriptor 2 sent into a temporary file, and gives the whole text
// written there. Standard error is back in place when it returns, also if the call throws.
std::string stderr_of(const std::function<void()> &call);
