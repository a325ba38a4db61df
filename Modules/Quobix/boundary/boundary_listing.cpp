// SPDX-License-Identifier: LGPL-2.1-or-later
// ListDemuxerStreams: what a source serves, found as start finds it, on an instance of its own
// that is destroyed before the call returns.
#include "boundary.h"
#include "cue_list.h"
#include "export.h"
#include "pipeline.h"
#include "reader.h"
#include "stream_ids.h"

#include "HostApi/VelkLog.h"

#include <cstdio>
#include <cstring>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

struct Listing {
    DemuxerStreamEntry* entries;
    int32_t capacity;
    int32_t count;
};

template <size_t N>
void copy_text(char (&to)[N], const char* from) {
    std::snprintf(to, N, "%s", from ? from : "");
}

const char* tag_of(const AVStream* st, const char* key) {
    const AVDictionaryEntry* e = av_dict_get(st->metadata, key, nullptr, 0);
    return e && e->value[0] ? e->value : nullptr;
}

void add_entry(Listing* list, int32_t index, int32_t kind, uint32_t fourcc, const char* language, const char* label) {
    if (index < 0) return; // past the 14-bit field
    if (list->count < list->capacity) {
        DemuxerStreamEntry& e = list->entries[list->count];
        std::memset(&e, 0, sizeof e);
        e.stream_id = DEMUXER_STREAM_ID_MARK | static_cast<uint32_t>(index);
        e.sample_kind = kind;
        e.fourcc = fourcc;
        copy_text(e.language, language);
        copy_text(e.label, label);
    }
    ++list->count;
}

uint32_t fourcc_of(const char* code) {
    uint32_t v;
    std::memcpy(&v, code, sizeof v);
    return v;
}

// The caption services video stream st carries in its first 10 s, read from its start.
uint32_t caption_services_of(demux_plugin_s* inst, const AVStream* st) {
    inst->sub_stream_index = st->index;
    discard_unserved_streams(inst);
    SeekFile(inst, 0);
    const uint32_t found = video_caption_services(inst, st);
    drop_read_ahead(inst);
    return found;
}

// The stream's language; ISO 639-2's "und" (undetermined, what MP4 and MPEG-TS muxers write for
// none) says no more than no tag.
const char* language_of(const AVStream* st) {
    const char* language = tag_of(st, "language");
    return language && std::strcmp(language, "und") != 0 ? language : nullptr;
}

// The label of a stream: its title, else its codec's name, else the code it is announced by.
void stream_label(const AVStream* st, uint32_t fourcc, char (&label)[sizeof DemuxerStreamEntry::label]) {
    if (const char* title = tag_of(st, "title")) return copy_text(label, title);
    if (st->codecpar->codec_id != AV_CODEC_ID_NONE) return copy_text(label, avcodec_get_name(st->codecpar->codec_id));
    char code[5] = {};
    std::memcpy(code, &fourcc, 4);
    copy_text(label, code);
}

// A stream that is no video stream, as start would serve it: the reader that takes it, and the
// kind and code it announces. The reader is released again.
void list_stream(demux_plugin_s* inst, const AVStream* st, Listing* list) {
    inst->sub_stream_index = st->index;
    inst->caption_service = kOwnStream;
    if (open_reader(inst, st) == ReaderOpen::Opened) {
        reader_announce(inst, st);
        const StreamInfo& info = inst->stream_info;
        if (info.sample_kind == kSampleKindText || info.sample_kind == kSampleKindPicture) {
            char label[sizeof DemuxerStreamEntry::label];
            stream_label(st, info.fourcc, label);
            add_entry(list, st->index, info.sample_kind, info.fourcc, language_of(st), label);
        }
    }
    release_reader(inst);
    inst->stream_info = StreamInfo{};
    inst->ass_field_count = 0;
}

void service_label(int32_t service, char (&label)[sizeof DemuxerStreamEntry::label]) {
    if (service < kFirstDtvccService) {
        std::snprintf(label, sizeof label, "CC%d", static_cast<int>(service) + 1);
    } else {
        std::snprintf(label, sizeof label, "708 service %d", static_cast<int>(service - kFirstDtvccService) + 1);
    }
}

void add_service(Listing* list, const AVFormatContext* fmt, int32_t stream, int32_t service) {
    char label[sizeof DemuxerStreamEntry::label];
    service_label(service, label);
    add_entry(list, stream_index_of(fmt, {stream, service}), kSampleKindText, fourcc_of(caption_service_fourcc(service)),
              nullptr, label);
}

// A document we parse ourselves, a stream of one: its reader is open, and announces it.
void list_document(demux_plugin_s* inst, Listing* list) {
    reader_announce(inst, nullptr);
    const CueDocumentForm* form = cue_list_form(inst);
    add_entry(list, 0, inst->stream_info.sample_kind, inst->stream_info.fourcc, nullptr, form ? form->name : nullptr);
}

// The container's streams in their order (a video stream's own index is its CC1), then the
// other caption services, video stream by video stream: increasing indexes.
void list_source(demux_plugin_s* inst, Listing* list) {
    if (!inst->format_ctx) return list_document(inst, list);
    const AVFormatContext* fmt = inst->format_ctx;
    // Reading a video stream's first seconds may make the demuxer add streams it meets on the
    // way (MPEG-TS): the listing keeps to the streams the source had when it was opened.
    const unsigned streams = fmt->nb_streams;
    std::vector<uint32_t> services(streams, 0);
    for (unsigned i = 0; i < streams; ++i) {
        const AVStream* st = fmt->streams[i];
        if (!st || !st->codecpar || static_cast<int64_t>(i) > static_cast<int64_t>(DEMUXER_STREAM_INDEX_BITS)) continue;
        if (st->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) {
            list_stream(inst, st, list);
            continue;
        }
        services[i] = caption_services_of(inst, st);
        if (services[i] & 1u) add_service(list, fmt, static_cast<int32_t>(i), kOwnStream);
    }
    for (unsigned i = 0; i < streams; ++i) {
        for (int32_t service = 1; service < kCaptionServicesPerVideo; ++service) {
            if ((services[i] >> service) & 1u) add_service(list, fmt, static_cast<int32_t>(i), service);
        }
    }
}

} // namespace

extern "C" QUOBIX_EXPORT int32_t ListDemuxerStreams(uint32_t version, const wchar_t* path, const tag_DecoderParamSetting* param,
                                                    DemuxerStreamEntry* entries, int32_t capacity) {
    if (version != DEMUXER_STREAM_LIST_VERSION || !path || capacity < 0 || (capacity > 0 && !entries)) return -1;
    DemuxHandle h = demuxer_create_api(path, param);
    if (!h) return -1;
    auto* inst = static_cast<demux_plugin_s*>(h);
    VelkLogEx(L"[Quobix]List streams of %ls \n", inst->src_path);
    Listing list{entries, capacity, 0};
    const bool opened = open_source(inst);
    if (opened) list_source(inst, &list);
    remove_temp_copy(inst);
    demuxer_destroy_api(h);
    return opened ? list.count : -1;
}
