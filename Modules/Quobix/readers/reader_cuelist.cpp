// SPDX-License-Identifier: LGPL-2.1-or-later
// The cue-list source: a document parsed once into its cues, each served as an event when its
// turn comes (its text through FFmpeg's SubRip decoder, so that it carries the markup a SubRip
// file's cue does), and seeks that look back in the list for the cue still showing.
#include "cue_list.h"
#include "ebustl.h"
#include "ttml_pictures.h"
#include "subtitle_event.h"
#include "text.h"
#include "ticks.h"
#include "timedtext.h"

#include "Common/FileEx.h"
#include "Common/strconv.h"
#include "HostApi/VelkLog.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace {

// The cues' times, as the packets of a SubRip file carry them.
constexpr AVRational kCueTimeBase = {1, 1000};
constexpr size_t kLogNameChars = 2048;
// An open end: the longest a sample lasts, in whole milliseconds.
constexpr int64_t kOpenEndMs = INT32_MAX / kTicksPerMs;

struct CueListState {
    const CueDocumentForm* form;
    std::vector<TimedCue> cues; // in time order, whole milliseconds
    size_t next;                // the cue the next event is made of
    AVPacket* carrier;          // hands a cue's text to the decoder; never owns its data
    std::string text;
    DecodedPictures pictures; // a document of images: its states, served in cues' place
};

bool serves_pictures(const CueListState* s) { return !s->pictures.timed.states.empty(); }

CueListState* state_of(demux_plugin_s* inst) { return static_cast<CueListState*>(inst->reader.state); }

bool refuse_ttml_file(const std::string& reason) {
    VelkLogEx(L"[Quobix]TTML document refused: %s \n", reason.c_str());
    return false;
}

bool parse_ttml_file(const char* data, size_t size, const char* fallback_charset, const wchar_t* path,
                     std::vector<TimedCue>* cues, DecodedPictures* pictures) {
    std::string reason;
    TimedTextLog log;
    log.write = log_xml_message;
    if (!ttml_file_cues(data, size, fallback_charset, cues, &reason, log, &pictures->timed))
        return refuse_ttml_file(reason);
    if (pictures->timed.states.empty()) return true;
    pictures->images = decode_timed_images(pictures->timed, path);
    for (const RgbaImage& image : pictures->images)
        if (image.width > 0) return true;
    return refuse_ttml_file("the document shows no text, and none of its images can be read");
}

// The largest EBU-STL file: the GSI and the 99,999 TTI blocks its five-digit block count names.
constexpr size_t kEbuStlMaxBytes = kEbuStlGsiBytes + size_t{99999} * kEbuStlTtiBytes;

// To the nearest millisecond, as the cue list carries times; a frame at 30 fps is not a whole one.
int64_t to_whole_ms(int64_t ticks) { return (ticks + kTicksPerMs / 2) / kTicksPerMs * kTicksPerMs; }

// An EBU-STL file names its code table itself; each block the parser dropped or read with a guess
// gets its line. Blocks past the largest file the block count can name are left out.
bool parse_ebu_stl_file(const char* data, size_t size, const char*, const wchar_t*, std::vector<TimedCue>* cues,
                        DecodedPictures*) {
    if (size > kEbuStlMaxBytes) {
        VelkLogEx(L"[Quobix]EBU-STL file: %s \n", "the blocks past TTI block 99999 left out");
        size = kEbuStlMaxBytes;
    }
    EbuStlParse parsed = ParseEbuStl(reinterpret_cast<const uint8_t*>(data), size);
    if (!parsed.ok) {
        const char* reason = parsed.problems.empty() ? "unreadable" : parsed.problems.front().c_str();
        VelkLogEx(L"[Quobix]EBU-STL file refused: %s \n", reason);
        return false;
    }
    for (const std::string& problem : parsed.problems) VelkLogEx(L"[Quobix]EBU-STL file: %s \n", problem.c_str());
    cues->clear();
    cues->reserve(parsed.cues.size());
    for (TimedCue& cue : parsed.cues) {
        cue.begin_ticks = to_whole_ms(cue.begin_ticks);
        cue.end_ticks = to_whole_ms(cue.end_ticks);
        if (cue.end_ticks > cue.begin_ticks) cues->push_back(std::move(cue));
    }
    if (cues->empty()) {
        VelkLogEx(L"[Quobix]EBU-STL file refused: %s \n", "it shows no subtitle");
        return false;
    }
    return true;
}

constexpr CueDocumentForm kCueDocumentForms[] = {
    {TextFileKind::Ttml, "ttml", nullptr, kTtmlMaxDocumentBytes + 1, false, nullptr, parse_ttml_file},
    {TextFileKind::None, "ebu_stl", LooksLikeEbuStl, kEbuStlMaxBytes + 1, true, kEbuStlFourcc, parse_ebu_stl_file},
};

// The file into bytes, up to limit of them; false when it cannot be read.
bool read_document(const wchar_t* path, size_t limit, std::string* bytes) {
    FileEx file;
    if (!file.Open(path, "rb")) return false;
    const int64_t length = file.GetLength();
    if (length < 0) return false;
    const size_t wanted = std::min<size_t>(static_cast<size_t>(length), limit);
    bytes->resize(wanted);
    bytes->resize(wanted > 0 ? file.Read(&(*bytes)[0], static_cast<unsigned int>(wanted)) : 0);
    return true;
}

// A document that names no set of its own is read in the user's, else in the one detected over
// the whole file.
void settle_fallback_charset(demux_plugin_s* inst, const std::string& bytes) {
    if (inst->charenc[0] != '\0') return;
    name_charset(bytes.data(), bytes.size(), inst->charenc);
    wchar_t logged_name[kLogNameChars] = {};
    NarrowToWide(inst->charenc, logged_name, kLogNameChars);
    VelkLogEx(L"ConvertTextEncodingToUTF8 Check Text Enc =%ls \n", logged_name);
}

ReaderOpen cue_list_open(demux_plugin_s*, const AVStream*) { return ReaderOpen::Refused; }

// The cue at s->next through the decoder, as one event with the cue's times; a cue the decoder
// makes nothing of is passed over. False at the end of the list (or when memory ran out).
bool cue_list_next(demux_plugin_s* inst, EventQueue* out) {
    CueListState* s = state_of(inst);
    if (serves_pictures(s)) {
        const std::vector<TimedPictureState>& states = s->pictures.timed.states;
        if (s->next >= states.size() || !event_queue_reserve(out, 1)) return false;
        const TimedPictureState& state = states[s->next++];
        Decoded d;
        d.kind = Decoded::Kind::Event;
        // An image without an end shows as one sample as long as a sample lasts, as a cue does.
        const int64_t duration = state.end_ticks == kTimedTextUnbounded ? kOpenEndMs * kTicksPerMs
                                                                        : state.end_ticks - state.begin_ticks;
        if (!picture_event_of(state, s->pictures.images, state.begin_ticks, duration, &d.event)) return false;
        return event_queue_push(out, d);
    }
    while (s->next < s->cues.size()) {
        const TimedCue& cue = s->cues[s->next++];
        PacketTimes times;
        times.pts = times.dts = cue.begin_ticks / kTicksPerMs;
        // A cue without an end shows as one sample as long as a sample lasts.
        times.duration = cue.end_ticks == kTimedTextUnbounded ? kOpenEndMs : (cue.end_ticks - cue.begin_ticks) / kTicksPerMs;
        SubtitleDecode got = SubtitleDecode::Nothing;
        if (!push_cue_text(inst, cue.text, times, kCueTimeBase, s->carrier, &s->text, out, &got)) return false;
        if (got != SubtitleDecode::Nothing) return true;
    }
    return false;
}

// The index of the last of items (in time order) that begins by the target, or 0.
template <class T>
size_t last_begun(const std::vector<T>& items, int64_t target_ticks) {
    const auto after = std::upper_bound(items.begin(), items.end(), target_ticks,
                                        [](int64_t t, const T& item) { return t < item.begin_ticks; });
    return after == items.begin() ? 0 : static_cast<size_t>(after - items.begin()) - 1;
}

// The cues do not overlap, and a cue lengthened to two seconds never runs into the next: only
// the last cue that starts by the target can still show there. The detection leaves it out if
// it ended by then.
void cue_list_seek(demux_plugin_s* inst, int64_t target_ticks) {
    CueListState* s = state_of(inst);
    s->next = serves_pictures(s) ? last_begun(s->pictures.timed.states, target_ticks) : last_begun(s->cues, target_ticks);
}

// A SubRip file's stream, under the form's own code when it has one; or one of pictures.
void cue_list_announce(demux_plugin_s* inst, const AVStream*) {
    const CueListState* s = state_of(inst);
    if (serves_pictures(s)) {
        std::memcpy(&inst->stream_info.fourcc, s->form->name, sizeof inst->stream_info.fourcc);
        inst->stream_info.sample_kind = kSampleKindPicture;
        return;
    }
    SetStreamCodecInfo(inst, AV_CODEC_ID_SUBRIP);
    const char* fourcc = s->form->fourcc;
    if (fourcc) std::memcpy(&inst->stream_info.fourcc, fourcc, sizeof inst->stream_info.fourcc);
}

// The decoder is the record's codec_ctx, released by destroy's own step.
void cue_list_close(demux_plugin_s* inst) {
    CueListState* s = state_of(inst);
    if (!s) return;
    av_packet_free(&s->carrier);
    delete s;
    inst->reader.state = nullptr;
}

} // namespace

const CueDocumentForm* cue_document_form(TextFileKind kind) {
    if (kind == TextFileKind::None) return nullptr;
    for (const CueDocumentForm& form : kCueDocumentForms) {
        if (form.kind == kind) return &form;
    }
    return nullptr;
}

const CueDocumentForm* cue_document_by_content(const wchar_t* path) {
    FileEx file;
    if (!file.Open(path, "rb")) return nullptr;
    uint8_t head[kCueHeadBytes] = {};
    const size_t got = file.Read(head, sizeof head);
    for (const CueDocumentForm& form : kCueDocumentForms) {
        if (form.starts && form.starts(head, got)) return &form;
    }
    return nullptr;
}

const CueDocumentForm* cue_list_form(const demux_plugin_s* inst) {
    if (inst->reader.reader != &kCueListReader || !inst->reader.state) return nullptr;
    return static_cast<const CueListState*>(inst->reader.state)->form;
}

ReaderOpen open_cue_list(demux_plugin_s* inst, const CueDocumentForm* form) {
    auto* s = new (std::nothrow) CueListState{};
    if (!s) return ReaderOpen::Failed;
    inst->reader.reader = &kCueListReader;
    inst->reader.state = s;
    s->form = form;
    std::string bytes;
    if (!read_document(inst->src_path, form->read_limit, &bytes)) return ReaderOpen::Failed;
    if (!form->own_charset) settle_fallback_charset(inst, bytes);
    if (!form->parse(bytes.data(), bytes.size(), inst->charenc, inst->src_path, &s->cues, &s->pictures))
        return ReaderOpen::Failed;
    if (serves_pictures(s)) {
        // Images show instead of text: IMSC's image and text profiles are never mixed.
        s->cues.clear();
        return ReaderOpen::Opened;
    }
    if (s->cues.empty()) return ReaderOpen::Failed;
    s->carrier = av_packet_alloc();
    if (!s->carrier || !open_text_decoder(inst, AV_CODEC_ID_SUBRIP, kCueTimeBase)) return ReaderOpen::Failed;
    return ReaderOpen::Opened;
}

const Reader kCueListReader = {
    "cue-list",
    cue_list_open,
    nullptr, // no packets
    cue_list_announce,
    nullptr, // a seek positions the list itself
    cue_list_close,
    nullptr, // one stream only
    nullptr,
    cue_list_next,
    cue_list_seek,
};
