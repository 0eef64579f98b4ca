// Owning handles for libcurl's objects: each frees its object with libcurl's own clean-up
// function. The targets define CURL_STRICTER, so CURL, CURLM and CURLSH are distinct types and
// one cannot be passed for another.
#pragma once

#include <curl/curl.h>

#include <memory>

namespace vellmore {

namespace curl_delete {
struct Easy {
    void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct Multi {
    void operator()(CURLM* h) const { curl_multi_cleanup(h); }
};
struct Share {
    void operator()(CURLSH* h) const { curl_share_cleanup(h); }
};
struct Url {
    void operator()(CURLU* h) const { curl_url_cleanup(h); }
};
struct List {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct Text {
    void operator()(char* s) const { curl_free(s); }
};
} // namespace curl_delete

using EasyHandle = std::unique_ptr<CURL, curl_delete::Easy>;
using MultiHandle = std::unique_ptr<CURLM, curl_delete::Multi>;
using ShareHandle = std::unique_ptr<CURLSH, curl_delete::Share>;
using UrlHandle = std::unique_ptr<CURLU, curl_delete::Url>;
using CurlList = std::unique_ptr<curl_slist, curl_delete::List>;
using CurlText = std::unique_ptr<char, curl_delete::Text>;

// Appends a line to a list; on failure to allocate the list stays as it was.
inline void append(CurlList& list, const char* line) {
    if (curl_slist* longer = curl_slist_append(list.get(), line)) {
        (void)list.release();
        list.reset(longer);
    }
}

} // namespace vellmore
