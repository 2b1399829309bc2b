#include "shared/audio/AudioFileDecoder.h"

#include <algorithm>
#include <deque>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace {

// The demuxers of the audio types the product reads: WAV, AIFF, CAF, MP3, M4A/AAC, FLAC, Ogg.
constexpr const char* kAudioFormats = "wav,w64,aiff,caf,mp3,mov,mp4,m4a,aac,flac,ogg";

} // namespace

struct AudioFileDecoder::State {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    SwrContext* resampler = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int stream = -1;
    int channels = 0;
    bool drained = false;
    bool failed = false;
    // After a container seek: the frame to start at, and whether the next decoded frame's timestamp still
    // has to tell how many samples lie before it.
    std::int64_t seekTarget = 0;
    bool awaitingSeekTimestamp = false;
    // Converted samples not handed out yet.
    std::deque<float> left;
    std::deque<float> right;

    ~State() {
        av_frame_free(&frame);
        av_packet_free(&packet);
        swr_free(&resampler);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }

    // Converts the decoded frame to planar float and queues channels 0 and 1.
    bool takeFrame() {
        const int count = frame->nb_samples;
        if (count <= 0) {
            return true;
        }
        std::vector<float> planes(static_cast<std::size_t>(count) * static_cast<std::size_t>(channels));
        std::vector<std::uint8_t*> out(static_cast<std::size_t>(channels));
        for (int c = 0; c < channels; ++c) {
            out[static_cast<std::size_t>(c)] =
                reinterpret_cast<std::uint8_t*>(planes.data() + static_cast<std::size_t>(c) * count);
        }
        const int converted = swr_convert(resampler, out.data(), count,
                                          const_cast<const std::uint8_t**>(frame->extended_data), count);
        if (converted < 0) {
            return false;
        }
        const float* l = planes.data();
        const float* r = channels > 1 ? planes.data() + count : l;
        int skip = 0;
        if (awaitingSeekTimestamp) {
            const std::int64_t ts = frame->best_effort_timestamp;
            if (ts == AV_NOPTS_VALUE) {
                return false;
            }
            AVStream* s = format->streams[stream];
            const std::int64_t start = s->start_time == AV_NOPTS_VALUE ? 0 : s->start_time;
            const std::int64_t at = av_rescale_q(ts - start, s->time_base, AVRational{1, codec->sample_rate});
            if (at > seekTarget) {
                return false; // landed after the target: the caller decodes from the start instead
            }
            const std::int64_t before = seekTarget - at;
            if (before >= converted) {
                return true; // the whole frame lies before the target; the next one is checked too
            }
            skip = static_cast<int>(before);
            awaitingSeekTimestamp = false;
        }
        left.insert(left.end(), l + skip, l + converted);
        right.insert(right.end(), r + skip, r + converted);
        return true;
    }

    // Decodes until at least one frame is queued or the file ends.
    void decodeMore() {
        while (left.empty() && !drained && !failed) {
            const int received = avcodec_receive_frame(codec, frame);
            if (received == 0) {
                failed = !takeFrame();
                av_frame_unref(frame);
                continue;
            }
            if (received == AVERROR_EOF) {
                drained = true;
                return;
            }
            if (received != AVERROR(EAGAIN)) {
                failed = true;
                return;
            }
            const int got = av_read_frame(format, packet);
            if (got < 0) {
                avcodec_send_packet(codec, nullptr); // flush
                continue;
            }
            if (packet->stream_index == stream) {
                const int sent = avcodec_send_packet(codec, packet);
                if (sent < 0 && sent != AVERROR(EAGAIN) && sent != AVERROR_INVALIDDATA) {
                    failed = true;
                }
            }
            av_packet_unref(packet);
        }
    }
};

AudioFileDecoder::AudioFileDecoder(std::unique_ptr<State> state) : state_(std::move(state)) {}
AudioFileDecoder::~AudioFileDecoder() = default;

std::unique_ptr<AudioFileDecoder> AudioFileDecoder::open(const std::filesystem::path& file) {
    av_log_set_level(AV_LOG_ERROR);
    auto s = std::make_unique<State>();
    // Recordings come from theme packs: only local files, and only audio containers. Playlists and
    // concatenation lists, which name other files or URLs, are never opened.
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    av_dict_set(&options, "format_whitelist", kAudioFormats, 0);
    const int opened = avformat_open_input(&s->format, file.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (opened != 0) {
        return nullptr;
    }
    if (avformat_find_stream_info(s->format, nullptr) < 0) {
        return nullptr;
    }
    const AVCodec* decoder = nullptr;
    s->stream = av_find_best_stream(s->format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (s->stream < 0 || decoder == nullptr) {
        return nullptr;
    }
    AVStream* stream = s->format->streams[s->stream];
    s->codec = avcodec_alloc_context3(decoder);
    if (s->codec == nullptr || avcodec_parameters_to_context(s->codec, stream->codecpar) < 0 ||
        avcodec_open2(s->codec, decoder, nullptr) < 0) {
        return nullptr;
    }
    s->channels = s->codec->ch_layout.nb_channels;
    if (s->channels <= 0 || s->codec->sample_rate <= 0) {
        return nullptr;
    }
    AVChannelLayout layout{};
    av_channel_layout_copy(&layout, &s->codec->ch_layout);
    const int made = swr_alloc_set_opts2(&s->resampler, &layout, AV_SAMPLE_FMT_FLTP, s->codec->sample_rate,
                                         &layout, s->codec->sample_fmt, s->codec->sample_rate, 0, nullptr);
    av_channel_layout_uninit(&layout);
    if (made < 0 || swr_init(s->resampler) < 0) {
        return nullptr;
    }
    s->packet = av_packet_alloc();
    s->frame = av_frame_alloc();
    if (s->packet == nullptr || s->frame == nullptr) {
        return nullptr;
    }
    Info info;
    info.sampleRate = s->codec->sample_rate;
    info.channels = s->channels;
    if (stream->duration > 0 && stream->time_base.den > 0) {
        info.announcedFrames =
            av_rescale_q(stream->duration, stream->time_base, AVRational{1, s->codec->sample_rate});
    } else if (s->format->duration > 0) {
        info.announcedFrames = av_rescale(s->format->duration, s->codec->sample_rate, AV_TIME_BASE);
    }
    auto decoderObject = std::unique_ptr<AudioFileDecoder>(new AudioFileDecoder(std::move(s)));
    decoderObject->info_ = info;
    return decoderObject;
}

bool AudioFileDecoder::skipToFrame(std::int64_t frame) {
    State& s = *state_;
    if (frame <= 0) {
        return true;
    }
    AVStream* stream = s.format->streams[s.stream];
    const std::int64_t start = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
    const std::int64_t ts =
        start + av_rescale_q(frame, AVRational{1, s.codec->sample_rate}, stream->time_base);
    if (av_seek_frame(s.format, s.stream, ts, AVSEEK_FLAG_BACKWARD) >= 0) {
        avcodec_flush_buffers(s.codec);
        s.seekTarget = frame;
        s.awaitingSeekTimestamp = true;
        s.decodeMore();
        if (!s.failed && (!s.left.empty() || s.drained)) {
            return !s.left.empty();
        }
        // No usable timestamp after the seek: start over and count from the beginning.
        s.failed = false;
        s.drained = false;
        s.awaitingSeekTimestamp = false;
        s.left.clear();
        s.right.clear();
        if (av_seek_frame(s.format, s.stream, start, AVSEEK_FLAG_BACKWARD) < 0) {
            return false;
        }
        avcodec_flush_buffers(s.codec);
    }
    std::vector<float> scratchL;
    std::vector<float> scratchR;
    std::int64_t left = frame;
    while (left > 0) {
        scratchL.clear();
        scratchR.clear();
        const std::int64_t got = read(std::min<std::int64_t>(left, 65536), scratchL, scratchR);
        if (got <= 0) {
            return false;
        }
        left -= got;
    }
    return true;
}

std::int64_t AudioFileDecoder::read(std::int64_t maxFrames, std::vector<float>& left,
                                    std::vector<float>& right) {
    std::int64_t done = 0;
    while (done < maxFrames) {
        state_->decodeMore();
        if (state_->left.empty()) {
            break;
        }
        const auto n = static_cast<std::int64_t>(
            std::min<std::size_t>(state_->left.size(), static_cast<std::size_t>(maxFrames - done)));
        left.insert(left.end(), state_->left.begin(), state_->left.begin() + n);
        right.insert(right.end(), state_->right.begin(), state_->right.begin() + n);
        state_->left.erase(state_->left.begin(), state_->left.begin() + n);
        state_->right.erase(state_->right.begin(), state_->right.begin() + n);
        done += n;
    }
    return done;
}
