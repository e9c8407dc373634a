// AVI capture of the rendered frames: the console's "avi" toggles it; each frame step reads the
// back buffer's top-left VideoWidth x VideoHeight pixels, adjusts brightness and contrast and
// hands them to the AVI writer as 24-bit bottom-up rows, each at the place in the recording of the
// time it was shown (25 places a second), so that the recording plays at the speed the game ran.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/vyxD3D8.h"

class CAviWriter;
class CEngine;

class CFrameCapture {
public:
    static constexpr int kFramesPerSecond = 25;
    static constexpr UINT kSurfaceSize = 512;   // the read-back surface, larger for a larger capture
    static constexpr int kMaxNumber = 9999;   // past it, the last number is written over
    static constexpr int kMaxSide = 16384;    // the widest and tallest recording, as the writer takes

    CFrameCapture();
    ~CFrameCapture();
    CFrameCapture(const CFrameCapture&) = delete;
    CFrameCapture& operator=(const CFrameCapture&) = delete;

    bool IsCapturing() const { return m_capturing; }
    // Starting opens "video%02d.avi" with the next number of the run that names no file yet; a
    // writer that cannot open logs its error and leaves capture off.
    void Enable(CEngine& engine, bool on);
    // One frame, after the frame's last composite.
    void CaptureFrame(IDirect3DDevice8* device, CEngine& engine);
    // The read-back surface goes with the device's other objects.
    void OnEvict();

    static std::uint8_t AdjustChannel(int channel, int brightness, int contrast);
    // Bytes of one 24-bit row, padded to four bytes.
    static int RowBytes(int width) { return (width * 24 + 31) / 32 * 4; }
    int GetCaptureNumber() const { return m_number; }
    // The file of the running or last capture.
    const std::string& GetFileName() const { return m_fileName; }

private:
    // The recording's place for a frame shown now, counted from the start of the capture.
    int FrameIndex() const;

    bool m_capturing = false;
    std::int64_t m_startCounter = 0;
    int m_number = 0;
    std::string m_fileName;
    int m_width = 0;
    int m_height = 0;
    std::unique_ptr<CAviWriter> m_writer;
    IDirect3DSurface8* m_surface = nullptr;
    std::vector<std::uint8_t> m_frame;
};
