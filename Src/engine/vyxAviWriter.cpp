/*
 * Writes a compressed AVI through the Video for Windows library: Open checks the library version,
 * opens the file, creates a video stream, asks for compression options, builds the compressed
 * stream and sets the bitmap format. WriteFrame writes each frame as a keyframe at a
 * non-decreasing index, and Close releases the streams, the file and the library. m_lastError
 * carries a message for the failures Open reports.
 */
#include "engine/vyxAviWriter.h"

namespace {

constexpr DWORD kMinimumVfwVersion = 0x010A0000;

// Codes without a message give an empty string, so appending it adds nothing.
const char* OpenFailureDetail(HRESULT hr) {
    switch (hr) {
    case REGDB_E_CLASSNOTREG:
        return "According to the registry, the type of file specified in AVIFileOpen does not have a handler to "
               "process it";
    case AVIERR_BADFORMAT:
        return "The file couldn't be read, indicating a corrupt file or an unrecognized format.";
    case AVIERR_MEMORY:
        return "The file could not be opened because of insufficient memory.";
    case AVIERR_FILEREAD:
        return "A disk error occurred while reading the file.";
    case AVIERR_FILEOPEN:
        return "A disk error occurred while opening the file.";
    default:
        return "";
    }
}

const char* CompressFailureDetail(HRESULT hr) {
    switch (hr) {
    case AVIERR_UNSUPPORTED:
        return "Compression is not supported for this type of data. This error might be returned if you try to "
               "compress data that is not audio or video.";
    case AVIERR_MEMORY:
        return " There is not enough memory to complete the operation.";
    case AVIERR_NOCOMPRESSOR:
        return " A suitable compressor cannot be found.";
    default:
        return "";
    }
}

}  // namespace

// Example: "capture" becomes "capture.avi"; "capture.avi" is kept as given.
std::string CAviWriter::MakeFileName(const std::string& fileName) {
    return fileName.find("avi") == std::string::npos ? fileName + ".avi" : fileName;
}

CAviWriter::CAviWriter(const std::string& fileName, const BITMAPINFOHEADER& header, int framesPerSecond,
                       const std::string& codec)
    : m_fileName(MakeFileName(fileName)), m_framesPerSecond(framesPerSecond), m_header(header), m_codec(codec) {}

CAviWriter::~CAviWriter() {
    Close();
}

// Returns 0 on success, 1 for a library older than the minimum or when AVISaveOptions returns
// false (m_lastError then still reads "Ok"), and otherwise the failing HRESULT.
int CAviWriter::Open() {
    // A second Open starts over rather than leaking the first file.
    Close();
    m_lastError = "Ok";
    if (VideoForWindowsVersion() < kMinimumVfwVersion) {
        m_lastError = "Version of Video for Windows too old. Come on, join the 21th century!";
        return 1;
    }

    AVIFileInit();
    // Recorded right after AVIFileInit so Close calls AVIFileExit only when the library was
    // started.
    m_libraryStarted = true;
    HRESULT hr = AVIFileOpen(&m_file, m_fileName.c_str(), OF_WRITE | OF_CREATE);
    if (hr != AVIERR_OK) {
        m_lastError = "AVI Engine failed to initialize. Check filename " + m_fileName + ".";
        m_lastError += OpenFailureDetail(hr);
        return hr;
    }

    AVISTREAMINFO info;
    info.fccType = streamtypeVIDEO;
    info.fccHandler = 0;
    info.dwScale = 1;
    // The rate over a scale of 1 is frames per second, e.g. 30 fps gives dwRate 30.
    info.dwRate = static_cast<DWORD>(m_framesPerSecond);
    info.dwSuggestedBufferSize = m_header.biSizeImage;
    info.rcFrame = RECT{0, 0, m_header.biWidth, m_header.biHeight};
    hr = AVIFileCreateStream(m_file, &m_rawStream, &info);
    if (hr != AVIERR_OK) {
        m_lastError = "AVI Stream creation failed. Check Bitmap info.";
        if (hr == AVIERR_READONLY) m_lastError += " Read only file.";
        return hr;
    }

    AVICOMPRESSOPTIONS options;
    AVICOMPRESSOPTIONS* optionList[1] = {&options};
    if (!AVISaveOptions(nullptr, 0, 1, &m_rawStream, optionList, m_codec.c_str())) {
        // The options are freed on each path after AVISaveOptions fills them.
        AVISaveOptionsFree(1, optionList);
        return 1;
    }

    hr = AVIMakeCompressedStream(&m_compressedStream, m_rawStream, &options);
    if (hr != AVIERR_OK) {
        AVISaveOptionsFree(1, optionList);
        m_lastError = "AVI Compressed Stream creation failed.";
        m_lastError += CompressFailureDetail(hr);
        return hr;
    }

    hr = AVISaveOptionsFree(1, optionList);
    if (hr != AVIERR_OK) {
        m_lastError = "Error releasing memory";
        return hr;
    }

    hr = AVIStreamSetFormat(m_compressedStream, 0, &m_header,
                            static_cast<LONG>(m_header.biSize + m_header.biClrUsed * 4));
    if (hr != AVIERR_OK) {
        m_lastError = "AVI Compressed Stream format setting failed.";
        return hr;
    }

    m_frameIndex = 0;
    return 0;
}

int CAviWriter::WriteFrame(const void* bits, int index) {
    if (!m_compressedStream) return AVIERR_BADHANDLE;
    // Indices may skip forward but not back: after writing 0, index 5 is accepted and 4 is then
    // refused. m_frameIndex advances even when the write fails.
    if (index < m_frameIndex) return AVIERR_BADPARAM;
    const HRESULT hr = AVIStreamWrite(m_compressedStream, index, 1, bits, static_cast<LONG>(m_header.biSizeImage),
                                      AVIIF_KEYFRAME, nullptr, nullptr);
    m_frameIndex = index + 1;
    return hr;
}

// Each handle is released only when set and then nulled, so a second Close, or one before Open,
// releases nothing.
void CAviWriter::Close() {
    if (m_rawStream) AVIStreamRelease(m_rawStream);
    if (m_compressedStream) AVIStreamRelease(m_compressedStream);
    if (m_file) AVIFileRelease(m_file);
    m_rawStream = m_compressedStream = nullptr;
    m_file = nullptr;
    if (m_libraryStarted) AVIFileExit();
    m_libraryStarted = false;
}
