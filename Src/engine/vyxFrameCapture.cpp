#include "engine/vyxFrameCapture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "engine/vyxAviWriter.h"
#include "engine/vyxConfigParsers.h"
#include "engine/vyxLog.h"
#include "engine/vyxReleaseInterface.h"
#include "engine/vyxScene.h"
#include "platform/system/vyxPathResolver.h"
#include "platform/system/vyxPathScope.h"
#include "platform/window/vyxWindows.h"

namespace {

// An absent setting is 1, the neutral value: 0 would make every frame black.
int ReadSetting(const CEngine& engine, const char* key) {
    const std::string value = engine.GetConfig(key);
    return value.empty() ? 1 : static_cast<int>(std::atof(value.c_str()));
}

}  // namespace

CFrameCapture::CFrameCapture() = default;

CFrameCapture::~CFrameCapture() {
    if (m_writer) m_writer->Close();
    vyxLib::ReleaseInterface(m_surface);
}

void CFrameCapture::Enable(CEngine& engine, bool on) {
    if (on == m_capturing) return;
    if (!on) {
        if (m_writer) m_writer->Close();
        m_writer.reset();
        m_capturing = false;
        vyxLib::LogPrint("AVI capture stopped: %s", m_fileName.c_str());
        return;
    }
    const int width = vyxLib::ParseInt(engine.GetConfig("VideoWidth"), 320);
    const int height = vyxLib::ParseInt(engine.GetConfig("VideoHeight"), 200);
    // Refused before a file is made: a refused capture leaves nothing behind.
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) {
        vyxLib::LogPrint("Err: can't capture: VideoWidth x VideoHeight %d x %d is outside 1 to %d", width, height,
                         kMaxSide);
        return;
    }
    m_width = width;
    m_height = height;
    // The recording is kept in the game folder as every file the engine writes there.
    const auto own = vyxPlatform::CPathScope::Engine("Capture");
    // The next number of the run whose file does not exist yet: a recording of an earlier run is
    // the player's, never written over.
    char name[32];
    do {
        ++m_number;
        std::snprintf(name, sizeof name, "video%02d.avi", m_number);
    } while (vyxPlatform::CPathResolver::Exists(name) && m_number < kMaxNumber);
    m_fileName = name;
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = m_width;
    header.biHeight = m_height;
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = BI_RGB;
    header.biSizeImage = static_cast<DWORD>(m_height) * static_cast<DWORD>(RowBytes(m_width));
    header.biXPelsPerMeter = 1024;
    header.biYPelsPerMeter = 1024;
    auto writer = std::make_unique<CAviWriter>(name, header, kFramesPerSecond, engine.GetConfig("VideoCodec"));
    if (writer->Open() != 0) {
        vyxLib::LogPrint("Err: can't capture into %s: %s", name, writer->GetLastError().c_str());
        writer->Close();
        return;
    }
    m_writer = std::move(writer);
    m_capturing = true;
    // Made again at this capture's size when first needed.
    vyxLib::ReleaseInterface(m_surface);
    QueryPerformanceCounter(&m_startCounter);
    vyxLib::LogPrint("AVI capture started: %s", name);
}

void CFrameCapture::OnEvict() { vyxLib::ReleaseInterface(m_surface); }

std::uint8_t CFrameCapture::AdjustChannel(int channel, int brightness, int contrast) {
    const long long value =
        (static_cast<long long>(channel) + (brightness - 1) * 255LL) * (static_cast<long long>(contrast) * 255);
    return static_cast<std::uint8_t>(std::clamp<long long>(std::max(value, 0LL) >> 8, 0, 255));
}

int CFrameCapture::FrameIndex() const {
    std::int64_t now = 0, frequency = 0;
    if (!QueryPerformanceCounter(&now) || !QueryPerformanceFrequency(&frequency) || frequency <= 0)
        return m_writer->GetFrameIndex();
    const double seconds = static_cast<double>(now - m_startCounter) / static_cast<double>(frequency);
    // A thousandth of a place early still counts as on time: frame times add up with rounding.
    return static_cast<int>(std::clamp(std::floor(seconds * kFramesPerSecond + 1e-3), 0.0, 2147483646.0));
}

void CFrameCapture::CaptureFrame(IDirect3DDevice8* device, CEngine& engine) {
    if (!m_capturing || !m_writer) return;
    // A frame takes the recording's place of the time it is shown, so that the recording plays at
    // the speed the game ran: frames shown faster than the recording's rate share a place (the first
    // is kept), and one that stays on screen longer fills the places until the next.
    const int index = FrameIndex();
    if (index < m_writer->GetFrameIndex()) return;
    const UINT surfaceWidth = std::max<UINT>(kSurfaceSize, static_cast<UINT>(m_width));
    const UINT surfaceHeight = std::max<UINT>(kSurfaceSize, static_cast<UINT>(m_height));
    if (!m_surface && FAILED(device->CreateImageSurface(surfaceWidth, surfaceHeight, D3DFMT_A8R8G8B8, &m_surface))) {
        m_surface = nullptr;
        return;
    }
    IDirect3DSurface8* backBuffer = nullptr;
    const RECT rect{0, 0, m_width, m_height};
    const POINT origin{0, 0};
    HRESULT hr = device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &backBuffer);
    if (SUCCEEDED(hr)) {
        hr = device->CopyRects(backBuffer, &rect, 1, m_surface, &origin);
        backBuffer->Release();
    }
    if (FAILED(hr)) {
        vyxLib::LogPrint("Can't copy rect");
        return;
    }
    D3DLOCKED_RECT locked{};
    if (FAILED(m_surface->LockRect(&locked, &rect, D3DLOCK_READONLY))) return;
    const int brightness = ReadSetting(engine, "VideoBrightness");
    const int contrast = ReadSetting(engine, "VideoContrast");
    const int rowBytes = RowBytes(m_width);
    m_frame.assign(static_cast<size_t>(rowBytes) * m_height, 0);
    for (int y = 0; y < m_height; ++y) {
        const auto* source = static_cast<const std::uint8_t*>(locked.pBits) + static_cast<size_t>(y) * locked.Pitch;
        // Bottom-up rows, as the bitmap format stores them.
        std::uint8_t* target = m_frame.data() + static_cast<size_t>(m_height - 1 - y) * rowBytes;
        for (int x = 0; x < m_width; ++x) {
            for (int c = 0; c < 3; ++c) target[x * 3 + c] = AdjustChannel(source[x * 4 + c], brightness, contrast);
        }
    }
    m_surface->UnlockRect();
    m_writer->WriteFrame(m_frame.data(), index);
}
