/*
 * Encodes float audio as Ogg Vorbis at an average bitrate with libvorbis and libogg, writing pages
 * straight to an OutputStream. The constructor sets up the encoder, adds the comments and writes
 * the three header packets on pages of their own. write() feeds frames and drains any finished
 * blocks into pages, and close() marks the end and flushes the rest. A failed stream write comes
 * back from write() and close() as false.
 */
#include "audio/VorbisAtBitrate.h"
#include "files/Failure.h"

#include <vorbis/vorbisenc.h>

namespace
{
constexpr int streamSerial = 0x51564f47; // fixed, so that the same render gives the same bytes
} // namespace

struct VorbisAtBitrate::State
{
    vorbis_info info{};
    vorbis_comment comment{};
    vorbis_dsp_state dsp{};
    vorbis_block block{};
    ogg_stream_state ogg{};
    // Tells the destructor whether the later structures need clearing, since the constructor can
    // throw when only info and comment are set up.
    bool encoding = false; // dsp, block and ogg are set up
};

VorbisAtBitrate::VorbisAtBitrate(juce::OutputStream& out, int rate, int channels, int kbps,
                                 const std::map<juce::String, juce::String>& comments)
    : stream(out), state(std::make_unique<State>())
{
    vorbis_info_init(&state->info);
    vorbis_comment_init(&state->comment);
    // Passing -1 as maximum and minimum leaves only the average, in bits per second; a nonzero
    // result means libvorbis has no mode for this rate, channel count and bitrate.
    if (vorbis_encode_init(&state->info, channels, rate, -1, kbps * 1000L, -1) != 0)
        throw Failure("Ogg Vorbis cannot be encoded at " + juce::String(kbps) + " kbps for " +
                      juce::String(rate) + " Hz, " + juce::String(channels) + " channel(s)");
    for (const auto& [name, value] : comments)
        vorbis_comment_add_tag(&state->comment, name.toRawUTF8(), value.toRawUTF8());
    vorbis_analysis_init(&state->dsp, &state->info);
    vorbis_block_init(&state->dsp, &state->block);
    ogg_stream_init(&state->ogg, streamSerial);
    state->encoding = true;

    ogg_packet identification{};
    ogg_packet commentPacket{};
    ogg_packet codebooks{};
    vorbis_analysis_headerout(&state->dsp, &state->comment, &identification, &commentPacket, &codebooks);
    for (auto* packet : {&identification, &commentPacket, &codebooks})
        ogg_stream_packetin(&state->ogg, packet);
    if (!writePages(true)) // the audio starts on a page of its own
        throw Failure("cannot write the Ogg Vorbis headers");
}

VorbisAtBitrate::~VorbisAtBitrate()
{
    if (state->encoding)
    {
        ogg_stream_clear(&state->ogg);
        vorbis_block_clear(&state->block);
        vorbis_dsp_clear(&state->dsp);
    }
    vorbis_comment_clear(&state->comment);
    vorbis_info_clear(&state->info);
}

bool VorbisAtBitrate::write(const juce::AudioBuffer<float>& buffer, int start, int numFrames)
{
    // libvorbis hands out one buffer per encoder channel, sized for numFrames frames, and each
    // buffer channel is copied into its own.
    float** channels = vorbis_analysis_buffer(&state->dsp, numFrames);
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        juce::FloatVectorOperations::copy(channels[c], buffer.getReadPointer(c, start), numFrames);
    vorbis_analysis_wrote(&state->dsp, numFrames);
    return encodeWritten();
}

bool VorbisAtBitrate::close()
{
    // Zero frames marks the end of the stream, so the last blocks come out and the final page is
    // flushed even if short.
    vorbis_analysis_wrote(&state->dsp, 0);
    return encodeWritten() && writePages(true);
}

bool VorbisAtBitrate::encodeWritten()
{
    // Each complete block is analysed and passed through the bitrate manager, which may hold
    // packets back until it can keep to the average.
    while (vorbis_analysis_blockout(&state->dsp, &state->block) == 1)
    {
        vorbis_analysis(&state->block, nullptr);
        vorbis_bitrate_addblock(&state->block);
        ogg_packet packet{};
        while (vorbis_bitrate_flushpacket(&state->dsp, &packet) == 1)
        {
            ogg_stream_packetin(&state->ogg, &packet);
            if (!writePages(false))
                return false;
        }
    }
    return true;
}

bool VorbisAtBitrate::writePages(bool flush)
{
    ogg_page page{};
    // Flushing writes every pending packet, even on a short page; otherwise only full pages leave.
    while ((flush ? ogg_stream_flush(&state->ogg, &page) : ogg_stream_pageout(&state->ogg, &page)) != 0)
        if (!stream.write(page.header, (size_t)page.header_len) ||
            !stream.write(page.body, (size_t)page.body_len))
            return false;
    return true;
}
