// The modbake-report command: its arguments, the module read from a file or
// standard input, and the report written to standard output. Errors go to
// standard error, since standard output is the report.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace modbake {

// Runs modbake-report on UTF-8 arguments (the program name first), the
// report to `out` and errors to `errors`. `printed` is set when anything was
// written to either. Returns the exit status.
int runModbakeReport(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& errors, bool& printed);

}  // namespace modbake
