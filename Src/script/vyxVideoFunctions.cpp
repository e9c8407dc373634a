// The video dispatcher: scripts open a video file onto a named texture and drive its playback
// through Video(command, ...).
#include <string>
#include <unordered_map>

#include "content/textures/vyxTexture.h"
#include "engine/vyxConfigParsers.h"
#include "engine/vyxScene.h"
#include "engine/vyxStringUtil.h"
#include "media/sound/vyxSoundSystem.h"
#include "media/video/vyxVideoPlayback.h"
#include "platform/video/vyxVideoSoundSink.h"
#include "script/vyxScriptFunctions.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace vyxLib {

namespace {

enum EVideoCommand { OPEN, BLIT, CLOSE, STOP, KILL, PLAY, POS, PAUSE, PREPARE };

// In table order; a map made per call, as cheap as the calls are rare.
std::unordered_map<std::string, int> VideoCommands() {
    const char* names[] = {"open", "blit", "close", "stop", "kill", "play", "pos", "pause", "prepare"};
    std::unordered_map<std::string, int> commands;
    for (int i = 0; i < static_cast<int>(std::size(names)); ++i) commands.emplace(names[i], i);
    return commands;
}

double Open(lua_State* L, CEngine& engine) {
    const std::string name = luaL_checkstring(L, 2);
    const std::string file = luaL_checkstring(L, 3);
    RegisterVideoTexture(engine, name);
    const bool sound = ParseBool(engine.GetConfig("Sound"), true);
    // The video's sound plays through the sound system, which the game may not have started.
    if (sound && !vyxPlatform::GetVideoSoundSink()) CSoundSystem::Start(engine);
    IDirect3DTexture8* texture = InitDShowTextureRenderer(engine.GetDevice(), file + ".avi", sound);
    KeepVideoTexture(texture);
    return texture && engine.FindTexture(name) ? 1 : 0;
}

}  // namespace

int VYX_Video(lua_State* L) {
    CEngine* engine = GetEngine();
    if (!engine) return 0;
    const std::unordered_map<std::string, int> commands = VideoCommands();
    const auto found = commands.find(ToLower(luaL_checkstring(L, 1)));
    if (found == commands.end()) return 0;
    double result = 0;
    switch (found->second) {
    case OPEN:
        result = Open(L, *engine);
        break;
    case BLIT:
        result = CheckVideoEnd(luaL_optnumber(L, 2, 0) != 0) ? 0 : 1;
        break;
    case CLOSE:
    case STOP:
        ReleaseVideo();
        break;
    case KILL:
        break;
    case PLAY:
        PlayVideo();
        result = 1;
        break;
    case POS:
        result = GetVideoPosition();
        break;
    case PAUSE:
        PauseVideo();
        result = 1;
        break;
    case PREPARE:
        for (const char* name : {"video0", "video1", "video2"}) RegisterVideoTexture(*engine, name);
        break;
    }
    lua_pushnumber(L, result);
    return 1;
}

const std::vector<ScriptFunction>& VideoScriptFunctions() {
    static const std::vector<ScriptFunction> functions = {{"Video", VYX_Video}};
    return functions;
}

}  // namespace vyxLib
