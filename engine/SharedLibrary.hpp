#pragma once
// Libraries loaded while the game runs rather than at its start. Every library the game is
// linked with is loaded, and its symbols looked up, before main() runs; each one also lengthens
// every symbol look-up of the window's GL driver, which loads after it. The HTTPS transport and
// the sound mixer are not needed for the first frame, so they are opened this way, on a
// thread, once the first frame is up. A library opened here stays for the process's life.
#include <string>

namespace gq {

// Opens `file` (a library's versioned name, "libcurl.so.4") with its symbols kept to itself;
// null, and `error` says why, when it cannot be loaded.
void* OpenSharedLibrary(const char* file, std::string& error);
// The address of `name` in `library`; null, and `error` names it, when it is missing.
void* SharedLibrarySymbol(void* library, const char* name, std::string& error);

}  // namespace gq

// Fills one member of a table of function pointers named after its function (the tables are
// X-lists: see MixerLibrary.hpp and Http.cpp); false when the library lacks it.
#define GQ_LOAD_FUNCTION(table, library, error, name)                                              \
    (((table).name = reinterpret_cast<decltype((table).name)>(                                     \
          ::gq::SharedLibrarySymbol((library), #name, (error)))) != nullptr)
