// SPDX-License-Identifier: LGPL-2.1-or-later
// Closed captions carried inside H.264, HEVC and MPEG-2 video (ATSC A/53 cc_data in SEI or
// picture user data), read from the video packets without decoding the video: the caption bytes
// of each picture, put back in presentation order, then one caption service of them. A 608
// channel (CC1-CC4) is filtered out and fed to FFmpeg's 608 decoder as packets stamped with the
// picture's time; a CEA-708 service goes to our own decoder.
#include "cc608_decoder.h"
#include "cea708_events.h"
#include "reader.h"
#include "stream_ids.h"
#include "subtitle_event.h"
#include "text.h"

#include "caption_survey.h"
#include "cc_data.h"
#include "cc_channel_filter.h"
#include "mpeg2_user_data.h"
#include "nal_walk.h"
#include "reorder_window.h"
#include "sps_reorder.h"

#include "HostApi/VelkLog.h"

#include <cstdint>
#include <cstring>
#include <new>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mathematics.h>
}

namespace {

// A captioned stream carries cc_data in nearly every picture; one that shows no data of the
// service in its first 10 s is taken to carry none (a stream without timestamps: its first
// packets).
constexpr int64_t kProbeMicros = 10 * 1000000;
constexpr int kProbePacketsWithoutTimes = 1200;

static_assert(captions::kCaptionServices == kCaptionServicesPerVideo, "a stream index for every caption service");
static_assert(static_cast<int32_t>(captions::CaptionService::Dtvcc1) == kFirstDtvccService, "the 708 services where their indexes are");

struct CaptionsState {
    bool mpeg2;                       // MPEG-2 user data; else H.264 / HEVC NAL units
    captions::NalFormat format;
    captions::ReorderWindow window;   // pictures' caption data back in presentation order
    captions::CaptionService service;
    captions::Cc608Filter filter;     // a 608 channel, from its first caption-mode command
    Cea708Events dtvcc;               // a 708 service
    captions::CaptionPicture picture; // the packet being read
    uint8_t scratch[captions::kNalScratchBytes];
    uint8_t fed[captions::kMaxPictureTriplets * captions::kTripletBytes + AV_INPUT_BUFFER_PADDING_SIZE];
    AVPacket* cc_packet;              // points into fed for the decoder
    int64_t stream_end;               // end of the last picture read (stream time base)
    int64_t earliest;                 // the earliest picture time fed since the start or a seek
    bool drained;
};

CaptionsState* state_of(demux_plugin_s* inst) { return static_cast<CaptionsState*>(inst->reader.state); }

bool carries_caption_codec(const AVStream* st) {
    return st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && VideoCarriesCea608(st->codecpar->codec_id);
}

captions::NalScratch scratch_of(CaptionsState* s) { return {s->scratch, sizeof s->scratch}; }

// The caption data of one packet into s->picture; the number of caption blocks found.
int read_picture(CaptionsState* s, const AVPacket* pkt) {
    captions::CaptionPicture& picture = s->picture;
    captions::cc_triplets_clear(picture.triplets);
    // Only the window compares the times: a packet without pts takes its dts.
    picture.pts = packet_time(pkt);
    picture.duration = pkt->duration > 0 ? pkt->duration : 0;
    if (pkt->size <= 0) return 0;
    const size_t size = static_cast<size_t>(pkt->size);
    if (s->mpeg2) return captions::extract_mpeg2_captions(pkt->data, size, picture.triplets);
    captions::NalScratch scratch = scratch_of(s);
    return captions::extract_nal_captions(s->format, pkt->data, size, scratch, picture.triplets);
}

int reorder_depth_of(CaptionsState* s, const AVCodecParameters* par) {
    if (s->mpeg2) return captions::kMpeg2ReorderDepth;
    captions::NalScratch scratch = scratch_of(s);
    return captions::extradata_reorder_depth(s->format.codec, par->extradata,
                                             par->extradata ? static_cast<size_t>(par->extradata_size) : 0, scratch);
}

// Reads the stream's first packets until one holds data of the services wanted (all of them:
// to the end of the first 10 s), keeping them for decoding in inst->read_ahead when keep is set.
// The depth of the window comes from the first SPS read on the way when the extradata has none.
// Returns the services found (bits of captions::CaptionService).
uint32_t probe_captions(demux_plugin_s* inst, const AVStream* st, CaptionsState* s, int* depth, uint32_t wanted, bool keep) {
    AVPacket* pkt = av_packet_alloc();
    if (!pkt) return 0;
    const int64_t window = av_rescale_q(kProbeMicros, AV_TIME_BASE_Q, st->time_base);
    int64_t first = AV_NOPTS_VALUE;
    int untimed = 0;
    captions::CaptionSurvey survey;
    captions::caption_survey_reset(survey);
    // In presentation order, as the services are decoded: a DTVCC packet runs over several
    // pictures. The depth is not known yet; the deepest only makes the answer come later.
    captions::reorder_window_init(s->window, captions::kMaxReorderDepth);
    auto survey_picture = [&survey, wanted](const captions::CaptionPicture* p) {
        return p && (captions::caption_survey_feed(survey, p->triplets.bytes, p->triplets.count) & wanted) == wanted;
    };
    bool found = false;
    while (!found && av_read_frame(inst->format_ctx, pkt) >= 0) {
        if (pkt->stream_index != st->index) {
            av_packet_unref(pkt);
            continue;
        }
        const int64_t t = packet_time(pkt);
        if (t == AV_NOPTS_VALUE) ++untimed;
        if (first == AV_NOPTS_VALUE) first = t;
        const bool past = (t != AV_NOPTS_VALUE && first != AV_NOPTS_VALUE && t - first > window) ||
                          untimed > kProbePacketsWithoutTimes;
        if (*depth < 0 && !s->mpeg2) {
            captions::NalScratch scratch = scratch_of(s);
            *depth = captions::nal_reorder_depth(s->format, pkt->data, static_cast<size_t>(pkt->size), scratch);
        }
        if (read_picture(s, pkt) > 0) found = survey_picture(captions::reorder_window_push(s->window, s->picture));
        if (!keep) {
            av_packet_unref(pkt);
        } else if (!packet_queue_push(&inst->read_ahead, pkt)) {
            break;
        }
        if (past && !found) break;
    }
    av_packet_free(&pkt);
    // The pictures still held when the first seconds ran out.
    while (!found) {
        const captions::CaptionPicture* held = captions::reorder_window_drain(s->window);
        if (!held) break;
        found = survey_picture(held);
    }
    captions::reorder_window_clear(s->window);
    return survey.found;
}

// Hands the decoder count triplets at bytes (followed by AV_INPUT_BUFFER_PADDING_SIZE bytes it
// may read) stamped with the picture's time.
bool feed_triplets(demux_plugin_s* inst, CaptionsState* s, const captions::CaptionPicture& picture, uint8_t* bytes,
                   size_t count, EventQueue* out) {
    AVPacket* cc = s->cc_packet;
    av_packet_unref(cc);
    // The decoder only reads the packet, so it may point into our buffer.
    cc->data = bytes;
    cc->size = static_cast<int>(count * captions::kTripletBytes);
    cc->pts = cc->dts = picture.pts;
    cc->duration = picture.duration;
    s->earliest = cc608_earliest(s->earliest, picture.pts);
    const bool ok = feed_cc608_decoder(inst, cc, selected_time_base(inst), s->earliest, out);
    cc->data = nullptr;
    cc->size = 0;
    return ok;
}

// Feeds one picture's caption data to the service's decoder, stamped with the picture's time,
// and appends the events it completes, if any: a 608 channel's pairs to FFmpeg's decoder. That
// decoder starts in roll-up mode: when the channel's first command was an ENM or EOC, a resume
// caption loading goes first, so that it loads the caption that follows in pop-on mode.
bool feed_picture(demux_plugin_s* inst, CaptionsState* s, const captions::CaptionPicture& picture, EventQueue* out) {
    if (captions::is_708(s->service)) {
        return cea708_events_feed(s->dtvcc, picture.triplets.bytes, picture.triplets.count, picture.pts, out);
    }
    const size_t kept = captions::cc608_filter_channel(s->filter, captions::channel_of(s->service), picture.triplets.bytes,
                                                       picture.triplets.count, s->fed);
    if (kept == 0) return true;
    if (s->filter.pop_on_implied) {
        s->filter.pop_on_implied = false;
        uint8_t rcl[captions::kTripletBytes + AV_INPUT_BUFFER_PADDING_SIZE] = {0xFC, 0x94, 0x20};
        if (!feed_triplets(inst, s, picture, rcl, 1, out)) return false;
    }
    std::memset(s->fed + kept * captions::kTripletBytes, 0, AV_INPUT_BUFFER_PADDING_SIZE);
    return feed_triplets(inst, s, picture, s->fed, kept, out);
}

// At the end: the pictures still held back, then the caption still showing.
bool finish_stream(demux_plugin_s* inst, CaptionsState* s, EventQueue* out) {
    if (s->drained) return true;
    while (const captions::CaptionPicture* held = captions::reorder_window_drain(s->window)) {
        if (!feed_picture(inst, s, *held, out)) return false;
    }
    s->drained = true;
    if (captions::is_708(s->service)) return cea708_events_finish(s->dtvcc, s->stream_end, out);
    return drain_cc608_decoder(inst, s->stream_end, selected_time_base(inst), s->earliest, out);
}

// How the stream's packets carry their caption data.
void set_carriage(CaptionsState* s, const AVStream* st) {
    s->mpeg2 = st->codecpar->codec_id == AV_CODEC_ID_MPEG2VIDEO;
    const captions::NalCodec nal = st->codecpar->codec_id == AV_CODEC_ID_HEVC ? captions::NalCodec::Hevc
                                                                               : captions::NalCodec::H264;
    s->format = captions::nal_format_from_extradata(nal, st->codecpar->extradata,
                                                    st->codecpar->extradata ? static_cast<size_t>(st->codecpar->extradata_size) : 0);
}

void log_no_service(const AVStream* st, captions::CaptionService service) {
    if (service == captions::CaptionService::Cc1) {
        VelkLogEx(L"[Quobix]Start api video stream %d carries no CEA-608 captions in its first 10 s \n", st->index);
    } else if (captions::is_708(service)) {
        VelkLogEx(L"[Quobix]Start api video stream %d carries no CEA-708 service %d in its first 10 s \n", st->index,
                  captions::dtvcc_service_of(service));
    } else {
        VelkLogEx(L"[Quobix]Start api video stream %d carries no CC%d captions in its first 10 s \n", st->index,
                  static_cast<int>(service) + 1);
    }
}

ReaderOpen captions_open(demux_plugin_s* inst, const AVStream* st) {
    if (!carries_caption_codec(st)) return ReaderOpen::Refused;
    if (inst->caption_service < 0 || inst->caption_service >= captions::kCaptionServices) return ReaderOpen::Refused;
    auto* s = new (std::nothrow) CaptionsState{};
    if (!s) return ReaderOpen::Failed;
    set_carriage(s, st);
    s->service = static_cast<captions::CaptionService>(inst->caption_service);
    int depth = reorder_depth_of(s, st->codecpar);
    const uint32_t wanted = 1u << inst->caption_service;
    if (!(probe_captions(inst, st, s, &depth, wanted, true) & wanted)) {
        log_no_service(st, s->service);
        packet_queue_clear(&inst->read_ahead);
        delete s;
        return ReaderOpen::Refused;
    }
    if (captions::is_708(s->service)) cea708_events_select(s->dtvcc, captions::dtvcc_service_of(s->service), st->time_base);
    // An SPS that cannot be read gets the deepest reordering: captions come out later, in order.
    captions::reorder_window_init(s->window, depth >= 0 ? depth : captions::kMaxReorderDepth);
    s->stream_end = AV_NOPTS_VALUE;
    s->earliest = AV_NOPTS_VALUE;
    inst->reader.state = s;
    s->cc_packet = av_packet_alloc();
    if (!s->cc_packet) return ReaderOpen::Failed;
    return open_cc608_decoder(inst, st->time_base) ? ReaderOpen::Opened : ReaderOpen::Failed;
}

bool captions_decode(demux_plugin_s* inst, const AVPacket* pkt, EventQueue* out) {
    CaptionsState* s = state_of(inst);
    if (!pkt) return finish_stream(inst, s, out);
    if (read_picture(s, pkt) == 0) return true; // pictures without caption data need no place in the window
    if (s->picture.pts != AV_NOPTS_VALUE) {
        const int64_t end = s->picture.pts + s->picture.duration;
        if (s->stream_end == AV_NOPTS_VALUE || end > s->stream_end) s->stream_end = end;
    }
    const captions::CaptionPicture* released = captions::reorder_window_push(s->window, s->picture);
    return released ? feed_picture(inst, s, *released, out) : true;
}

void captions_announce(demux_plugin_s* inst, const AVStream*) {
    // The service open (state_of(inst)->service) is the one selected.
    std::memcpy(&inst->stream_info.fourcc, caption_service_fourcc(inst->caption_service), sizeof inst->stream_info.fourcc);
    inst->stream_info.sample_kind = kSampleKindText;
    inst->ass_field_count = kDecodedLineFields;
}

// Nothing from before a seek or a stream change may reach the first caption after it: the
// pictures held back, the channel followed and the decoder's screen all go.
void captions_flush(demux_plugin_s* inst) {
    CaptionsState* s = state_of(inst);
    if (!s) return;
    captions::reorder_window_clear(s->window);
    captions::cc608_filter_reset(s->filter);
    cea708_events_reset(s->dtvcc);
    if (inst->codec_ctx) avcodec_flush_buffers(inst->codec_ctx);
    s->stream_end = AV_NOPTS_VALUE;
    s->earliest = AV_NOPTS_VALUE;
    s->drained = false;
}

// The decoder context is the record's codec_ctx, released by destroy's own step.
void captions_close(demux_plugin_s* inst) {
    CaptionsState* s = state_of(inst);
    if (!s) return;
    av_packet_free(&s->cc_packet);
    delete s;
    inst->reader.state = nullptr;
}

int64_t captions_seek_preroll(const demux_plugin_s*) { return kCaptionSeekPrerollUs; }

} // namespace

const Reader kVideoCaptionsReader = {
    "captions",
    captions_open,
    captions_decode,
    captions_announce,
    captions_flush,
    captions_close,
    nullptr, // another video stream, or another service of this one, is probed afresh
    nullptr,
    nullptr,
    nullptr,
    captions_seek_preroll,
};

uint32_t video_caption_services(demux_plugin_s* inst, const AVStream* st) {
    if (!carries_caption_codec(st)) return 0;
    auto* s = new (std::nothrow) CaptionsState{};
    if (!s) return 0;
    set_carriage(s, st);
    int depth = 0; // not needed: nothing is decoded
    const uint32_t found = probe_captions(inst, st, s, &depth, (1u << captions::kCaptionServices) - 1, false);
    delete s;
    return found;
}
