/*
 * Encodes interleaved 16-bit PCM as Ogg Vorbis with libvorbis in VBR mode at m_quality. EncodeLink
 * sets up an SEncoder, writes and flushes the three header packets, feeds the samples in blocks of
 * up to 1024 frames and drains finished blocks into packets and pages after each one. It then
 * marks the end and flushes the last page. EncodeChain joins several links into one stream, each
 * with the next serial number. An empty vector means encoding failed.
 */
#include "OggWriter.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>

#include "WavWriter.h"
#include "WriterUtil.h"

namespace vyxWriters {

namespace {

constexpr int kBlockFrames = 1024;
constexpr int kSerial = 0x50656C61;

// The encoder's state, cleared in reverse order of making.
struct SEncoder {
    vorbis_info info;
    vorbis_comment comment;
    vorbis_dsp_state dsp;
    vorbis_block block;
    ogg_stream_state stream;
    // This flag is set only once the dsp, block and stream states exist, so an early return after
    // a failed vorbis_encode_init_vbr clears just the comment and info.
    bool analysing = false;

    SEncoder() {
        vorbis_info_init(&info);
        vorbis_comment_init(&comment);
    }
    ~SEncoder() {
        if (analysing) {
            ogg_stream_clear(&stream);
            vorbis_block_clear(&block);
            vorbis_dsp_clear(&dsp);
        }
        vorbis_comment_clear(&comment);
        vorbis_info_clear(&info);
    }
};

void PutPage(CByteWriter& out, const ogg_page& page) {
    out.PutBytes(page.header, static_cast<std::size_t>(page.header_len));
    out.PutBytes(page.body, static_cast<std::size_t>(page.body_len));
}

// Hands every finished block to the stream and every full page to the output.
void Drain(SEncoder& e, CByteWriter& out) {
    ogg_packet packet;
    ogg_page page;
    // Each ready block is analysed and passed through bitrate management before its packets go
    // into the stream; only full pages are written here.
    while (vorbis_analysis_blockout(&e.dsp, &e.block) == 1) {
        vorbis_analysis(&e.block, nullptr);
        vorbis_bitrate_addblock(&e.block);
        while (vorbis_bitrate_flushpacket(&e.dsp, &packet)) {
            ogg_stream_packetin(&e.stream, &packet);
            while (ogg_stream_pageout(&e.stream, &page)) PutPage(out, page);
        }
    }
}

}  // namespace

std::vector<std::uint8_t> COggWriter::Encode(const std::vector<std::int16_t>& samples, int channels, int rate) const {
    return EncodeLink(samples, channels, rate, kSerial);
}

std::vector<std::uint8_t> COggWriter::EncodeChain(const std::vector<const CWavWriter*>& parts) const {
    std::vector<std::uint8_t> chain;
    int serial = kSerial;
    for (const CWavWriter* part : parts) {
        // Each link has a serial number of its own, by which readers find where it starts.
        const std::vector<std::uint8_t> link = EncodeLink(part->GetSamples(), part->GetChannels(), part->GetRate(), serial++);
        // One failing link makes the whole chain empty rather than partial.
        if (link.empty()) return {};
        chain.insert(chain.end(), link.begin(), link.end());
    }
    return chain;
}

std::vector<std::uint8_t> COggWriter::EncodeLink(const std::vector<std::int16_t>& samples, int channels, int rate,
                                                 int serial) const {
    if (channels < 1 || channels > 255 || rate <= 0) return {};
    SEncoder e;
    if (vorbis_encode_init_vbr(&e.info, channels, rate, m_quality) != 0) return {};
    vorbis_comment_add_tag(&e.comment, "ENCODER", "pelagon-tool");
    vorbis_analysis_init(&e.dsp, &e.info);
    vorbis_block_init(&e.dsp, &e.block);
    ogg_stream_init(&e.stream, serial);
    e.analysing = true;

    CByteWriter out;
    ogg_packet header, comments, codebooks;
    vorbis_analysis_headerout(&e.dsp, &e.comment, &header, &comments, &codebooks);
    ogg_stream_packetin(&e.stream, &header);
    ogg_stream_packetin(&e.stream, &comments);
    ogg_stream_packetin(&e.stream, &codebooks);
    ogg_page page;
    // The audio starts on a page of its own.
    while (ogg_stream_flush(&e.stream, &page)) PutPage(out, page);

    // A trailing partial frame is dropped: five samples with two channels give two frames.
    const std::size_t frames = samples.size() / static_cast<std::size_t>(channels);
    for (std::size_t done = 0; done < frames;) {
        const int n = static_cast<int>(std::min<std::size_t>(kBlockFrames, frames - done));
        float** buffer = vorbis_analysis_buffer(&e.dsp, n);
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < channels; ++c)
                buffer[c][i] = static_cast<float>(samples[(done + i) * channels + c]) / 32768.0f;
        vorbis_analysis_wrote(&e.dsp, n);
        Drain(e, out);
        done += static_cast<std::size_t>(n);
    }
    // Writing zero frames marks the end of the input, so the last drain releases the final packets
    // and the flush below writes out the last, partly filled page.
    vorbis_analysis_wrote(&e.dsp, 0);
    Drain(e, out);
    while (ogg_stream_flush(&e.stream, &page)) PutPage(out, page);
    return out.Bytes();
}

std::vector<std::uint8_t> COggWriter::Encode(const CWavWriter& wav) const {
    return Encode(wav.GetSamples(), wav.GetChannels(), wav.GetRate());
}

bool COggWriter::Save(const std::string& path, const CWavWriter& wav) const {
    const std::vector<std::uint8_t> bytes = Encode(wav);
    // An empty encoding means failure, so no file is written in that case.
    return !bytes.empty() && SaveBytes(path, bytes);
}

}  // namespace vyxWriters
