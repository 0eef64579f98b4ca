#include "http.h"

#include "client/client_testing.h"

#include <condition_variable>
#include <mutex>
#include <stop_token>

#ifdef VELLMORE_TRANSPORT_MODULE
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <vector>
#else
extern "C" vellmore::HttpTransport* vellmore_make_http_transport(long long timeoutMs,
                                                                 const char* userAgent);
#endif

#ifndef VELLMORE_VERSION
#define VELLMORE_VERSION "0"
#endif

namespace vellmore {

const char* const kUserAgent = "vellmore/" VELLMORE_VERSION;

namespace {

struct Loaded {
    MakeTransport make = nullptr;
    std::string error;
};

#ifdef VELLMORE_TRANSPORT_MODULE
// libcurl's libraries include GnuTLS (for a protocol we never enable), which initialises
// itself, trust store modules and all, as soon as it is loaded. We use OpenSSL, so we ask it not
// to. Set before main, while the process has one thread, and only if the user has not set it.
[[maybe_unused]] const bool gnutlsIdle = setenv("GNUTLS_NO_IMPLICIT_INIT", "1", 0) == 0;

// The folder of the running program, with a trailing "/".
std::string programFolder() {
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return {};
    std::string s(path, std::size_t(n));
    return s.substr(0, s.rfind('/') + 1);
}

// Where the module is looked for, in this order: the install tree's module folder relative to
// the program (e.g. bin/../lib/vellmore/), beside the program (the build tree's program), and
// last by bare name, which the dynamic loader resolves through the program's run path (the
// build tree's test programs) and LD_LIBRARY_PATH. An installed program carries no folder of
// the build tree. The program's location is its real file, so a symlink to it works too.
std::vector<std::string> moduleCandidates() {
    const std::string folder = programFolder();
    std::vector<std::string> out;
    if (!folder.empty()) {
        out.push_back(folder + VELLMORE_TRANSPORT_MODULE_RELDIR "/" VELLMORE_TRANSPORT_MODULE_NAME);
        out.push_back(folder + VELLMORE_TRANSPORT_MODULE_NAME);
    }
    out.emplace_back(VELLMORE_TRANSPORT_MODULE_NAME);
    return out;
}

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VELLMORE_UNDER_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VELLMORE_UNDER_SANITIZER 1
#endif

// Loads libcurl and the thirty-odd libraries under it with RTLD_DEEPBIND, before the module
// that needs it. Ordinary loading resolves each of their ten thousand symbol references by
// walking the whole program first, the toolkit's libraries and all: more than half the cost of
// loading the transport. Looked up among their own libraries first, the references resolve in a
// few steps, to the same functions. (These libraries are C. The only references that resolve
// elsewhere are to the C library's standard streams and __libc_single_threaded, which the
// program holds copies of and the C library keeps equal to its own, and to frexp and ldexp,
// which the C library exports as the maths library does.) The sanitizers' runtimes refuse the
// flag, so builds with them load the ordinary way; so does a failure here, as the module's own
// load then loads libcurl itself.
void loadTransportLibrary() {
#if defined(VELLMORE_TRANSPORT_LIBRARY) && defined(RTLD_DEEPBIND) &&                               \
    !defined(VELLMORE_UNDER_SANITIZER)
    if (dlopen(VELLMORE_TRANSPORT_LIBRARY, RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND) == nullptr)
        (void)dlerror();
#endif
}

// Loads the first candidate that has the entry point. It stays loaded for the rest of the run.
Loaded loadModule() {
    Loaded out;
    loadTransportLibrary();
    for (const std::string& path : moduleCandidates()) {
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            const char* why = dlerror();
            if (why != nullptr) out.error += (out.error.empty() ? "" : "; ") + std::string(why);
            continue;
        }
        out.make = reinterpret_cast<MakeTransport>(dlsym(handle, kMakeTransportSymbol));
        if (out.make != nullptr) return out;
        out.error += (out.error.empty() ? "" : "; ") + std::string("no entry point in ") + path;
    }
    out.error = "http transport unavailable: " + out.error;
    return out;
}
#else
Loaded loadModule() {
    return {&vellmore_make_http_transport, {}};
}
#endif

const Loaded& transportModule() {
    static const Loaded loaded = loadModule();
    return loaded;
}

struct TransportHold {
    std::mutex mutex;
    std::condition_variable_any released;
    bool held = false;
};

TransportHold& transportHold() {
    static TransportHold hold;
    return hold;
}

// Waits while the transport is held; false when a stop request came first.
bool waitForTransport(const std::stop_token& stop) {
    TransportHold& hold = transportHold();
    std::unique_lock lock(hold.mutex);
    return hold.released.wait(lock, stop, [&hold] { return !hold.held; });
}

} // namespace

void holdTransport() {
    std::lock_guard lock(transportHold().mutex);
    transportHold().held = true;
}

void releaseTransport() {
    TransportHold& hold = transportHold();
    {
        std::lock_guard lock(hold.mutex);
        hold.held = false;
    }
    hold.released.notify_all();
}

HttpClient::HttpClient(std::chrono::milliseconds timeout) : timeout_(timeout) {}

HttpClient::~HttpClient() = default;

Exchange HttpClient::perform(std::stop_token stop, HttpRequest request, BodyHandler& body) {
    if (!waitForTransport(stop)) {
        Exchange stopped;
        stopped.error = Error(ErrorKind::Cancelled, "request cancelled");
        stopped.cancelled = true;
        return stopped;
    }
    std::call_once(made_, [this] {
        const Loaded& module = transportModule();
        if (module.make != nullptr)
            transport_.reset(module.make(timeout_.count(), kUserAgent));
        else
            unavailable_ = Error(ErrorKind::Transfer, module.error);
    });
    if (!transport_) {
        Exchange failed;
        failed.error = unavailable_;
        return failed;
    }
    return transport_->perform(std::move(stop), std::move(request), body);
}

} // namespace vellmore
