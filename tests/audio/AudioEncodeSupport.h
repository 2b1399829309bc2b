/*
 * Turns float samples into real compressed files that decoder tests can open. sineSamples makes
 * the tone; encodeAudioFile picks a sample format the encoder takes, feeds it block by block and
 * muxes the packets; writeJoinedMp3 runs both twice and glues the results into one stream whose
 * format changes midway. Each call sets up and frees its own FFmpeg objects, so calls share no
 * state. Failure comes back as false, which leaves it to the test to assert on it.
 */
#pragma once

// Writes test recordings in compressed formats with FFmpeg's own encoders.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// The sample formats `codec` takes, ended by AV_SAMPLE_FMT_NONE; null when it doesn't say.
inline const AVSampleFormat* encoderSampleFormats(const AVCodec* codec) {
#if LIBAVCODEC_VERSION_INT >= AV_VERSION_INT(61, 13, 100)
    const void* formats = nullptr;
    // A successful query can still leave `formats` null, when the encoder names no formats; the
    // loop in encodeAudioFile takes null as an empty list.
    if (avcodec_get_supported_config(nullptr, codec, AV_CODEC_CONFIG_SAMPLE_FORMAT, 0, &formats, nullptr) <
        0) {
        return nullptr;
    }
    return static_cast<const AVSampleFormat*>(formats);
#else
    return codec->sample_fmts;
#endif
}

// Encodes planar mono `samples` at `rate` into `file` with the encoder named `encoder` (the container
// follows the file's extension), in every one of `channels` channels (1 or 2). False when this FFmpeg
// lacks the encoder or a step fails.
inline bool encodeAudioFile(const std::filesystem::path& file, const std::string& encoder,
                            const std::vector<float>& samples, int rate, int channels = 2) {
    const AVCodec* codec = avcodec_find_encoder_by_name(encoder.c_str());
    if (codec == nullptr) {
        return false;
    }
    AVFormatContext* format = nullptr;
    if (avformat_alloc_output_context2(&format, nullptr, nullptr, file.c_str()) < 0 || format == nullptr) {
        return false;
    }
    bool ok = false;
    AVCodecContext* context = avcodec_alloc_context3(codec);
    AVStream* stream = avformat_new_stream(format, nullptr);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    // Runs once: a `break` from any failed step lands on the shared cleanup below with `ok` still
    // false.
    do {
        if (context == nullptr || stream == nullptr || packet == nullptr || frame == nullptr) {
            break;
        }
        context->sample_rate = rate;
        av_channel_layout_default(&context->ch_layout, channels);
        // Planar float where the encoder takes it, else the first of its formats that is written below.
        context->sample_fmt = AV_SAMPLE_FMT_NONE;
        // Planar float wins wherever it stands in the list; of the other three the first one
        // listed is kept. For S16, FLTP, S32 the choice goes S16, then FLTP, and S32 no longer
        // changes it.
        for (const AVSampleFormat* f = encoderSampleFormats(codec); f != nullptr && *f != AV_SAMPLE_FMT_NONE;
             ++f) {
            if (*f == AV_SAMPLE_FMT_FLTP ||
                (context->sample_fmt == AV_SAMPLE_FMT_NONE &&
                 (*f == AV_SAMPLE_FMT_S16P || *f == AV_SAMPLE_FMT_S16 || *f == AV_SAMPLE_FMT_S32))) {
                context->sample_fmt = *f;
            }
        }
        if (context->sample_fmt == AV_SAMPLE_FMT_NONE) {
            break;
        }
        context->bit_rate = 128000;
        // FFmpeg refuses to open encoders it marks as experimental unless this level is set.
        context->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
        // Some containers keep the codec's setup data in their own header. The encoder must know
        // this before avcodec_open2, as it produces that data while opening.
        if ((format->oformat->flags & AVFMT_GLOBALHEADER) != 0) {
            context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        }
        if (avcodec_open2(context, codec, nullptr) < 0 ||
            avcodec_parameters_from_context(stream->codecpar, context) < 0) {
            break;
        }
        // This is a request: avformat_write_header may put another time base in its place, so
        // drain rescales with the stream's value read afterwards.
        stream->time_base = AVRational{1, rate};
        if (avio_open(&format->pb, file.c_str(), AVIO_FLAG_WRITE) < 0) {
            break;
        }
        if (avformat_write_header(format, nullptr) < 0) {
            break;
        }
        // A frame size of 0 means the encoder takes blocks of any length, so 1024 is as good as
        // another.
        const int frameSize = context->frame_size > 0 ? context->frame_size : 1024;
        // Takes out the packets that are ready. The loop ends when the encoder wants more input
        // or, after the flush, has no more to give.
        auto drain = [&] {
            while (avcodec_receive_packet(context, packet) == 0) {
                av_packet_rescale_ts(packet, context->time_base, stream->time_base);
                packet->stream_index = stream->index;
                av_interleaved_write_frame(format, packet);
            }
        };
        bool failed = false;
        for (std::size_t at = 0; at < samples.size() && !failed; at += static_cast<std::size_t>(frameSize)) {
            // The last block may be short: 44100 samples in frames of 1152 make 38 full blocks and
            // one of 324.
            const int n = static_cast<int>(std::min<std::size_t>(frameSize, samples.size() - at));
            // av_frame_get_buffer sizes its buffer from the count, format and layout, so they come
            // first. They are set anew for each block because av_frame_unref clears them.
            frame->nb_samples = n;
            frame->format = context->sample_fmt;
            av_channel_layout_copy(&frame->ch_layout, &context->ch_layout);
            frame->sample_rate = rate;
            frame->pts = static_cast<std::int64_t>(at);
            if (av_frame_get_buffer(frame, 0) < 0) {
                failed = true;
                break;
            }
            for (int i = 0; i < n; ++i) {
                const float v = samples[at + static_cast<std::size_t>(i)];
                switch (context->sample_fmt) {
                case AV_SAMPLE_FMT_FLTP:
                    // Planar formats have one buffer per channel, each indexed by the frame alone.
                    for (int c = 0; c < channels; ++c) {
                        reinterpret_cast<float*>(frame->data[c])[i] = v;
                    }
                    break;
                case AV_SAMPLE_FMT_S16P:
                    for (int c = 0; c < channels; ++c) {
                        reinterpret_cast<std::int16_t*>(frame->data[c])[i] =
                            static_cast<std::int16_t>(v * 32767);
                    }
                    break;
                case AV_SAMPLE_FMT_S16:
                    // Packed formats hold the channels side by side in data[0]: in stereo, frame 3
                    // of channel 1 is at 2 * 3 + 1 = 7.
                    for (int c = 0; c < channels; ++c) {
                        reinterpret_cast<std::int16_t*>(frame->data[0])[channels * i + c] =
                            static_cast<std::int16_t>(v * 32767);
                    }
                    break;
                case AV_SAMPLE_FMT_S32:
                    for (int c = 0; c < channels; ++c) {
                        // The factor stays below 2^31 - 1 = 2147483647, which as a float rounds up
                        // to 2^31, so a sample of 1.0 would no longer fit.
                        reinterpret_cast<std::int32_t*>(frame->data[0])[channels * i + c] =
                            static_cast<std::int32_t>(v * 2.1e9f);
                    }
                    break;
                default:
                    // The `break` below leaves only the switch; `failed` is what stops the frame
                    // from being sent.
                    failed = true;
                    break;
                }
            }
            if (failed || avcodec_send_frame(context, frame) < 0) {
                failed = true;
            }
            av_frame_unref(frame);
            drain();
        }
        if (failed) {
            break;
        }
        // A null frame tells the encoder that the input has ended. It then releases the packets it
        // held back, which must be written before the trailer.
        avcodec_send_frame(context, nullptr);
        drain();
        ok = av_write_trailer(format) == 0;
    } while (false);
    // avformat_free_context doesn't close the output file, so that happens first, while `format`
    // still exists.
    if (format != nullptr && format->pb != nullptr) {
        avio_closep(&format->pb);
    }
    // These calls accept null, so they fit whichever step failed. The stream belongs to `format`
    // and goes with it.
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
    avformat_free_context(format);
    return ok;
}

// A sine of `hz` at amplitude 0.4, `seconds` long at `rate`.
inline std::vector<float> sineSamples(double hz, double seconds, int rate) {
    std::vector<float> out(static_cast<std::size_t>(seconds * rate));
    for (std::size_t i = 0; i < out.size(); ++i) {
        // A sine of amplitude 0.4 has an RMS of 0.4 / sqrt(2), about 0.28; keep that in mind when
        // choosing level thresholds in tests.
        out[i] = 0.4f * static_cast<float>(
                            std::sin(2 * 3.14159265358979323846 * hz * static_cast<double>(i) / rate));
    }
    return out;
}

// Two MP3 files joined byte for byte, as a user's tool might leave them: `seconds` of stereo at
// `firstRate`, then `seconds` of mono at `secondRate`, both a sine of `hz`. The stream changes its
// channel layout (and its rate when the two differ) midway. False when this FFmpeg can't write MP3.
inline bool writeJoinedMp3(const std::filesystem::path& file, int firstRate, int secondRate, double seconds,
                           double hz = 440) {
    // The part names end in .mp3 because the container is chosen by extension: joined.mp3 gets
    // joined.mp3.first.mp3 beside it.
    const std::filesystem::path first = file.string() + ".first.mp3";
    const std::filesystem::path second = file.string() + ".second.mp3";
    const bool made =
        encodeAudioFile(first, "libmp3lame", sineSamples(hz, seconds, firstRate), firstRate, 2) &&
        encodeAudioFile(second, "libmp3lame", sineSamples(hz, seconds, secondRate), secondRate, 1);
    bool ok = false;
    if (made) {
        std::ifstream a(first, std::ios::binary);
        std::ifstream b(second, std::ios::binary);
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        // Inserting an empty or unopened part sets the stream's fail bit, so `ok` also covers a
        // part that could not be read.
        out << a.rdbuf() << b.rdbuf();
        ok = static_cast<bool>(out);
    }
    std::error_code ignored;
    // The parts are removed after a failed encode too; one that was never created is no error
    // here.
    std::filesystem::remove(first, ignored);
    std::filesystem::remove(second, ignored);
    return ok;
}
