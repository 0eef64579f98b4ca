#include "settings/server_url.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using vellmore::app::restoreHiddenPassword;

struct Case {
    const char* name;
    const char* typed;
    const char* current;
    const char* saved;
};

const Case cases[] = {
    {"unchanged", "http://ann:xxxxx@h.example:8080", "http://ann:s3cret@h.example:8080",
     "http://ann:s3cret@h.example:8080"},
    {"slash added", "http://ann:xxxxx@h.example:8080/", "http://ann:s3cret@h.example:8080",
     "http://ann:s3cret@h.example:8080/"},
    {"path added", "  http://ann:xxxxx@h.example:8080/v2 ", "http://ann:s3cret@h.example:8080",
     "http://ann:s3cret@h.example:8080/v2"},
    {"scheme's default port written out", "https://ann:xxxxx@H.Example:443",
     "https://ann:p@h.example", "https://ann:p@H.Example:443"},
    {"IPv6 host", "http://ann:xxxxx@[::1]:9000/", "http://ann:p@[::1]:9000",
     "http://ann:p@[::1]:9000/"},
    {"password with @ and :", "http://ann:xxxxx@h:1", "http://ann:a:b@c@h:1",
     "http://ann:a:b@c@h:1"},
    // Anything that names another account or server keeps the typed text, "xxxxx" included.
    {"another port", "http://ann:xxxxx@h.example:8081", "http://ann:s3cret@h.example:8080",
     "http://ann:xxxxx@h.example:8081"},
    {"another default port", "https://ann:xxxxx@h.example", "http://ann:s3cret@h.example",
     "https://ann:xxxxx@h.example"},
    {"another host", "http://ann:xxxxx@evil.example:8080", "http://ann:s3cret@h.example:8080",
     "http://ann:xxxxx@evil.example:8080"},
    {"another user", "http://bob:xxxxx@h.example:8080", "http://ann:s3cret@h.example:8080",
     "http://bob:xxxxx@h.example:8080"},
    {"user differs in case", "http://Ann:xxxxx@h.example", "http://ann:s3cret@h.example",
     "http://Ann:xxxxx@h.example"},
    {"host moved into the path", "http://ann:xxxxx@other/h.example:8080",
     "http://ann:s3cret@h.example:8080", "http://ann:xxxxx@other/h.example:8080"},
    {"current has no password", "http://ann:xxxxx@h.example", "http://ann@h.example",
     "http://ann:xxxxx@h.example"},
    {"new password typed", "http://ann:fresh@h.example", "http://ann:s3cret@h.example",
     "http://ann:fresh@h.example"},
    {"password removed", "http://ann@h.example", "http://ann:s3cret@h.example",
     "http://ann@h.example"},
    {"unknown scheme without port", "ftp://ann:xxxxx@h.example", "ftp://ann:s3cret@h.example",
     "ftp://ann:xxxxx@h.example"},
    {"not a URL", "xxxxx", "http://ann:s3cret@h.example", "xxxxx"},
};

TEST(RestoreHiddenPasswordTest, KeepsTheRealPasswordOnlyForTheSameAccount) {
    for (const Case& c : cases)
        EXPECT_EQ(restoreHiddenPassword(c.typed, c.current), c.saved) << c.name;
}

} // namespace
