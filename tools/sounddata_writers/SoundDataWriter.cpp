/*
 * Turns PCM samples, ready-made ADPCM codes or track parts into complete file images in memory,
 * one byte vector per call, with nothing kept between calls. The integers of the headers laid out
 * here go out low byte first through two small helpers. The IMA writer hands its samples to the
 * engine's encoder, while the engine ADPCM writer runs the engine's decoder beside its own bit
 * packing so that the state records match. Ogg output comes from libvorbis and libogg, driven from
 * set-up through headers and audio to clearing. Two last functions shorten a finished image or
 * overwrite a word in it.
 */
#include "tools/sounddata_writers/SoundDataWriter.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "sound/dsp/SNDsources.h"

namespace snddatawrite {

namespace {

// Keeps the low 16 bits, so a negative sample goes out in two's complement: -2 becomes FE FF.
void writerPut16(std::vector<uint8_t>& out, int32_t v) {
    out.push_back(static_cast<uint8_t>(v & 0xFF));
    out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}
void writerPut32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

std::vector<int16_t> sine(double hz, double amplitude, uint32_t rate, uint32_t frames, uint32_t channels) {
    std::vector<int16_t> out(size_t(frames) * channels);
    for (uint32_t i = 0; i < frames; ++i) {
        // At 1000 Hz and a rate of 8000, frame 2 is the first peak. The amplitude must not exceed
        // 32767, or the rounded value no longer fits the 16-bit sample.
        const double v = amplitude * std::sin(2.0 * 3.14159265358979323846 * hz * i / rate);
        for (uint32_t c = 0; c < channels; ++c) out[size_t(i) * channels + c] = static_cast<int16_t>(std::lround(v));
    }
    return out;
}

std::vector<uint8_t> imaFile(const std::vector<int16_t>& samples, uint32_t channels) {
    const uint32_t frames = static_cast<uint32_t>(samples.size() / channels);
    const uint32_t head = frames < SND_k_ulImaPcmHeadFrames ? frames : SND_k_ulImaPcmHeadFrames;
    SND_tdstImaChannel states[2] = {};
    // Coding goes on from the last PCM frame of the head, so that frame's sample is each channel's
    // starting predictor; with no frames it stays 0.
    for (uint32_t c = 0; c < channels && head; ++c) states[c].wPredictor = samples[size_t(head - 1) * channels + c];
    uint32_t coded = frames - head;
    // Two 4-bit codes share a byte, so an odd mono count would leave half a byte. With a ten-frame
    // head, 15 mono samples give 4 codes in 2 bytes and one raw final sample; a stereo frame fills
    // its byte.
    const bool final = channels == 1 && (coded & 1);
    if (final) --coded;
    std::vector<uint8_t> out;
    writerPut32(out, SND_k_ulImaVersion);
    writerPut32(out, 0);
    writerPut32(out, 0);
    writerPut32(out, channels == 2 ? 1 : 0);
    // The header needs the starting predictors, so they are written before the encoder is handed
    // the states.
    writerPut16(out, states[0].wPredictor);
    out.push_back(0);
    out.push_back(0);
    writerPut16(out, states[1].wPredictor);
    out.push_back(0);
    out.push_back(0);
    writerPut16(out, final ? 1 : 0);
    writerPut16(out, final ? samples.back() : 0);
    for (uint32_t i = 0; i < head * channels; ++i) writerPut16(out, samples[i]);
    // Kept as an offset because the resize may move the buffer.
    const size_t at = out.size();
    out.resize(at + size_t(coded) * channels / 2);
    SND_fn_vImaEncode(samples.data() + size_t(head) * channels, coded, channels, states, out.data() + at);
    return out;
}

std::vector<uint8_t> adpcmStream(const AdpcmStream& a) {
    const uint32_t bits = a.mode == 1 ? 4 : 6;
    const uint32_t codes = static_cast<uint32_t>(a.codes.size());
    // Rounds up: 130 codes at 64 per block give 3 blocks with 2 codes in the last, and 128 give 2
    // blocks with a full last one. Codes per block must not be 0.
    const uint32_t blocks = (codes + a.codesPerBlock - 1) / a.codesPerBlock;
    const uint32_t lastCodes = blocks ? codes - (blocks - 1) * a.codesPerBlock : 0;
    std::vector<uint8_t> out(8, 0);
    const uint32_t header[12] = {8, codes / a.channels, blocks, lastCodes, a.codesPerBlock, a.blocksPerPeriod,
                                 0, a.sumDifference, 0, bits, a.mode, a.channels};
    for (uint32_t w : header) writerPut32(out, w);
    SND_tdstAdpcmChannel states[SND_k_ulAdpcmMaxChannels];
    // The states run on through the whole stream and are not reset at a block or period, so each
    // record shows where a decoder from the start would stand.
    for (uint32_t c = 0; c < SND_k_ulAdpcmMaxChannels; ++c) states[c] = SND_fn_stAdpcmInitialState(c);
    const bool mode1 = a.mode == 1;
    for (uint32_t b = 0; b < blocks; ++b) {
        const uint32_t first = b * a.codesPerBlock;
        const uint32_t n = b + 1 == blocks ? lastCodes : a.codesPerBlock;
        // A period of 3 puts records before blocks 0, 3, 6 and so on. A period of 0 puts them
        // before every block, and testing it first avoids a division by zero.
        if (a.blocksPerPeriod == 0 || b % a.blocksPerPeriod == 0) {
            for (uint32_t c = 0; c < a.channels; ++c) {
                SND_tdstAdpcmChannel record = states[c];
                if (!mode1) {
                    // The first-output value: what the period's first code gives.
                    SND_tdstAdpcmChannel ahead = states[c];
                    // Decodes on a copy, since the packing loop below decodes the same code again
                    // and must start from the unadvanced state.
                    record.lEstimate1 = first + c < codes ? SND_fn_wAdpcmDecode6(&ahead, a.codes[first + c]) : 0;
                }
                uint8_t bytes[SND_k_ulAdpcmStateSize];
                SND_fn_vAdpcmWriteState(record, mode1, bytes);
                out.insert(out.end(), bytes, bytes + sizeof bytes);
            }
        }
        // One spare word ensures that the later resize only cuts: 64 codes of 4 bits take 8 words
        // plus one, 36 bytes, cut to 33.
        std::vector<uint32_t> words((size_t(n) * bits + 31) / 32 + 1, 0);
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t code = a.codes[first + i] & ((1u << bits) - 1);
            for (uint32_t k = 0; k < bits; ++k) {
                const uint64_t bit = uint64_t(i) * bits + k;
                // Codes fill each word from its top bit down and may straddle two: the sixth 6-bit
                // code has 2 bits in the first word and 4 in the next.
                if (code & (1u << (bits - 1 - k))) words[bit / 32] |= 1u << (31 - bit % 32);
            }
            // Decoding here only moves the channel's state forward; the sample it returns is
            // dropped.
            SND_tdstAdpcmChannel* s = &states[i % a.channels];
            if (mode1)
                SND_fn_wAdpcmDecode4(s, code);
            else
                SND_fn_wAdpcmDecode6(s, code);
        }
        std::vector<uint8_t> packed;
        for (uint32_t w : words) writerPut32(packed, w);
        packed.resize(size_t(n) * bits / 8 + 1);
        out.insert(out.end(), packed.begin(), packed.end());
    }
    return out;
}

namespace {

void writerAppendPage(std::vector<uint8_t>& out, const ogg_page& page) {
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
}

}  // namespace

std::vector<uint8_t> oggVorbisFile(const std::vector<int16_t>& samples, uint32_t channels, uint32_t rate,
                                   float quality, uint32_t serial) {
    std::vector<uint8_t> out;
    vorbis_info vi;
    vorbis_info_init(&vi);
    if (vorbis_encode_init_vbr(&vi, static_cast<long>(channels), static_cast<long>(rate), quality) != 0) {
        // Only the info structure has been set up at this point, so it is all there is to clear.
        vorbis_info_clear(&vi);
        return out;
    }
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, static_cast<int>(serial));
    ogg_packet header, comments, codebooks;
    vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codebooks);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &comments);
    ogg_stream_packetin(&os, &codebooks);
    // Flushing after the three header packets makes the audio start on a fresh page, as Ogg Vorbis
    // demands.
    ogg_page page;
    while (ogg_stream_flush(&os, &page) != 0) writerAppendPage(out, page);
    const size_t frames = samples.size() / channels;
    const size_t chunk = 1024;
    for (size_t at = 0; at <= frames; at += chunk) {
        const size_t n = at < frames ? std::min(chunk, frames - at) : 0;
        if (n) {
            // The encoder takes one float array per channel, so the frames are split up and
            // scaled: -32768 becomes -1.0 and 16384 becomes 0.5.
            float** buffer = vorbis_analysis_buffer(&vd, static_cast<int>(n));
            for (size_t i = 0; i < n; ++i)
                for (uint32_t c = 0; c < channels; ++c) buffer[c][i] = samples[(at + i) * channels + c] / 32768.0f;
        }
        vorbis_analysis_wrote(&vd, static_cast<int>(n));  // 0: the end
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            // Without a packet argument the analysed block goes to the bitrate manager, which then
            // hands out the finished packets.
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&vd, &packet)) {
                ogg_stream_packetin(&os, &packet);
                while (ogg_stream_pageout(&os, &page) != 0) writerAppendPage(out, page);
            }
        }
        if (n == 0) break;
    }
    while (ogg_stream_flush(&os, &page) != 0) writerAppendPage(out, page);
    // Cleared in reverse order of dependence: the block uses the dsp state, and that points to the
    // info.
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return out;
}

std::vector<uint8_t> mttFile(const MttFile& f) {
    const uint32_t tracks = static_cast<uint32_t>(f.trackHeaders.size());
    // Two words, then one size per track: 16 bytes for 2 tracks. Each chunk must therefore hold
    // exactly as many parts as there are track headers.
    const uint32_t chunkHeader = 8 + 4 * tracks;
    auto chunkSize = [&](size_t c) {
        uint32_t n = chunkHeader;
        for (const auto& part : f.chunks[c]) n += static_cast<uint32_t>(part.size());
        return n;
    };
    uint32_t block = 4 * tracks;
    for (const auto& h : f.trackHeaders) block += static_cast<uint32_t>(h.size());
    std::vector<uint8_t> out;
    writerPut32(out, 0x00100008u);
    writerPut32(out, 0);
    writerPut32(out, tracks);
    writerPut32(out, static_cast<uint32_t>(f.chunks.size()));
    writerPut32(out, chunkHeader);
    writerPut32(out, block);
    // A reader learns each chunk's size in advance: the first from here, later ones from the chunk
    // before, with 0 after the last.
    writerPut32(out, f.chunks.empty() ? 0 : chunkSize(0));
    for (const auto& h : f.trackHeaders) writerPut32(out, static_cast<uint32_t>(h.size()));
    for (const auto& h : f.trackHeaders) out.insert(out.end(), h.begin(), h.end());
    for (size_t c = 0; c < f.chunks.size(); ++c) {
        writerPut32(out, 3);
        writerPut32(out, c + 1 < f.chunks.size() ? chunkSize(c + 1) : 0);
        for (const auto& part : f.chunks[c]) writerPut32(out, static_cast<uint32_t>(part.size()));
        for (const auto& part : f.chunks[c]) out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

std::vector<uint8_t> cut(std::vector<uint8_t> bytes, size_t length) {
    // A length beyond the end changes nothing; the bytes are not padded.
    if (length < bytes.size()) bytes.resize(length);
    return bytes;
}

void putU32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    // Does not grow the vector: at offset 6 of 8 bytes only the two low bytes of the value are
    // written.
    for (int i = 0; i < 4 && at + i < bytes.size(); ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace snddatawrite
