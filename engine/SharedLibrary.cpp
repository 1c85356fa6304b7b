#include "SharedLibrary.hpp"

#include <dlfcn.h>

namespace gq {

void* OpenSharedLibrary(const char* file, std::string& error) {
    // RTLD_LOCAL: its symbols stay out of the process's global scope, so libraries loaded
    // later do not search them. RTLD_NOW: a missing function shows here, not mid-game.
    void* library = dlopen(file, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* why = dlerror();
        error = why ? why : std::string(file) + ": cannot be loaded";
    }
    return library;
}

void* SharedLibrarySymbol(void* library, const char* name, std::string& error) {
    void* address = library ? dlsym(library, name) : nullptr;
    if (!address) error = std::string("the function ") + name + " is missing";
    return address;
}

}  // namespace gq
