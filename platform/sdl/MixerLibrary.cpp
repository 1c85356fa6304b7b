/*
 * Fills the function table once per process, under a lock, and gives each caller the same outcome.
 * A failure is remembered too: later calls return null with the first error text and do not try
 * again.
 */
#include "MixerLibrary.hpp"

#include <mutex>

#include "engine/SharedLibrary.hpp"

namespace gq {

const MixerLibrary* LoadMixerLibrary(std::string& error) {
    static std::mutex loading;
    static bool tried = false;
    static const MixerLibrary* loaded = nullptr;
    static std::string failure;
    std::lock_guard<std::mutex> lock(loading);
    if (!tried) {
        tried = true;
        static MixerLibrary mixer;
#ifdef __EMSCRIPTEN__
#define GQ_MIXER_LINKED(name) mixer.name = &::name;
        GQ_MIXER_FUNCTIONS(GQ_MIXER_LINKED)
#undef GQ_MIXER_LINKED
        loaded = &mixer;
#else
        void* library = OpenSharedLibrary("libSDL2_mixer-2.0.so.0", failure);
// Each entry adds an && term, so loading stops at the first failure.
#define GQ_MIXER_LOAD(name) &&GQ_LOAD_FUNCTION(mixer, library, failure, name)
        if (library GQ_MIXER_FUNCTIONS(GQ_MIXER_LOAD)) loaded = &mixer;
#undef GQ_MIXER_LOAD
#endif
    }
    error = failure;
    return loaded;
}

}  // namespace gq
