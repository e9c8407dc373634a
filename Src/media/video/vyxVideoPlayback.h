// Video playback as the engine and its scripts use it: the program's one playback graph, the
// textures handed out by "open", and the video textures of the engine's texture registry.
#pragma once

#include <string>

#include "platform/gfx/vyxD3D8.h"

class CDShowGraph;
class CEngine;

namespace vyxLib {

CDShowGraph& GetDShowGraph();

// Opens the file into the graph (closing the video before); the new video's texture or null.
IDirect3DTexture8* InitDShowTextureRenderer(IDirect3DDevice8* device, const std::string& file, bool renderOtherPins);
void ReleaseVideo();
void PlayVideo();
void PauseVideo();
double GetVideoPosition();
bool CheckVideoEnd(bool loop);

// The textures "open" handed out stay valid until this releases them all.
void KeepVideoTexture(IDirect3DTexture8* texture);
void ReleaseVideoTextures();

// The video texture `name` in the engine's texture registry, made when the name is free. Video
// textures join the registry here and nowhere else.
void RegisterVideoTexture(CEngine& engine, const std::string& name);

}  // namespace vyxLib
