// A client error: the text shown to the user as it stands, and a kind that tells a caller what
// went wrong without reading the text. No error is an empty Error (or std::nullopt).
//
// An Error reads like a std::optional<std::string> of its text (`if (err)`, `*err`,
// `err->size()`, `err.value_or("")`, `err == "text"`), so code that shows errors needs nothing
// more; kind() and status() are there for code that must tell failures apart.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

namespace vellmore {

enum class ErrorKind {
    Cancelled,       // a stop request ended the call
    TimedOut,        // the overall time-out ran out, before or during the answer
    CouldNotConnect, // no connection to the server: name not resolved, refused, unreachable
    HttpStatus,      // the server answered with a status of 400 or more; status() has it
    Decode,          // the answer came but is not what was asked for: not JSON, wrong types, a
                     // line or answer beyond its limit, a stream without an answer
    InvalidInput,    // nothing usable to send: a server address that is not an absolute http(s)
                     // URL, a blank question, an e-mail address the server refused
    Transfer,        // any other failure of the exchange: TLS, a connection broken off,
                     // redirects refused or too many, the HTTP machinery unavailable
};

// The name of a kind in lower case ("timed out"), for logs and test messages.
constexpr std::string_view kindName(ErrorKind kind) {
    switch (kind) {
    case ErrorKind::Cancelled:
        return "cancelled";
    case ErrorKind::TimedOut:
        return "timed out";
    case ErrorKind::CouldNotConnect:
        return "could not connect";
    case ErrorKind::HttpStatus:
        return "http status";
    case ErrorKind::Decode:
        return "decode";
    case ErrorKind::InvalidInput:
        return "invalid input";
    case ErrorKind::Transfer:
        return "transfer";
    }
    return "?";
}

inline std::ostream& operator<<(std::ostream& out, ErrorKind kind) {
    return out << kindName(kind);
}

class Error {
  public:
    Error() = default;
    Error(std::nullopt_t) {}
    Error(ErrorKind kind, std::string text) : text_(std::move(text)), kind_(kind) {}

    // An HttpStatus error for an answer of `status`.
    static Error httpStatus(long status, std::string text) {
        Error e(ErrorKind::HttpStatus, std::move(text));
        e.status_ = status;
        return e;
    }

    bool has_value() const { return text_.has_value(); }
    explicit operator bool() const { return text_.has_value(); }

    // The text; only when there is an error.
    const std::string& operator*() const { return *text_; }
    const std::string* operator->() const { return &*text_; }
    // The text; throws std::bad_optional_access when there is no error.
    const std::string& value() const { return text_.value(); }
    std::string value_or(std::string_view none) const { return text_ ? *text_ : std::string(none); }

    // What went wrong; only when there is an error.
    ErrorKind kind() const { return kind_; }
    // The answer's status for an HttpStatus error, else 0.
    long status() const { return status_; }

    friend bool operator==(const Error&, const Error&) = default;
    // Compares the text: no error equals no text.
    friend bool operator==(const Error& e, std::string_view text) { return e && *e == text; }
    friend bool operator==(const Error& e, std::nullopt_t) { return !e; }

    // "(nullopt)" or "(kind: text)", as test frameworks print values.
    friend std::ostream& operator<<(std::ostream& out, const Error& e) {
        if (!e) return out << "(nullopt)";
        return out << '(' << e.kind() << ": " << *e << ')';
    }

  private:
    std::optional<std::string> text_;
    ErrorKind kind_ = ErrorKind::Transfer;
    long status_ = 0;
};

} // namespace vellmore
