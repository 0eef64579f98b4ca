# VELLMORE_SANITIZER=address  AddressSanitizer with UndefinedBehaviorSanitizer (every UB report
#                             is fatal); leaks are checked at exit.
# VELLMORE_SANITIZER=thread   ThreadSanitizer.
# Applies to every target of the project. Qt, libcurl and the other system libraries stay
# uninstrumented; tsan.supp names the few library frames TSan cannot see through.
set(VELLMORE_SANITIZER "" CACHE STRING "Build with a sanitizer: address or thread")
set_property(CACHE VELLMORE_SANITIZER PROPERTY STRINGS "" address thread)

# GCC's flow analysis sees through either instrumentation poorly: it warns of uninitialised
# values that are not (std::optional<std::string> in cmdline.cpp, a temporary std::string passed
# through a member-function pointer in wire_header.cpp) and of overlapping copies in std::string
# concatenation (GCC bug 105329). Both warnings stay on in the other builds.
if(VELLMORE_SANITIZER STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined
    -fno-omit-frame-pointer -Wno-maybe-uninitialized -Wno-restrict)
  add_link_options(-fsanitize=address,undefined)
elseif(VELLMORE_SANITIZER STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer -Wno-maybe-uninitialized
    -Wno-restrict)
  add_link_options(-fsanitize=thread)
elseif(NOT VELLMORE_SANITIZER STREQUAL "")
  message(FATAL_ERROR "VELLMORE_SANITIZER must be address, thread or empty")
endif()
