// One decoded OpenAL buffer of the sound system, by the path it was decoded from.
#pragma once

#include <AL/al.h>

#include <string>

struct CSoundBuffer {
    ALuint id = 0;
    std::string name;       // the file path; only non-streaming buffers are shared by it
    int frequency = 0;
    int format = 0;         // AL_FORMAT_MONO16 ...
    int users = 0;          // playing sounds on it, counted by each collection
    bool streaming = false;  // one of a streamed sound's rotating buffers, owned by that sound
};
