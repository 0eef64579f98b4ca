#include "curl/share.h"

namespace vellmore {

Share::Share() : share_(curl_share_init()), jar_(curl_easy_init()) {
    CURLSH* share = share_.get();
    curl_share_setopt(share, CURLSHOPT_LOCKFUNC, &Share::lock);
    curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, &Share::unlock);
    curl_share_setopt(share, CURLSHOPT_USERDATA, static_cast<void*>(this));
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    attach(jar_.get());
}

Share::~Share() {
    jar_.reset(); // lets go of the share first
}

void Share::attach(CURL* easy) {
    curl_easy_setopt(easy, CURLOPT_SHARE, share_.get());
    // The cookie engine is on only with a cookie file, even an empty one; without it the
    // shared store is neither read nor written.
    curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");
}

std::recursive_mutex& Share::lockOf(curl_lock_data data) {
    return locks_[static_cast<int>(data) % 8];
}

void Share::lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
    static_cast<Share*>(self)->lockOf(data).lock();
}

void Share::unlock(CURL*, curl_lock_data data, void* self) {
    static_cast<Share*>(self)->lockOf(data).unlock();
}

void Share::boundCookies(const std::vector<std::string>& setNames) {
    if (setNames.empty()) return;
    // Holding the store's own lock (it is recursive) makes reading, emptying and refilling the
    // store one step for every other transfer.
    const std::lock_guard store(lockOf(CURL_LOCK_DATA_COOKIE));
    limits_.noteSet(setNames);

    std::vector<std::string> stored;
    curl_slist* listed = nullptr;
    curl_easy_getinfo(jar_.get(), CURLINFO_COOKIELIST, &listed);
    const CurlList list(listed);
    for (const curl_slist* item = list.get(); item != nullptr; item = item->next)
        stored.emplace_back(item->data);

    if (const auto keep = limits_.overflow(stored)) {
        curl_easy_setopt(jar_.get(), CURLOPT_COOKIELIST, "ALL");
        for (const std::string& line : *keep)
            curl_easy_setopt(jar_.get(), CURLOPT_COOKIELIST, line.c_str());
    }
}

} // namespace vellmore
