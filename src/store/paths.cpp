// Where the store lives, the server key, moving a damaged file aside, and the error line.
#include "store/store.h"

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>

#ifdef _WIN32
#include <shlobj.h>
#endif

namespace vellmore::store {

namespace fs = std::filesystem;

#ifdef _WIN32
fs::path defaultStorePath() {
    PWSTR folder = nullptr;
    fs::path base;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &folder)))
        base = folder;
    CoTaskMemFree(folder);
    if (base.empty() || !base.is_absolute()) return {};
    return base / "app.vellmore.desktop" / storeFileName;
}
#else
fs::path defaultStorePath() {
    fs::path base;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && fs::path(xdg).is_absolute()) {
        base = xdg;
    } else if (const char* home = std::getenv("HOME"); home && fs::path(home).is_absolute()) {
        base = fs::path(home) / ".local" / "share";
    } else {
        return {};
    }
    return base / "app.vellmore.desktop" / storeFileName;
}
#endif

std::string pathText(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

std::string serverKey(std::string_view baseURL) {
    std::string url = trimSpace(baseURL);
    while (!url.empty() && url.back() == '/')
        url.pop_back();

    const std::size_t schemeEnd = url.find("://");
    const std::size_t authorityStart = schemeEnd == std::string::npos ? 0 : schemeEnd + 3;
    std::size_t authorityEnd = url.find_first_of("/?#", authorityStart);
    if (authorityEnd == std::string::npos) authorityEnd = url.size();

    // The credentials end at the last "@" of the authority (a password may hold "@" escaped
    // or not).
    std::size_t hostStart = authorityStart;
    const std::size_t at = url.rfind('@', authorityEnd == 0 ? 0 : authorityEnd - 1);
    if (at != std::string::npos && at >= authorityStart && at < authorityEnd) hostStart = at + 1;

    std::string key;
    key.reserve(url.size());
    for (std::size_t i = 0; i < authorityStart; ++i) {
        key += static_cast<char>(std::tolower(static_cast<unsigned char>(url[i])));
    }
    for (std::size_t i = hostStart; i < authorityEnd; ++i) {
        key += static_cast<char>(std::tolower(static_cast<unsigned char>(url[i])));
    }
    key.append(url, authorityEnd, std::string::npos);
    return key;
}

#ifdef _WIN32
// Windows has no mode bits: the store lives in the user's local application data folder, whose
// access list admits the user (and the system and administrators) only, and what is made in it
// inherits that list.
void keepPrivate(const fs::path&) {}
#else
void keepPrivate(const fs::path& path) {
    // Made before SQLite opens it, which would make it readable by everyone; the log and its
    // index take the file's mode.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) ::close(fd);
    std::error_code ec;
    for (const char* suffix : {"", "-wal", "-shm"}) {
        fs::path file = path;
        file += suffix;
        if (fs::is_regular_file(fs::symlink_status(file, ec)))
            fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write, ec);
    }
}
#endif

std::vector<fs::path> setAsideCopies(const fs::path& path) {
    std::vector<std::pair<long, fs::path>> found;
    const std::string base = pathText(path.filename()) + ".bad";
    std::error_code ec;
    for (fs::directory_iterator it(path.parent_path().empty() ? "." : path.parent_path(), ec), end;
         !ec && it != end; it.increment(ec)) {
        const std::string name = pathText(it->path().filename());
        if (name.rfind(base, 0) != 0) continue;
        const std::string rest = name.substr(base.size());
        long n = -1;
        if (rest.empty()) {
            n = 0;
        } else if (rest.size() > 1 && rest.size() <= 6 && rest[0] == '.' &&
                   std::all_of(rest.begin() + 1, rest.end(),
                               [](char c) { return c >= '0' && c <= '9'; })) {
            n = std::stol(rest.substr(1));
        }
        if (n >= 0) found.emplace_back(n, path.parent_path() / it->path().filename());
    }
    std::sort(found.begin(), found.end());
    std::vector<fs::path> copies;
    for (auto& [n, p] : found)
        copies.push_back(std::move(p));
    return copies;
}

fs::path moveAside(const fs::path& path) {
    std::error_code ec;
    fs::path target = path;
    target += ".bad";
    for (int n = 1; fs::exists(target, ec) || fs::is_symlink(target, ec); ++n) {
        if (n > 1000) return {};
        target = path;
        target += ".bad." + std::to_string(n);
    }
    fs::rename(path, target, ec);
    if (ec) return {};
    // The log and its index belong to the moved file: a new store must not read them.
    for (const char* suffix : {"-wal", "-shm"}) {
        fs::path from = path;
        from += suffix;
        if (!fs::exists(from, ec)) continue;
        fs::path to = target;
        to += suffix;
        fs::rename(from, to, ec);
    }
    // It holds the person's stories and questions: the user's alone, as the store was.
    keepPrivate(target);
    return target;
}

void printLine(std::string_view line) {
    std::fprintf(stderr, "vellmore: %.*s\n", static_cast<int>(line.size()), line.data());
    std::fflush(stderr);
}

} // namespace vellmore::store
