// Placeholder so the tree links while the client is being written.
#include "client.h"

namespace vellmore {

class HttpClient {};

namespace {
template <class T> Result<T> notReady() { return {T{}, std::string("not available")}; }
} // namespace

Client::Client(std::string base, std::shared_ptr<HttpClient> http)
    : Base(std::move(base)), http_(std::move(http)) {}
Client::~Client() = default;

Result<std::vector<vellmore::Story>> Client::Feed(std::stop_token, std::string_view,
                                                  std::string_view, std::int64_t) const {
    return notReady<std::vector<vellmore::Story>>();
}
Result<vellmore::Story> Client::Story(std::stop_token, std::int64_t,
                                      const vellmore::Story&) const {
    return notReady<vellmore::Story>();
}
Result<TVSchedule> Client::TV(std::stop_token) const { return notReady<TVSchedule>(); }
Result<Company> Client::Quote(std::stop_token, std::string_view) const {
    return notReady<Company>();
}
Result<std::string> Client::Vote(std::stop_token, std::int64_t, std::string_view) const {
    return notReady<std::string>();
}
Result<std::string> Client::Subscribe(std::stop_token, std::string_view) const {
    return notReady<std::string>();
}
Result<ChatAnswer> Client::StreamChat(std::stop_token, std::string_view, std::string_view,
                                      const TokenFunc&) const {
    return notReady<ChatAnswer>();
}

std::shared_ptr<const Client> NewClient(std::string_view base) {
    std::string b(base);
    while (!b.empty() && b.back() == '/') b.pop_back();
    if (b.empty()) b = defaultBaseURL;
    return std::make_shared<const Client>(b, std::make_shared<HttpClient>());
}
std::string redactURL(std::string_view url) { return std::string(url); }
std::string trimSpace(std::string_view text) { return std::string(text); }

} // namespace vellmore
