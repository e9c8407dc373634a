// WAV images: the chunk walk and freealut's decoding of what it passes on.
#include <AL/alc.h>

#include <cstdint>
#include <vector>

#include "media/sound/vyxWavData.h"
#include "platform/sound/vyxAudioOutput.h"

namespace {

// freealut decodes only while a context is current: a loopback one needs no sound card.
class CLoopbackContext {
public:
    CLoopbackContext() {
        vyxPlatform::CAudioOutput::UseLoopback(true);
        std::vector<ALCint> attributes;
        m_device = vyxPlatform::CAudioOutput::OpenDevice(attributes);
        if (m_device) m_context = alcCreateContext(m_device, attributes.data());
        if (m_context) alcMakeContextCurrent(m_context);
    }
    ~CLoopbackContext() {
        alcMakeContextCurrent(nullptr);
        if (m_context) alcDestroyContext(m_context);
        if (m_device) alcCloseDevice(m_device);
    }

private:
    ALCdevice* m_device = nullptr;
    ALCcontext* m_context = nullptr;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static CLoopbackContext context;
    CWavData wav;
    if (wav.Decode(data, size)) {
        // Every decoded byte is there to read.
        const auto* samples = static_cast<const std::uint8_t*>(wav.GetData());
        volatile std::uint8_t sum = 0;
        for (int i = 0; i < wav.GetSize(); ++i) sum = static_cast<std::uint8_t>(sum + samples[i]);
    }
    return 0;
}
