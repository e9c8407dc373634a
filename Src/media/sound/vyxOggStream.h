// An Ogg Vorbis file read through the virtual file system (so it may lie in an archive) and decoded
// to 16-bit signed little-endian samples, a block at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class CVirtualFile;
struct OggVorbis_File;

class COggStream {
public:
    COggStream();
    ~COggStream();
    COggStream(const COggStream&) = delete;
    COggStream& operator=(const COggStream&) = delete;

    // Takes the file over: it is closed with the stream, or at once when it holds no Ogg Vorbis
    // stream (false). `name` only names the stream in log lines.
    bool Open(CVirtualFile* file, const std::string& name);
    void Close();
    bool IsOpen() const { return m_open; }

    // The format of the first part of a chained file (of the whole stream for one of a single part).
    int GetChannels() const { return m_channels; }
    long GetRate() const { return m_rate; }
    // The first part (counted from 0) whose channels or rate differ from the first's; 0 when all
    // parts share them.
    int FirstDifferentPart() const;
    // Samples per channel of the whole stream; 0 or less when the stream cannot tell.
    long long GetTotalFrames() const;

    // Decodes into `out` until `bytes` are filled or the stream ends; returns the bytes written.
    // `ended` tells that the end was reached. A hole in the stream is skipped; any other damage, or a
    // part in another format, ends the block with a log line and counts as the end, so that a broken
    // file never stalls its reader.
    size_t Decode(std::uint8_t* out, size_t bytes, bool& ended);
    // Back to the first sample; false (logged) when the stream cannot seek there.
    bool Rewind();

private:
    bool HasStreamFormat(int part) const;

    std::unique_ptr<OggVorbis_File> m_file;
    bool m_open = false;
    int m_channels = 0;
    long m_rate = 0;
    int m_section = 0;   // the part the last read came from
    std::string m_name;
};
