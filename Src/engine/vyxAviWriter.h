// Writes rendered frames to an AVI file: 24-bit bottom-up frames in, one key frame per call,
// compressed with the codec named at construction (empty: stored uncompressed). Failures are
// reported by the result and the last error text only; nothing is logged here.
#pragma once

#include <string>

#include "platform/video/vyxVfw.h"

class CAviWriter {
public:
    // ".avi" is appended when the name does not contain "avi". The header is copied.
    CAviWriter(const std::string& fileName, const BITMAPINFOHEADER& header, int framesPerSecond,
               const std::string& codec = std::string());
    // Closes an open file, so that it is finished even when Close was not called.
    ~CAviWriter();
    CAviWriter(const CAviWriter&) = delete;
    CAviWriter& operator=(const CAviWriter&) = delete;

    // 0 on success; 1 when Video for Windows is too old or no codec options were chosen; otherwise
    // the failing call's result, with the last error text telling which.
    int Open();
    // One frame of image-size bytes at the next frame index, as a key frame; the write's result.
    // Fails with AVIERR_BADHANDLE, writing nothing, unless Open succeeded.
    int WriteFrame(const void* bits) { return WriteFrame(bits, m_frameIndex); }
    // The same at `index`, at or after the next frame index: the frames between show the one before
    // them (a frame that stayed on screen). The next frame index becomes index + 1.
    int WriteFrame(const void* bits, int index);
    // Releases what Open made and shuts the AVI library down; safe to call again.
    void Close();

    const std::string& GetFileName() const { return m_fileName; }
    const std::string& GetLastError() const { return m_lastError; }
    int GetFrameIndex() const { return m_frameIndex; }

    // The name rule on its own: ".avi" appended unless the name contains "avi".
    static std::string MakeFileName(const std::string& fileName);

private:
    std::string m_fileName;
    int m_framesPerSecond;
    BITMAPINFOHEADER m_header;
    std::string m_codec;
    std::string m_lastError;
    int m_frameIndex = 0;
    PAVIFILE m_file = nullptr;
    PAVISTREAM m_rawStream = nullptr;
    PAVISTREAM m_compressedStream = nullptr;
    bool m_libraryStarted = false;
};
