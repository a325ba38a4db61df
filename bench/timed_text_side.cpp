// SPDX-License-Identifier: LGPL-2.1-or-later
// The baselines of the MP4 text-track workloads: what a host does with FFmpeg and libxml2 alone
// to show an 'stpp' or 'wvtt' track, which FFmpeg 5.1 demuxes as data and does not decode. Only
// what the fixture tracks need: a 'wvtt' sample's payload boxes, an 'stpp' document's paragraphs
// with offset times; no styles, regions or overlapping cues.
#include "ffmpeg_owners.h"
#include "sides.h"

#include <libxml/parser.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mathematics.h>
}

namespace bench {
namespace baseline {
namespace {

// One cue in the stream's time base.
struct Cue {
    int64_t begin = 0, end = 0;
    std::string text;
};

// The track's packets in, shown samples out: cue texts through FFmpeg's decoder, a held cue
// that the next sample may go on with, and the short-cue rule that needs the next cue's start.
class TrackReader {
public:
    TrackReader(const std::string& path, int index, AVCodecID cue_codec) : index_(index) {
        AVFormatContext* raw = nullptr;
        if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0) throw std::runtime_error("cannot open " + path);
        fmt_.reset(raw);
        if (avformat_find_stream_info(raw, nullptr) < 0) throw std::runtime_error("no stream info: " + path);
        for (unsigned i = 0; i < raw->nb_streams; ++i) {
            if (static_cast<int>(i) != index) raw->streams[i]->discard = AVDISCARD_ALL;
        }
        st_ = raw->streams[index];
        const AVCodec* codec = avcodec_find_decoder(cue_codec);
        dec_.reset(codec ? avcodec_alloc_context3(codec) : nullptr);
        if (!dec_) throw std::runtime_error("no decoder");
        dec_->pkt_timebase = st_->time_base;
        if (avcodec_open2(dec_.get(), codec, nullptr) < 0) throw std::runtime_error("cannot open the decoder");
        if (!pkt_ || !carrier_) throw std::runtime_error("no packet");
    }

    AVRational time_base() const { return st_->time_base; }

    // Reads every sample; cues_of(bytes, size, begin, end, cues) appends a sample's cues.
    template <class CuesOf>
    Outcome run(CuesOf cues_of) {
        Outcome out;
        const double t0 = now_seconds();
        bool held = false;
        int64_t held_time = 0;
        std::vector<Cue> cues;
        auto finish = [&](int64_t end) {
            cues.clear();
            cues_of(held_bytes_.data(), held_bytes_.size(), held_time, end, cues);
            for (Cue& cue : cues) take(cue);
        };
        while (av_read_frame(fmt_.get(), pkt_.get()) >= 0) {
            if (pkt_->stream_index == index_) {
                if (held) finish(pkt_->pts);
                held = true;
                held_time = pkt_->pts;
                held_bytes_.assign(reinterpret_cast<const char*>(pkt_->data), static_cast<size_t>(pkt_->size));
            }
            av_packet_unref(pkt_.get());
        }
        if (held) finish(st_->start_time + st_->duration);
        if (has_cue_) show(cue_, false, 0);
        out.seconds = now_seconds() - t0;
        out.digest = digest_.value();
        out.items = shown_ > 0 ? shown_ - 1 : 0; // the plug-in's side counts what follows its first
        return out;
    }

private:
    void take(Cue& cue) {
        if (has_cue_ && cue_.end == cue.begin && cue_.text == cue.text) {
            cue_.end = cue.end;
            return;
        }
        if (has_cue_) show(cue_, true, cue.begin);
        std::swap(cue_, cue);
        has_cue_ = true;
    }

    void show(const Cue& cue, bool has_next, int64_t next_begin) {
        text_.assign(cue.text).append(AV_INPUT_BUFFER_PADDING_SIZE, '\0');
        carrier_->data = reinterpret_cast<uint8_t*>(&text_[0]);
        carrier_->size = static_cast<int>(cue.text.size());
        carrier_->pts = cue.begin;
        carrier_->duration = cue.end - cue.begin;
        AVSubtitle sub{};
        int got = 0;
        const int ret = avcodec_decode_subtitle2(dec_.get(), &sub, &got, carrier_.get());
        carrier_->data = nullptr;
        carrier_->size = 0;
        if (ret < 0 || !got) return;
        event_text(sub, line_);
        avsubtitle_free(&sub);
        const int64_t start = av_rescale_q(cue.begin, st_->time_base, kTickBase);
        int64_t shown = av_rescale_q(cue.end - cue.begin, st_->time_base, kTickBase);
        if (shown <= kTicksPerSecond) {
            int64_t lengthened = 2 * kTicksPerSecond;
            const int64_t next = av_rescale_q(next_begin, st_->time_base, kTickBase);
            if (has_next && next - start < lengthened) lengthened = next - start;
            shown = std::max(shown, lengthened);
        }
        digest_.add(start);
        digest_.add(shown);
        digest_.add(line_.data(), line_.size());
        ++shown_;
    }

    std::unique_ptr<AVFormatContext, CloseInput> fmt_;
    std::unique_ptr<AVCodecContext, FreeCodec> dec_;
    std::unique_ptr<AVPacket, FreePacket> pkt_{av_packet_alloc()}, carrier_{av_packet_alloc()};
    AVStream* st_ = nullptr;
    int index_;
    std::string held_bytes_, text_, line_;
    bool has_cue_ = false;
    Cue cue_;
    Digest digest_;
    int64_t shown_ = 0;
};

uint32_t read_u32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

// The payloads of a 'wvtt' sample's cue boxes, a line feed between two.
void wvtt_cues(const char* bytes, size_t size, int64_t begin, int64_t end, std::vector<Cue>& cues) {
    const auto* p = reinterpret_cast<const uint8_t*>(bytes);
    const uint8_t* stop = p + size;
    std::string text;
    while (stop - p >= 8 && read_u32(p) >= 8 && read_u32(p) <= static_cast<size_t>(stop - p)) {
        const uint8_t* box_end = p + read_u32(p);
        if (std::memcmp(p + 4, "vttc", 4) == 0) {
            for (const uint8_t* q = p + 8; box_end - q >= 8 && read_u32(q) >= 8 && read_u32(q) <= static_cast<size_t>(box_end - q);
                 q += read_u32(q)) {
                if (std::memcmp(q + 4, "payl", 4) != 0) continue;
                if (!text.empty()) text += '\n';
                text.append(reinterpret_cast<const char*>(q + 8), read_u32(q) - 8);
            }
        }
        p = box_end;
    }
    if (!text.empty()) cues.push_back({begin, end, std::move(text)});
}

// A TTML offset time ("1500ms", "1.5s") in the stream's time base.
int64_t offset_time(const char* v, AVRational tb) {
    char* unit = nullptr;
    const double value = std::strtod(v, &unit);
    const double seconds = std::strcmp(unit, "ms") == 0 ? value / 1000 : value;
    return av_rescale_q(static_cast<int64_t>(seconds * 1000 + 0.5), AVRational{1, 1000}, tb);
}

// The paragraphs of an 'stpp' document as SubRip cues: their times and character content.
struct StppDocument {
    AVRational tb{};
    int64_t begin = 0, end = 0; // the sample's interval: what shows outside it is another's
    std::vector<Cue>* cues = nullptr;
    bool in_p = false;
    Cue p;

    static void on_start(void* ctx, const xmlChar* name, const xmlChar*, const xmlChar*, int, const xmlChar**,
                         int count, int, const xmlChar** attrs) {
        auto* d = static_cast<StppDocument*>(ctx);
        if (std::strcmp(reinterpret_cast<const char*>(name), "p") != 0) return;
        d->in_p = true;
        d->p = Cue{};
        for (int i = 0; i < count; ++i, attrs += 5) {
            const std::string v(reinterpret_cast<const char*>(attrs[3]), reinterpret_cast<const char*>(attrs[4]));
            const char* attr = reinterpret_cast<const char*>(attrs[0]);
            if (std::strcmp(attr, "begin") == 0) d->p.begin = offset_time(v.c_str(), d->tb);
            else if (std::strcmp(attr, "end") == 0) d->p.end = offset_time(v.c_str(), d->tb);
        }
    }

    static void on_end(void* ctx, const xmlChar* name, const xmlChar*, const xmlChar*) {
        auto* d = static_cast<StppDocument*>(ctx);
        if (!d->in_p || std::strcmp(reinterpret_cast<const char*>(name), "p") != 0) return;
        d->in_p = false;
        d->p.begin = std::max(d->p.begin, d->begin);
        d->p.end = std::min(d->p.end, d->end);
        if (d->p.begin < d->p.end && !d->p.text.empty()) d->cues->push_back(std::move(d->p));
    }

    static void on_characters(void* ctx, const xmlChar* ch, int len) {
        auto* d = static_cast<StppDocument*>(ctx);
        if (!d->in_p) return;
        for (int i = 0; i < len; ++i) {
            switch (ch[i]) {
            case '&': d->p.text += "&amp;"; break;
            case '<': d->p.text += "&lt;"; break;
            case '>': d->p.text += "&gt;"; break;
            default: d->p.text += static_cast<char>(ch[i]);
            }
        }
    }
};

struct FreeXmlParser {
    void operator()(xmlParserCtxt* c) const { xmlFreeParserCtxt(c); }
};

} // namespace

Outcome wvtt_decoded(const std::string& path, int stream_index) {
    TrackReader reader(path, stream_index, AV_CODEC_ID_WEBVTT);
    return reader.run(wvtt_cues);
}

Outcome stpp_decoded(const std::string& path, int stream_index) {
    TrackReader reader(path, stream_index, AV_CODEC_ID_SUBRIP);
    // One parser context for the whole track, with SAX callbacks in place of the tree builder.
    std::unique_ptr<xmlParserCtxt, FreeXmlParser> xml(xmlNewParserCtxt());
    if (!xml) throw std::runtime_error("no XML parser");
    xmlSAXHandler* sax = xml->sax;
    std::memset(sax, 0, sizeof *sax);
    sax->initialized = XML_SAX2_MAGIC;
    sax->startElementNs = StppDocument::on_start;
    sax->endElementNs = StppDocument::on_end;
    sax->characters = StppDocument::on_characters;
    StppDocument doc;
    doc.tb = reader.time_base();
    return reader.run([&](const char* bytes, size_t size, int64_t begin, int64_t end, std::vector<Cue>& cues) {
        while (size > 0 && bytes[size - 1] == '\0') --size; // a muxer's padding
        doc.begin = begin;
        doc.end = end;
        doc.cues = &cues;
        doc.in_p = false;
        xml->userData = &doc;
        if (xmlDocPtr dtd_holder = xmlCtxtReadMemory(xml.get(), bytes, static_cast<int>(size), nullptr, nullptr,
                                                     XML_PARSE_NONET)) {
            xmlFreeDoc(dtd_holder);
        }
    });
}

} // namespace baseline
} // namespace bench
