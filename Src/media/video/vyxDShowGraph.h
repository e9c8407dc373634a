// The playback graph of video textures: one video file decoded into the texture of its
// CTextureRenderer. One graph serves the whole program (vyxLib::GetDShowGraph); opening a video
// closes the one before.
#pragma once

#include <string>

#include "platform/gfx/vyxD3D8.h"
#include "platform/video/vyxDShow.h"

class CTextureRenderer;

class CDShowGraph {
public:
    CDShowGraph() = default;
    ~CDShowGraph();
    CDShowGraph(const CDShowGraph&) = delete;
    CDShowGraph& operator=(const CDShowGraph&) = delete;

    // Builds the graph for the file on disk and runs it: its pictures go to a new texture, which is
    // returned (the graph's reference; null when the file cannot be played). With renderOtherPins the
    // video's sound is played too, when the sound system takes it.
    IDirect3DTexture8* Open(IDirect3DDevice8* device, const std::string& file, bool renderOtherPins);
    // Stops the graph and lets it go.
    void Close();
    // True when no video is open or one pending event said the video ended; with loop, an ended
    // video starts again from its beginning. Takes at most one event.
    bool CheckEnd(bool loop);

    bool IsOpen() const { return m_graph != nullptr; }
    void Run();
    void Pause();
    // Seconds played; 0 while no video is open.
    double GetPosition() const;
    // The open video's texture, for binding on the main thread; null while none is open.
    IDirect3DTexture8* GetTexture() const;
    const CTextureRenderer* GetRenderer() const { return m_renderer; }

private:
    // Renders every unconnected output pin of every filter (the sound, when it can be).
    void RenderOtherPins();

    IDirect3DDevice8* m_device = nullptr;
    IGraphBuilder* m_graph = nullptr;
    IMediaControl* m_control = nullptr;
    IMediaPosition* m_position = nullptr;
    IMediaEvent* m_event = nullptr;
    CTextureRenderer* m_renderer = nullptr;
};
