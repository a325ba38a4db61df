// SPDX-License-Identifier: LGPL-2.1-or-later
// The baseline: what a host would do with FFmpeg directly to get the same samples. It opens the
// source, discards every other stream, decodes the selected one, takes the text field of each
// event line with its markup stripped, or composites a picture event's rectangles into one
// YUVA 4:2:0 picture with a single (cached) scaler.
#include "ffmpeg_owners.h"
#include "sides.h"

#include <uchardet.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mathematics.h>
#include <libswscale/swscale.h>
}

namespace bench {
namespace baseline {
namespace {

// An open source with the decoder of one subtitle stream.
struct Source {
    std::unique_ptr<AVFormatContext, CloseInput> fmt;
    std::unique_ptr<AVCodecContext, FreeCodec> dec;
    std::unique_ptr<AVPacket, FreePacket> pkt{av_packet_alloc()};
    AVStream* st = nullptr;
    int index = -1;
    int32_t duration = 0; // the last sample's, in ticks: a packet without one keeps it

    Source(const std::string& path, int sub_index, const char* charset = nullptr) : index(sub_index) {
        AVFormatContext* raw = nullptr;
        if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0) {
            throw std::runtime_error("cannot open " + path);
        }
        fmt.reset(raw);
        if (avformat_find_stream_info(raw, nullptr) < 0) throw std::runtime_error("no stream info: " + path);
        if (sub_index < 0 || static_cast<unsigned>(sub_index) >= raw->nb_streams) {
            throw std::runtime_error("no stream " + std::to_string(sub_index) + " in " + path);
        }
        for (unsigned i = 0; i < raw->nb_streams; ++i) {
            if (static_cast<int>(i) != sub_index) raw->streams[i]->discard = AVDISCARD_ALL;
        }
        st = raw->streams[sub_index];
        const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
        if (!codec) throw std::runtime_error("no decoder for " + path);
        dec.reset(avcodec_alloc_context3(codec));
        if (!dec || avcodec_parameters_to_context(dec.get(), st->codecpar) < 0) {
            throw std::runtime_error("cannot set up the decoder");
        }
        AVDictionary* options = nullptr;
        if (charset) av_dict_set(&options, "sub_charenc", charset, 0);
        const int ret = avcodec_open2(dec.get(), codec, &options);
        av_dict_free(&options);
        if (ret < 0) throw std::runtime_error("cannot open the decoder");
        if (!pkt) throw std::runtime_error("no packet");
    }

    // The next packet of the stream, or false at the end; true as well while an event decoded
    // ahead waits for its turn.
    bool read() { return held || read_packet(); }

    int64_t ticks(int64_t ts) const { return av_rescale_q(ts, st->time_base, kTickBase); }

    // Decodes the packet in hand (or takes the event decoded ahead); true with an event in sub
    // that has rectangles. Hosts show a cue of a second or less for two, a text cue never into
    // the next event.
    bool decode(AVSubtitle& sub, int64_t& start, int32_t& shown, bool text = true) {
        if (held) {
            held = false;
            sub = held_sub;
            start = held_start;
            duration = held_duration;
        } else if (!decode_packet(sub, start)) {
            return false;
        }
        shown = duration <= kTicksPerSecond ? 2 * kTicksPerSecond : duration;
        if (text && duration <= kTicksPerSecond && decode_ahead() && held_start > start &&
            held_start - start < shown) {
            shown = static_cast<int32_t>(std::max<int64_t>(held_start - start, duration));
        }
        return true;
    }

    // Drops the event decoded ahead (after a seek).
    void drop_held() {
        if (held) avsubtitle_free(&held_sub);
        held = false;
    }

    ~Source() { drop_held(); }

private:
    bool held = false; // an event decoded ahead of its turn: held_sub, held_start, held_duration
    AVSubtitle held_sub{};
    int64_t held_start = 0;
    int32_t held_duration = 0;

    bool read_packet() {
        while (av_read_frame(fmt.get(), pkt.get()) >= 0) {
            if (pkt->stream_index == index) return true;
            av_packet_unref(pkt.get());
        }
        return false;
    }

    bool decode_packet(AVSubtitle& sub, int64_t& start) {
        int got = 0;
        start = ticks(pkt->pts);
        if (pkt->duration > 0) duration = static_cast<int32_t>(ticks(pkt->duration));
        const int ret = avcodec_decode_subtitle2(dec.get(), &sub, &got, pkt.get());
        av_packet_unref(pkt.get());
        if (ret < 0 || !got) return false;
        if (!sub.rects) {
            avsubtitle_free(&sub);
            return false;
        }
        return true;
    }

    // The next event, kept in held for its turn; false at the end of the stream.
    bool decode_ahead() {
        const int32_t current = duration;
        while (!held && read_packet()) held = decode_packet(held_sub, held_start);
        held_duration = duration;
        duration = current;
        return held;
    }
};

// Markup of SubRip-style text: tags go, <br/> is a line feed, four entities are decoded.
void append_stripped(std::string& out, const char* in) {
    static constexpr struct { const char* name; size_t length; char decoded; } kEntities[] = {
        {"&lt;", 4, '<'}, {"&gt;", 4, '>'}, {"&amp;", 5, '&'}, {"&quot;", 6, '"'}};
    while (*in) {
        if (*in == '&') {
            bool matched = false;
            for (const auto& e : kEntities) {
                if (strncasecmp(in, e.name, e.length) == 0) {
                    out.push_back(e.decoded);
                    in += e.length;
                    matched = true;
                    break;
                }
            }
            if (!matched) out.push_back(*in++);
        } else if (*in == '<') {
            if (strncasecmp(in, "<br/>", 5) == 0) out.push_back('\n');
            while (*in && *in != '>') ++in;
            if (!*in) break;
            ++in;
        } else {
            out.push_back(*in++);
        }
    }
}

} // namespace

// The event's lines: the field after the eight commas FFmpeg puts before the text, stripped,
// each followed by a backslash and an 'n'.
void event_text(const AVSubtitle& sub, std::string& out) {
    out.clear();
    for (unsigned i = 0; i < sub.num_rects; ++i) {
        const AVSubtitleRect* r = sub.rects[i];
        const char* line = r->type == SUBTITLE_ASS ? r->ass : r->text;
        if (!line) continue;
        if (r->type == SUBTITLE_ASS) {
            for (int commas = 0; commas < 8 && line; ++commas) {
                line = std::strchr(line, ',');
                if (line) ++line;
            }
            if (!line) continue;
        }
        if (!*line) continue;
        append_stripped(out, line);
        out += "\\n";
    }
    if (out.empty()) out = "...";
}

namespace {

// One picture over the bounding box of an event's rectangles, reused from event to event.
class Compositor {
public:
    ~Compositor() { sws_freeContext(scaler_); }

    // False when the box is empty.
    bool compose(const AVSubtitle& sub) {
        int64_t left = 65536, top = 65536, right = 0, bottom = 0;
        for (unsigned i = 0; i < sub.num_rects; ++i) {
            const AVSubtitleRect* r = sub.rects[i];
            left = std::min<int64_t>(left, r->x);
            top = std::min<int64_t>(top, r->y);
            right = std::max<int64_t>(right, int64_t{r->x} + r->w);
            bottom = std::max<int64_t>(bottom, int64_t{r->y} + r->h);
        }
        if (right - left < 0 || bottom - top < 0) return false;
        w_ = static_cast<int>(right - left);
        h_ = static_cast<int>(bottom - top);
        const int cw = (w_ + 1) / 2, ch = (h_ + 1) / 2;
        const size_t luma = static_cast<size_t>(w_) * h_, chroma = static_cast<size_t>(cw) * ch;
        if (buf_.size() < 2 * (luma + chroma)) buf_.resize(2 * (luma + chroma));
        planes_[0] = buf_.data();
        planes_[1] = planes_[0] + luma;
        planes_[2] = planes_[1] + chroma;
        planes_[3] = planes_[2] + chroma;
        std::memset(planes_[0], 16, luma);
        std::memset(planes_[1], 128, 2 * chroma);
        std::memset(planes_[3], 0, luma);
        for (unsigned i = 0; i < sub.num_rects; ++i) {
            const AVSubtitleRect* r = sub.rects[i];
            scaler_ = sws_getCachedContext(scaler_, r->w, r->h, AV_PIX_FMT_PAL8, r->w, r->h,
                                           AV_PIX_FMT_YUVA420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
            if (!scaler_) continue;
            const int64_t dx = r->x - left, dy = r->y - top;
            uint8_t* dst[4] = {planes_[0] + dy * w_ + dx, planes_[1] + dy / 2 * cw + dx / 2,
                               planes_[2] + dy / 2 * cw + dx / 2, planes_[3] + dy * w_ + dx};
            const int stride[4] = {w_, cw, cw, w_};
            sws_scale(scaler_, r->data, r->linesize, 0, r->h, dst, stride);
        }
        return true;
    }

    PictureView view() const {
        const int cw = (w_ + 1) / 2;
        return {w_, h_, {planes_[0], planes_[1], planes_[2], planes_[3]}, {w_, cw, cw, w_}};
    }

private:
    SwsContext* scaler_ = nullptr;
    std::vector<uint8_t> buf_;
    uint8_t* planes_[4] = {};
    int w_ = 0, h_ = 0;
};

void add_text(Digest& digest, int64_t start, int32_t shown, const std::string& text) {
    digest.add(start);
    digest.add(shown);
    digest.add(text.data(), text.size());
}

// Every event of the stream; the first is decoded before the clock starts, as the plug-in's
// start primes it.
Outcome samples(const std::string& path, int sub_index, bool pictures, bool deep) {
    Outcome out;
    Source src(path, sub_index);
    Digest digest;
    std::string text;
    Compositor compositor;
    AVSubtitle sub;
    int64_t start = 0;
    int32_t shown = 0;
    bool first = true;
    double t0 = now_seconds();
    while (src.read()) {
        if (!src.decode(sub, start, shown, !pictures)) continue;
        bool delivered = true;
        if (!pictures) {
            event_text(sub, text);
            add_text(digest, start, shown, text);
        } else if (sub.num_rects > 0 && compositor.compose(sub)) {
            digest.add(start);
            digest.add(shown);
            add_picture(digest, compositor.view(), deep);
        } else {
            delivered = false; // an event that clears the screen
        }
        avsubtitle_free(&sub);
        if (!delivered) continue;
        if (first) {
            first = false;
            t0 = now_seconds();
        } else {
            ++out.items;
        }
    }
    out.seconds = now_seconds() - t0;
    out.digest = digest.value();
    return out;
}

std::string detect_charset(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) throw std::runtime_error("cannot read " + path);
    std::vector<char> bytes(static_cast<size_t>(std::max<int64_t>(file_size(path), 0)));
    const size_t got = std::fread(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    uchardet_t detector = uchardet_new();
    uchardet_handle_data(detector, bytes.data(), got);
    uchardet_data_end(detector);
    std::string name = uchardet_get_charset(detector);
    uchardet_delete(detector);
    return name.empty() ? "UTF-8" : name;
}

} // namespace

Outcome text_samples(const std::string& path, int sub_index) { return samples(path, sub_index, false, false); }

Outcome picture_samples(const std::string& path, int sub_index, bool deep) {
    return samples(path, sub_index, true, deep);
}

Outcome seeks(const std::string& path, int sub_index, const std::vector<int64_t>& targets) {
    Outcome out;
    Source src(path, sub_index);
    Digest digest;
    std::string text;
    AVSubtitle sub;
    const AVRational tb = src.st->time_base;
    const double t0 = now_seconds();
    for (int64_t target : targets) {
        const int64_t target_ts = av_rescale(target, tb.den, int64_t{tb.num} * kTicksPerSecond);
        av_seek_frame(src.fmt.get(), sub_index, av_rescale(target / 10, tb.den, int64_t{tb.num} * 1000000),
                      AVSEEK_FLAG_BACKWARD);
        src.drop_held();
        int64_t landed = -1, start = 0;
        int32_t shown = 0;
        bool reached = false;
        // The cue showing at the target comes first: packets that ended before it are passed
        // over (a cue of a second or less shows for up to two), then decoded cues that ended by it.
        const int64_t short_ts = av_rescale(1, tb.den, tb.num);
        while (src.read()) {
            if (!reached && src.pkt->dts < target_ts) {
                const int64_t shown_ts = src.pkt->duration > short_ts ? src.pkt->duration : 2 * short_ts;
                if (src.pkt->duration > 0 && src.pkt->pts + shown_ts < target_ts) {
                    av_packet_unref(src.pkt.get());
                    continue;
                }
            }
            reached = true;
            if (!src.decode(sub, start, shown)) continue;
            if (start + shown <= target) {
                avsubtitle_free(&sub);
                continue;
            }
            event_text(sub, text);
            avsubtitle_free(&sub);
            landed = start;
            break;
        }
        digest.add(landed);
        if (landed >= 0) add_text(digest, start, shown, text);
        ++out.items;
    }
    out.seconds = now_seconds() - t0;
    out.digest = digest.value();
    return out;
}

Outcome starts(const std::string& path, int sub_index, int repeats, bool detect) {
    Outcome out;
    Digest digest;
    std::string text;
    const double t0 = now_seconds();
    for (int i = 0; i < repeats; ++i) {
        const std::string charset = detect ? detect_charset(path) : std::string();
        Source src(path, sub_index, detect ? charset.c_str() : nullptr);
        AVSubtitle sub;
        int64_t start = 0;
        int32_t shown = 0;
        while (src.read()) {
            if (!src.decode(sub, start, shown)) continue;
            event_text(sub, text);
            avsubtitle_free(&sub);
            add_text(digest, start, shown, text);
            break;
        }
        ++out.items;
    }
    out.seconds = now_seconds() - t0;
    out.digest = digest.value();
    return out;
}

Outcome packets(const std::string& path, int stream_index) {
    Outcome out;
    Digest digest;
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0) throw std::runtime_error("cannot open " + path);
    std::unique_ptr<AVFormatContext, CloseInput> fmt(raw);
    if (avformat_find_stream_info(raw, nullptr) < 0) throw std::runtime_error("no stream info: " + path);
    for (unsigned i = 0; i < raw->nb_streams; ++i) {
        if (static_cast<int>(i) != stream_index) raw->streams[i]->discard = AVDISCARD_ALL;
    }
    std::unique_ptr<AVPacket, FreePacket> pkt(av_packet_alloc());
    // As on the plug-in's side, opening is not measured.
    const double t0 = now_seconds();
    while (av_read_frame(raw, pkt.get()) >= 0) {
        if (pkt->stream_index == stream_index) {
            digest.add(pkt->pts);
            ++out.items;
        }
        av_packet_unref(pkt.get());
    }
    out.seconds = now_seconds() - t0;
    out.digest = digest.value();
    return out;
}

int first_subtitle_stream(const std::string& path) {
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0) return -1;
    std::unique_ptr<AVFormatContext, CloseInput> fmt(raw);
    for (unsigned i = 0; i < raw->nb_streams; ++i) {
        if (raw->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_SUBTITLE) return static_cast<int>(i);
    }
    return -1;
}

} // namespace baseline
} // namespace bench
