// The command line, durations and window sizes on any arguments: the outcome always fits its
// kind, durations agree with their signed forms, and accepted sizes read back the same.
#include "window/cmdline.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

using namespace vellmore::app;

namespace {

void checkDuration(const std::string& text) {
    const auto d = parseDuration(text);
    if (text.empty() || text[0] == '-' || text[0] == '+') return;
    if (parseDuration("+" + text) != d) std::abort();
    const auto negative = parseDuration("-" + text);
    if (d && (!negative || *negative != -*d)) std::abort();
    // Only the most negative value has no positive twin.
    if (!d && negative && negative->count() != INT64_MIN) std::abort();
}

void checkSize(const std::string& text) {
    const WindowSize s = parseSize(text);
    if (!s.ok) return;
    if (s.width < 200 || s.height < 200) std::abort();
    const auto w = static_cast<std::int64_t>(s.width), h = static_cast<std::int64_t>(s.height);
    const WindowSize again = parseSize(std::to_string(w) + "x" + std::to_string(h));
    if (!again.ok || again.width != s.width || again.height != s.height) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    std::vector<std::string> args{"vellmore"};
    while (in.remaining_bytes() > 0 && args.size() < 12)
        args.push_back(in.ConsumeRandomLengthString(64));
    const CommandLine cl = parseCommandLine(args);
    switch (cl.kind) {
    case CommandLine::Kind::Run:
        if (cl.exitCode != 0 || !cl.text.empty()) std::abort();
        break;
    case CommandLine::Kind::Help:
        if (cl.exitCode != 0 || cl.text != usage("vellmore")) std::abort();
        break;
    case CommandLine::Kind::Error:
        if (cl.exitCode != 2 || cl.text.find(usage("vellmore")) == std::string::npos) std::abort();
        break;
    }
    for (std::size_t i = 1; i < args.size(); ++i) {
        checkDuration(args[i]);
        checkSize(args[i]);
    }
    return 0;
}
