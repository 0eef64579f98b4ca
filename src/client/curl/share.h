// What the transfers of one transport share through a libcurl share handle: the cookie store
// (kept within CookieLimits), the DNS cache and TLS sessions, with the locks that let transfers
// on several threads use them at once.
#pragma once

#include "curl/cookie_limits.h"
#include "curl/curl_handles.h"

#include <mutex>
#include <string>
#include <vector>

namespace vellmore {

class Share {
  public:
    Share();
    ~Share();
    Share(const Share&) = delete;
    Share& operator=(const Share&) = delete;

    // Puts an easy handle on the shared state; it must be cleaned up before this Share.
    void attach(CURL* easy);

    // After an answer that set cookies of these names: notes them and, when the store is over
    // a bound, drops the cookies set longest ago. Any thread.
    void boundCookies(const std::vector<std::string>& setNames);

  private:
    std::recursive_mutex& lockOf(curl_lock_data data);
    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self);
    static void unlock(CURL*, curl_lock_data data, void* self);

    std::recursive_mutex locks_[8];
    ShareHandle share_;
    // An easy handle on the shared store that makes no requests: it reads and refills the
    // store. (One that has just received cookies may take no more until its next request.)
    EasyHandle jar_;
    CookieLimits limits_; // guarded by the cookie store's lock
};

} // namespace vellmore
