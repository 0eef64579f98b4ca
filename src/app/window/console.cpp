/*
 * On Windows this rebuilds the argument list from the wide command line and ties unredirected
 * output streams to the console that started the program. Elsewhere argv is copied and the console
 * step is empty.
 */
#include "window/console.h"

#ifdef _WIN32
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#endif

namespace vellmore::app {

#ifdef _WIN32

namespace {

// The first call only measures, counting the terminating null: "abc" gives 4, so the string gets 3
// characters. A size of 1 (empty text) or 0 (failure) gives an empty string.
std::string utf8(const wchar_t* text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1) return {};
    std::string out(std::size_t(size - 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    return out;
}

// Whether the standard handle leads somewhere: a file, a pipe or a console.
bool handleInUse(DWORD which) {
    const HANDLE h = GetStdHandle(which);
    return h != nullptr && h != INVALID_HANDLE_VALUE && GetFileType(h) != FILE_TYPE_UNKNOWN;
}

} // namespace

std::vector<std::string> programArguments(int argc, char** argv) {
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    // If splitting fails, argv still supplies the arguments.
    if (wide == nullptr) return std::vector<std::string>(argv, argv + argc);
    std::vector<std::string> out;
    out.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i)
        out.push_back(utf8(wide[i]));
    LocalFree(wide);
    return out;
}

void attachParentConsole() {
    // Both handles are examined before attaching, so that the answers describe what the caller
    // passed and redirected streams are left alone.
    const bool out = handleInUse(STD_OUTPUT_HANDLE);
    const bool err = handleInUse(STD_ERROR_HANDLE);
    if (out && err) return;
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
    SetConsoleOutputCP(CP_UTF8);
    if (!out && std::freopen("CONOUT$", "w", stdout) != nullptr)
        std::setvbuf(stdout, nullptr, _IONBF, 0);
    if (!err && std::freopen("CONOUT$", "w", stderr) != nullptr)
        std::setvbuf(stderr, nullptr, _IONBF, 0);
}

#else

std::vector<std::string> programArguments(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}

void attachParentConsole() {}

#endif

} // namespace vellmore::app
