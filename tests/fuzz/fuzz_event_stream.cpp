// The chat event-stream reader on any body, fed whole and then split at points the fuzzer picks:
// tokens, answer, citations and error must not depend on the split.
#include "client/event_stream.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// What one pass over a body produced; the defaulted comparison covers each member, so a field
// added here is compared too.
struct Outcome {
    std::vector<std::string> tokens;
    std::string answer;
    std::vector<std::string> citations;
    vellmore::Error error;
    bool operator==(const Outcome&) const = default;
};

// Cuts must be ascending and no larger than the body size, or substr throws.
Outcome read(std::string_view body, const std::vector<std::size_t>& cuts) {
    Outcome out;
    const vellmore::TokenFunc onToken = [&out](const std::string& t) {
        if (t.empty()) std::abort(); // only non-empty tokens are handed on
        out.tokens.push_back(t);
    };
    vellmore::ChatStreamReader reader(onToken);
    std::size_t at = 0;
    bool reading = true;
    for (const std::size_t cut : cuts) {
        // Repeated cuts add no chunk: {3, 3, 5} feeds bytes 0-2, then 3-4, and the rest below.
        // Once feed returns false, nothing more is fed.
        if (reading && cut > at) reading = reader.feed(body.substr(at, cut - at));
        at = std::max(at, cut);
    }
    if (reading) reading = reader.feed(body.substr(at));
    if (reading != !reader.error()) std::abort();
    // Runs before the results are copied, so whatever it changes is compared as well.
    if (reading) reader.finish();
    out.answer = reader.answer();
    out.citations = reader.citations();
    out.error = reader.error();
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    std::vector<std::size_t> cuts(in.ConsumeIntegralInRange<std::size_t>(0, 16));
    for (auto& c : cuts)
        c = in.ConsumeIntegral<std::uint16_t>();
    // FuzzedDataProvider takes integers from the end of the input, so the body is a prefix of it.
    const std::string body = in.ConsumeRemainingBytesAsString();
    // The extra one lets a cut land on the end: with 4 bytes, 9 becomes 4.
    for (auto& c : cuts)
        c = body.empty() ? 0 : c % (body.size() + 1);
    std::sort(cuts.begin(), cuts.end());
    // Stays empty for bodies over 256 bytes, which are then simply read whole again.
    std::vector<std::size_t> everyByte;
    if (body.size() <= 256)
        for (std::size_t i = 1; i < body.size(); ++i)
            everyByte.push_back(i);
    const Outcome whole = read(body, {});
    if (!(read(body, cuts) == whole)) std::abort();
    if (!(read(body, everyByte) == whole)) std::abort();
    return 0;
}
