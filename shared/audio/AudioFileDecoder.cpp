#include "shared/audio/AudioFileDecoder.h"

#include "platform/Files.h"

#include <algorithm>
#include <cerrno>
#include <deque>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

namespace {

// The demuxers of the audio types the product reads: WAV, AIFF, CAF, MP3, M4A/AAC, FLAC, Ogg.
constexpr const char* kAudioFormats = "wav,w64,aiff,caf,mp3,mov,mp4,m4a,aac,flac,ogg";
// What a frame may carry before it counts as damaged: FFmpeg's own limits on channels, a rate far above
// any recording, and the samples one conversion may hand out.
constexpr int kMaxChannels = 64;
constexpr int kMaxRate = 1536000;
constexpr std::int64_t kMaxFrameSamples = std::int64_t{1} << 24;
constexpr int kIoBufferBytes = 64 * 1024;

// FFmpeg reads the file through the descriptor that the safe open checked, never by its name.
int readFromFile(void* opaque, std::uint8_t* buffer, int size) {
    const int fd = static_cast<platform::OpenedFile*>(opaque)->fd.get();
    for (;;) {
        const ssize_t n = ::read(fd, buffer, static_cast<std::size_t>(size));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return AVERROR(errno);
        }
        return n == 0 ? AVERROR_EOF : static_cast<int>(n);
    }
}

std::int64_t seekInFile(void* opaque, std::int64_t offset, int whence) {
    const auto* file = static_cast<platform::OpenedFile*>(opaque);
    if ((whence & AVSEEK_SIZE) != 0) {
        return static_cast<std::int64_t>(file->size);
    }
    const off_t at = ::lseek(file->fd.get(), static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : static_cast<std::int64_t>(at);
}

} // namespace

struct AudioFileDecoder::State {
    AVFormatContext* format = nullptr;
    AVIOContext* io = nullptr;
    platform::OpenedFile file;
    AVCodecContext* codec = nullptr;
    SwrContext* resampler = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int stream = -1;
    // What every frame is converted to: planar float in the layout and at the rate of the stream's
    // start, whatever later frames carry.
    AVChannelLayout outLayout{};
    int channels = 0;
    int rate = 0;
    // The input the resampler is set up for; a frame that differs in any of them sets it up again.
    AVChannelLayout inLayout{};
    int inRate = 0;
    int inFormat = AV_SAMPLE_FMT_NONE;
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
        av_channel_layout_uninit(&inLayout);
        av_channel_layout_uninit(&outLayout);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
        if (io != nullptr) {
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
    }

    // Sets the resampler up for the format of `frame` when it differs from the one it has: a stream may
    // change its layout, rate or sample format at any frame (two files joined end to end). The old
    // resampler's buffered samples are queued first. False when the frame's format can't be converted.
    bool configureFor(const AVFrame& input) {
        AVChannelLayout layout{};
        if (input.ch_layout.nb_channels > 0 && av_channel_layout_check(&input.ch_layout) &&
            input.ch_layout.order != AV_CHANNEL_ORDER_UNSPEC) {
            if (av_channel_layout_copy(&layout, &input.ch_layout) < 0) {
                return false;
            }
        } else if (input.ch_layout.nb_channels > 0 && input.ch_layout.nb_channels <= kMaxChannels) {
            av_channel_layout_default(&layout, input.ch_layout.nb_channels);
        } else {
            return false;
        }
        // The decoder's rate once it has decoded the frame: some decoders (MP3) stamp a frame with the
        // rate of the one before it when the rate changes.
        const int inputRate = codec->sample_rate > 0 ? codec->sample_rate : input.sample_rate;
        if (rate == 0 && !setOutput(layout, inputRate)) {
            av_channel_layout_uninit(&layout);
            return false;
        }
        if (resampler != nullptr && inputRate == inRate && input.format == inFormat &&
            av_channel_layout_compare(&layout, &inLayout) == 0) {
            av_channel_layout_uninit(&layout);
            return true;
        }
        if (layout.nb_channels > kMaxChannels || inputRate <= 0 || inputRate > kMaxRate ||
            av_get_bytes_per_sample(static_cast<AVSampleFormat>(input.format)) <= 0) {
            av_channel_layout_uninit(&layout);
            return false;
        }
        if (resampler != nullptr && !drainResampler()) {
            av_channel_layout_uninit(&layout);
            return false;
        }
        swr_free(&resampler);
        av_channel_layout_uninit(&inLayout);
        inLayout = layout;
        inRate = inputRate;
        inFormat = input.format;
        if (swr_alloc_set_opts2(&resampler, &outLayout, AV_SAMPLE_FMT_FLTP, rate, &inLayout,
                                static_cast<AVSampleFormat>(inFormat), inRate, 0, nullptr) < 0) {
            return false;
        }
        // A mono part goes into every channel at its own level, as a mono file's samples do (the
        // resampler's own mix would lower it by 3 dB).
        if (inLayout.nb_channels == 1 && channels > 1) {
            const std::vector<double> everyChannel(static_cast<std::size_t>(channels), 1.0);
            if (swr_set_matrix(resampler, everyChannel.data(), 1) < 0) {
                swr_free(&resampler);
                return false;
            }
        }
        if (swr_init(resampler) < 0) {
            swr_free(&resampler);
            return false;
        }
        return true;
    }

    // Sets what every frame is converted to; false for a layout or rate out of bounds.
    bool setOutput(const AVChannelLayout& layout, int outputRate) {
        const int count = layout.nb_channels;
        if (count <= 0 || count > kMaxChannels || outputRate <= 0 || outputRate > kMaxRate) {
            return false;
        }
        av_channel_layout_uninit(&outLayout);
        if (layout.order == AV_CHANNEL_ORDER_UNSPEC || !av_channel_layout_check(&layout)) {
            av_channel_layout_default(&outLayout, count);
        } else if (av_channel_layout_copy(&outLayout, &layout) < 0) {
            return false;
        }
        channels = count;
        rate = outputRate;
        return true;
    }

    // Converts `count` input samples (none to take what the resampler still holds) and queues channels
    // 0 and 1 of what comes out, after the seek target.
    bool convert(const std::uint8_t** input, int count) {
        const std::int64_t room = swr_get_out_samples(resampler, count);
        if (room < 0 || room > kMaxFrameSamples) {
            return false;
        }
        if (room == 0) {
            return true;
        }
        const auto frames = static_cast<std::size_t>(room);
        std::vector<float> planes(frames * static_cast<std::size_t>(channels));
        std::vector<std::uint8_t*> out(static_cast<std::size_t>(channels));
        for (int c = 0; c < channels; ++c) {
            out[static_cast<std::size_t>(c)] =
                reinterpret_cast<std::uint8_t*>(planes.data() + static_cast<std::size_t>(c) * frames);
        }
        const int converted = swr_convert(resampler, out.data(), static_cast<int>(room), input, count);
        if (converted < 0) {
            return false;
        }
        queue(planes.data(), channels > 1 ? planes.data() + frames : planes.data(), converted);
        return true;
    }

    bool drainResampler() { return resampler == nullptr || convert(nullptr, 0); }

    // Forgets the resampler and what it holds (after a seek, or once drained); the next frame sets up
    // a new one.
    void resetResampler() {
        swr_free(&resampler);
        av_channel_layout_uninit(&inLayout);
        inRate = 0;
        inFormat = AV_SAMPLE_FMT_NONE;
    }

    void queue(const float* l, const float* r, int converted) {
        left.insert(left.end(), l, l + converted);
        right.insert(right.end(), r, r + converted);
    }

    // Converts the decoded frame to planar float and queues channels 0 and 1.
    bool takeFrame() {
        const int count = frame->nb_samples;
        if (count <= 0) {
            return true;
        }
        if (!configureFor(*frame)) {
            return false;
        }
        const std::size_t queued = left.size();
        if (!convert(const_cast<const std::uint8_t**>(frame->extended_data), count)) {
            return false;
        }
        if (!awaitingSeekTimestamp) {
            return true;
        }
        // Only this frame's samples are queued while a seek waits for its timestamp.
        const auto converted = static_cast<std::int64_t>(left.size() - queued);
        const std::int64_t ts = frame->best_effort_timestamp;
        if (ts == AV_NOPTS_VALUE) {
            return false;
        }
        AVStream* s = format->streams[stream];
        const std::int64_t start = s->start_time == AV_NOPTS_VALUE ? 0 : s->start_time;
        const std::int64_t at = av_rescale_q(ts - start, s->time_base, AVRational{1, rate});
        if (at > seekTarget) {
            return false; // landed after the target: the caller decodes from the start instead
        }
        const std::int64_t before = seekTarget - at;
        if (before >= converted) {
            left.resize(queued); // the whole frame lies before the target; the next one is checked too
            right.resize(queued);
            return true;
        }
        left.erase(left.begin() + static_cast<std::ptrdiff_t>(queued),
                   left.begin() + static_cast<std::ptrdiff_t>(queued + before));
        right.erase(right.begin() + static_cast<std::ptrdiff_t>(queued),
                    right.begin() + static_cast<std::ptrdiff_t>(queued + before));
        awaitingSeekTimestamp = false;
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
                // A rate conversion still holds the last few samples.
                failed = !drainResampler();
                resetResampler();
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
    // Opened the way the safe read opens: a regular file only, never a link, a pipe or a device, and
    // without blocking, so a pipe in a track's place can't hold the caller.
    std::optional<platform::OpenedFile> checked = platform::openFileSafely(file, platform::FileOwner::anyone);
    if (!checked) {
        return nullptr;
    }
    s->file = std::move(*checked);
    auto* buffer = static_cast<std::uint8_t*>(av_malloc(kIoBufferBytes));
    if (buffer == nullptr) {
        return nullptr;
    }
    s->io = avio_alloc_context(buffer, kIoBufferBytes, 0, &s->file, readFromFile, nullptr, seekInFile);
    if (s->io == nullptr) {
        av_free(buffer);
        return nullptr;
    }
    s->format = avformat_alloc_context();
    if (s->format == nullptr) {
        return nullptr;
    }
    s->format->pb = s->io;
    s->format->flags |= AVFMT_FLAG_CUSTOM_IO;
    // Recordings come from theme packs: only audio containers. Playlists and concatenation lists, which
    // name other files or URLs, are never opened, and no other file may be opened by name.
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "none", 0);
    av_dict_set(&options, "format_whitelist", kAudioFormats, 0);
    // The name only helps the probe by its extension.
    const int opened = avformat_open_input(&s->format, file.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (opened != 0) {
        return nullptr; // avformat_open_input freed the context
    }
    if (avformat_find_stream_info(s->format, nullptr) < 0) {
        return nullptr;
    }
    const AVCodec* decoder = nullptr;
    s->stream = av_find_best_stream(s->format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (s->stream < 0 || decoder == nullptr) {
        return nullptr;
    }
    s->codec = avcodec_alloc_context3(decoder);
    if (s->codec == nullptr ||
        avcodec_parameters_to_context(s->codec, s->format->streams[s->stream]->codecpar) < 0 ||
        avcodec_open2(s->codec, decoder, nullptr) < 0) {
        return nullptr;
    }
    s->packet = av_packet_alloc();
    s->frame = av_frame_alloc();
    if (s->packet == nullptr || s->frame == nullptr) {
        return nullptr;
    }
    // The output takes the layout and rate of the first frame (the container's figures may come from
    // a later part of a joined stream); every later frame is converted to them.
    s->decodeMore();
    if (s->rate == 0) {
        // No frame to go by: the codec's figures.
        if (!s->setOutput(s->codec->ch_layout, s->codec->sample_rate)) {
            return nullptr;
        }
    }
    AVStream* stream = s->format->streams[s->stream];
    Info info;
    info.sampleRate = s->rate;
    info.channels = s->channels;
    if (stream->duration > 0 && stream->time_base.den > 0) {
        info.announcedFrames = av_rescale_q(stream->duration, stream->time_base, AVRational{1, s->rate});
    } else if (s->format->duration > 0) {
        info.announcedFrames = av_rescale(s->format->duration, s->rate, AV_TIME_BASE);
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
    const std::int64_t ts = start + av_rescale_q(frame, AVRational{1, s.rate}, stream->time_base);
    if (av_seek_frame(s.format, s.stream, ts, AVSEEK_FLAG_BACKWARD) >= 0) {
        avcodec_flush_buffers(s.codec);
        s.resetResampler();
        s.left.clear(); // what open decoded ahead lies before the seek
        s.right.clear();
        s.drained = false;
        s.failed = false;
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
        s.resetResampler();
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
