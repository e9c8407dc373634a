/*
 * Adapts CVirtualFile to the vorbisfile callback table, so the library reads, seeks, tells and
 * closes through the virtual file system. COggStream wraps the library state: Open must succeed
 * before the other calls do anything, and Close (also run by the destructor) clears that state,
 * which closes the file through CloseCallback. Decode records the part each read came from and
 * checks a new part's channels and rate against the first part's, ending the stream when they
 * differ.
 */
#include "media/sound/vyxOggStream.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <climits>
#include <cstdio>

#include "engine/vyxLog.h"
#include "files/vyxVirtualFile.h"

namespace {

size_t ReadCallback(void* buffer, size_t size, size_t count, void* file) {
    return CVirtualFile::Read(buffer, size, count, static_cast<CVirtualFile*>(file));
}

int SeekCallback(void* file, ogg_int64_t offset, int origin) {
    // Offsets outside the range of long are refused rather than truncated by the cast.
    if (offset < LONG_MIN || offset > LONG_MAX) return -1;
    return CVirtualFile::Seek(static_cast<CVirtualFile*>(file), static_cast<long>(offset), origin);
}

// The library takes 0 as a successful close; a CVirtualFile::Close result of 1 counts as success
// and anything else becomes EOF.
int CloseCallback(void* file) { return CVirtualFile::Close(static_cast<CVirtualFile*>(file)) == 1 ? 0 : EOF; }

long TellCallback(void* file) { return CVirtualFile::Tell(static_cast<CVirtualFile*>(file)); }

const ov_callbacks kCallbacks = {ReadCallback, SeekCallback, CloseCallback, TellCallback};

}  // namespace

COggStream::COggStream() : m_file(std::make_unique<OggVorbis_File>()) {}

COggStream::~COggStream() { Close(); }

bool COggStream::Open(CVirtualFile* file, const std::string& name) {
    // Closing first lets a stream be reopened without leaking the previous library state.
    Close();
    if (!file) return false;
    m_name = name;
    // On failure the library leaves the file to its caller.
    if (ov_open_callbacks(file, m_file.get(), nullptr, 0, kCallbacks) != 0) {
        CVirtualFile::Close(file);
        return false;
    }
    // m_open is set only after a successful open, so Close never clears a structure the library
    // did not set up.
    m_open = true;
    // The first part's format is the stream's: ov_info(-1) would name the part the reading is at.
    const vorbis_info* info = ov_info(m_file.get(), 0);
    m_channels = info ? info->channels : 0;
    m_rate = info ? info->rate : 0;
    m_section = 0;
    return true;
}

int COggStream::FirstDifferentPart() const {
    if (!m_open) return 0;
    const long parts = ov_streams(m_file.get());
    // Part 0 is the reference, so the search starts at 1; a single-part file runs the loop zero
    // times and gives 0.
    for (long i = 1; i < parts; ++i)
        if (!HasStreamFormat(static_cast<int>(i))) return static_cast<int>(i);
    return 0;
}

bool COggStream::HasStreamFormat(int part) const {
    const vorbis_info* info = ov_info(m_file.get(), part);
    // A part the library has no info for counts as different.
    return info && info->channels == m_channels && info->rate == m_rate;
}

void COggStream::Close() {
    if (m_open) ov_clear(m_file.get());
    m_open = false;
    m_channels = 0;
    m_rate = 0;
}

long long COggStream::GetTotalFrames() const {
    if (!m_open) return 0;
    // -1 asks for the length of all parts together.
    return ov_pcm_total(m_file.get(), -1);
}

size_t COggStream::Decode(std::uint8_t* out, size_t bytes, bool& ended) {
    ended = false;
    if (!m_open) {
        ended = true;
        return 0;
    }
    size_t filled = 0;
    while (filled < bytes) {
        int section = 0;
        // ov_read takes an int length, so each request is capped at INT_MAX and the loop asks
        // again for the rest.
        const int want = static_cast<int>(std::min<size_t>(bytes - filled, INT_MAX));
        // The arguments 0, 2, 1 ask for little-endian, 16-bit, signed samples; section receives
        // the part the bytes came from.
        const long n = ov_read(m_file.get(), reinterpret_cast<char*>(out + filled), want, 0, 2, 1, &section);
        if (n == 0) {
            ended = true;
            break;
        }
        // A hole reports a gap in the data and no bytes, so reading simply goes on.
        if (n == OV_HOLE) continue;
        if (n < 0) {
            vyxLib::LogPrint("Damaged Ogg Vorbis stream '%s' (error %ld): read no further", m_name.c_str(), n);
            ended = true;
            break;
        }
        // A part of another format (met here only where the parts could not be listed at the open)
        // would be played as if it had the first one's: it ends the stream.
        if (section != m_section) {
            // Stored before the check, so later reads of the same part are not checked again.
            m_section = section;
            if (!HasStreamFormat(section)) {
                // The part is logged counting from 1, so part index 2 reads as part 3.
                vyxLib::LogPrint("Ogg Vorbis stream '%s' changes its format in part %d: read no further",
                                 m_name.c_str(), section + 1);
                ended = true;
                break;
            }
        }
        filled += static_cast<size_t>(n);
    }
    return filled;
}

bool COggStream::Rewind() {
    // Reset with the seek, so reads from part 0 afterward do not count as a change of part.
    m_section = 0;
    if (m_open && ov_pcm_seek(m_file.get(), 0) == 0) return true;
    vyxLib::LogPrint("Ogg Vorbis stream '%s' cannot go back to its start", m_name.c_str());
    return false;
}
