// The program's command line: options, durations, window sizes and the usage listing.
// Pure functions, no Qt.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellmore::app {

// The four options, after parsing. An option not given keeps its empty or zero default.
struct Options {
    std::string window;              // -window, read by parseSize
    std::string base;                // -base, a server base URL
    std::chrono::nanoseconds exit{}; // -exit
    std::string ask;                 // -ask, a question for the assistant
};

// What the command line asks for. For Help and Error, `text` is what goes to standard error
// (with Error: the message line, then the usage listing) and `exitCode` the process status.
struct CommandLine {
    enum class Kind { Run, Help, Error };
    Kind kind = Kind::Run;
    Options options;
    std::string text;
    int exitCode = 0;
};

// args[0] is the program's path as invoked; the rest are its arguments.
CommandLine parseCommandLine(const std::vector<std::string>& args);

// "Usage of PROGRAM:" and two lines per option, in alphabetical order.
std::string usage(std::string_view program);

// "90s", "1m30s", "-1.5h", "250ms", "0". Nothing on a syntax error or a total outside the signed
// 64-bit nanosecond range.
std::optional<std::chrono::nanoseconds> parseDuration(std::string_view text);

// "390x844": both numbers whole, in the signed 64-bit range and at least 200.
struct WindowSize {
    bool ok = false;
    double width = 0;
    double height = 0;
};
WindowSize parseSize(std::string_view text);

// The text in double quotes with quotes, backslashes and non-printable characters escaped.
std::string quoteText(std::string_view text);

} // namespace vellmore::app
