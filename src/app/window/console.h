// The program's arguments and standard streams as the platform hands them over.
#pragma once

#include <string>
#include <vector>

namespace vellmore::app {

// The arguments as UTF-8, the program's name first. On Windows they are read from the UTF-16
// command line, so that letters outside the ANSI code page survive; elsewhere they are argv.
std::vector<std::string> programArguments(int argc, char** argv);

// Windows starts a GUI program without a console, so what it writes to stdout and stderr goes
// nowhere. Started from a console (cmd.exe, PowerShell), the program writes to that console
// instead, in UTF-8; streams the caller redirected stay as they are. Does nothing elsewhere.
void attachParentConsole();

} // namespace vellmore::app
