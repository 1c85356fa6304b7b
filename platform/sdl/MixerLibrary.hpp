#pragma once
// SDL2_mixer, reached through a table of its functions. On the desktop the library is loaded
// by the sound device's opening thread after the first frame is up (see engine/SharedLibrary.hpp);
// the browser build links it and fills the table directly.
#include <SDL_mixer.h>

#include <string>

namespace gq {

#define GQ_MIXER_FUNCTIONS(X)                                                                      \
    X(Mix_Init) X(Mix_Quit) X(Mix_OpenAudio) X(Mix_CloseAudio) X(Mix_AllocateChannels)             \
    X(Mix_LoadWAV_RW) X(Mix_FreeChunk) X(Mix_GroupAvailable) X(Mix_PlayChannel)                    \
    X(Mix_HaltChannel) X(Mix_Pause) X(Mix_Resume) X(Mix_Paused) X(Mix_Playing) X(Mix_Volume)

struct MixerLibrary {
#define GQ_MIXER_FIELD(name) decltype(&::name) name = nullptr;
    GQ_MIXER_FUNCTIONS(GQ_MIXER_FIELD)
#undef GQ_MIXER_FIELD
};

// The process's one table, loaded on the first call (safe from any thread); null, and `error`
// says why, when the library cannot be loaded.
const MixerLibrary* LoadMixerLibrary(std::string& error);

}  // namespace gq
