// SPDX-License-Identifier: LGPL-2.1-or-later
// Subtitle text handling: codec table, event-line fields, markup stripping, pattern routines.
#include "record.h"
#include "patterns.h"
#include "text.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cstring>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace {

// The deleter gets the pointer by value, and avcodec_free_context nulls just that local copy,
// which is enough because unique_ptr drops its own. The call frees the context's extradata too, so
// a test that attaches some must not free it again.
struct CodecContextFree {
    void operator()(AVCodecContext* ctx) const { avcodec_free_context(&ctx); }
};
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextFree>;

// A zero-filled instance (as creation leaves it) with an opened decoder for id.
struct Instance {
    std::unique_ptr<demux_plugin_s> record{new demux_plugin_s()};
    // Owns the context; record->codec_ctx merely borrows it, so a test must not free it through
    // the record.
    CodecContextPtr decoder;

    // The order matters: a decoder reads its extradata while it is being opened, so the bytes have
    // to be attached before avcodec_open2. An empty string leaves the pointer null, which is the
    // "no header" case for SSA and ASS.
    explicit Instance(AVCodecID id, const std::string& extradata = "") {
        const AVCodec* codec = avcodec_find_decoder(id);
        decoder.reset(avcodec_alloc_context3(codec));
        if (!extradata.empty()) {
            // Allocated with FFmpeg's allocator because the context frees it with the matching
            // one. The zeroed padding is what FFmpeg demands behind extradata, and it also ends
            // the header with a zero byte for code that reads it as a C string.
            decoder->extradata = static_cast<uint8_t*>(
                av_mallocz(extradata.size() + AV_INPUT_BUFFER_PADDING_SIZE));
            std::memcpy(decoder->extradata, extradata.data(), extradata.size());
            decoder->extradata_size = static_cast<int>(extradata.size());
        }
        // An id without a decoder still gets a bare context, with its extradata, but stays
        // unopened. Opening also fills in codec_descriptor, which the IsTextStream test relies on.
        if (codec) {
            EXPECT_EQ(avcodec_open2(decoder.get(), codec, nullptr), 0);
        }
        record->codec_ctx = decoder.get();
    }

    // The ASS line FFmpeg's decoder makes of one packet.
    std::string decode(const std::string& payload) {
        AVPacket* pkt = av_packet_alloc();
        // Sized from the string's length rather than up to a zero byte, since a MOV text payload
        // begins with one.
        av_new_packet(pkt, static_cast<int>(payload.size()));
        std::memcpy(pkt->data, payload.data(), payload.size());
        pkt->pts = 0;
        pkt->duration = 1000;
        AVSubtitle sub{};
        int got = 0;
        EXPECT_GE(avcodec_decode_subtitle2(decoder.get(), &sub, &got, pkt), 0);
        av_packet_free(&pkt);
        std::string line;
        // The line is copied out before avsubtitle_free releases the rectangle that holds it. When
        // the decoder yields nothing the result is empty, so callers assert that it isn't before
        // parsing. Just the first rectangle is looked at.
        if (got && sub.num_rects > 0 && sub.rects[0]->ass) line = sub.rects[0]->ass;
        avsubtitle_free(&sub);
        return line;
    }

    // Takes the four bytes in memory order, so a row can spell the code as text.
    std::string fourcc() const {
        return std::string(reinterpret_cast<const char*>(&record->stream_info.fourcc), 4);
    }
};

// The Format line under [Events] names ten fields, with nine commas before Text: that is the 9
// expected of it. The commas of the earlier Format line under the styles and those of the Comment
// line after it must not be counted.
const char kAssHeader[] =
    "[Script Info]\nScriptType: v4.00+\n\n[V4+ Styles]\n"
    "Format: Name, Fontname, Fontsize\nStyle: Default,Arial,20\n\n[Events]\n"
    "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n"
    "Comment: 0,0:00:00.00,0:00:01.00,Default,,0,0,0,,a, b, c\n";

TEST(CodecTable, FourCharacterCodesKindsAndTextSet) {
    struct Row {
        AVCodecID id;
        const char* fourcc;
        int32_t kind;  // 0: left as it was
    };
    const Row rows[] = {
        {AV_CODEC_ID_DVD_SUBTITLE, "vbsb", kSampleKindPicture},
        {AV_CODEC_ID_DVB_SUBTITLE, "dvb ", kSampleKindPicture},
        {AV_CODEC_ID_XSUB, "xsub", kSampleKindPicture},
        {AV_CODEC_ID_HDMV_PGS_SUBTITLE, "hpgs", kSampleKindPicture},
        {AV_CODEC_ID_DVB_TELETEXT, "dvbt", kSampleKindText},
        {AV_CODEC_ID_SSA, "ass ", kSampleKindText},
        {AV_CODEC_ID_ASS, "ass ", kSampleKindText},
        {AV_CODEC_ID_MOV_TEXT, "mvtx", kSampleKindText},
        {AV_CODEC_ID_TEXT, "text", kSampleKindText},
        {AV_CODEC_ID_SRT, "text", kSampleKindText},
        {AV_CODEC_ID_SUBRIP, "text", kSampleKindText},
        {AV_CODEC_ID_MICRODVD, "text", kSampleKindText},
        {AV_CODEC_ID_EIA_608, "text", kSampleKindText},
        {AV_CODEC_ID_JACOSUB, "text", kSampleKindText},
        {AV_CODEC_ID_SAMI, "text", kSampleKindText},
        {AV_CODEC_ID_REALTEXT, "text", kSampleKindText},
        {AV_CODEC_ID_SUBVIEWER1, "text", kSampleKindText},
        {AV_CODEC_ID_SUBVIEWER, "text", kSampleKindText},
        {AV_CODEC_ID_WEBVTT, "text", kSampleKindText},
        {AV_CODEC_ID_MPL2, "text", kSampleKindText},
        {AV_CODEC_ID_VPLAYER, "text", kSampleKindText},
        {AV_CODEC_ID_PJS, "text", kSampleKindText},
        {AV_CODEC_ID_STL, "text", kSampleKindText},
        {AV_CODEC_ID_H264, "    ", 0},
    };
    int text_codecs = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(avcodec_get_name(row.id));
        AVCodecContext no_extradata{};
        demux_plugin_s record{};
        record.codec_ctx = &no_extradata;
        // 77 is a marker: a codec that sets no kind, like the H264 row, must leave it in place.
        record.stream_info.sample_kind = 77;
        SetStreamCodecInfo(&record, row.id);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&record.stream_info.fourcc), 4),
                  row.fourcc);
        EXPECT_EQ(record.stream_info.sample_kind, row.kind ? row.kind : 77);
        EXPECT_EQ(isTextSubTitle(row.id), row.kind == kSampleKindText ? 1 : 0);
        // Adds up the return values themselves, so the total below holds only if a text codec
        // gives exactly 1 and not just something nonzero.
        text_codecs += isTextSubTitle(row.id);
    }
    // The 18 ids of FFmpeg's text decoders (Spruce STL and SRT's older id among them), and
    // teletext, whose subtitle pages are decoded as text.
    EXPECT_EQ(text_codecs, 19);
    // The 32-bit value a little-endian host reads for "dvb ".
    demux_plugin_s record{};
    SetStreamCodecInfo(&record, AV_CODEC_ID_DVB_SUBTITLE);
    // In memory the bytes are 64 76 62 20, "d", "v", "b" and a space; read with the lowest byte
    // first they make 0x20627664.
    EXPECT_EQ(record.stream_info.fourcc, 0x20627664u);
}

// Every decoder of FFmpeg's that makes ASS lines of a text format has a text row, so the eight
// fields before the text are skipped and never reach a sample.
TEST(CodecTable, EveryTextDecoderOfFFmpegHasATextRow) {
    // av_codec_iterate keeps its place here and must start from null. It returns encoders as well,
    // hence the decoder check in the loop.
    void* it = nullptr;
    int decoders = 0;
    while (const AVCodec* codec = av_codec_iterate(&it)) {
        if (!av_codec_is_decoder(codec) || codec->type != AVMEDIA_TYPE_SUBTITLE) continue;
        const AVCodecDescriptor* d = avcodec_descriptor_get(codec->id);
        if (!d || !(d->props & AV_CODEC_PROP_TEXT_SUB)) continue;
        SCOPED_TRACE(codec->name);
        ++decoders;
        AVCodecContext no_extradata{};
        demux_plugin_s record{};
        record.codec_ctx = &no_extradata;
        SetStreamCodecInfo(&record, codec->id);
        EXPECT_EQ(isTextSubTitle(codec->id), 1);
        EXPECT_EQ(record.stream_info.sample_kind, kSampleKindText);
        // SSA/ASS without a header: the nine fields of the default Format line, less one.
        EXPECT_EQ(record.ass_field_count, 8);
    }
    // Keeps the test from passing on an empty loop. It is a lower bound, so a library with more
    // text decoders is fine as long as each has its row. Decoders are counted here, not ids, and
    // two of them may share an id.
    EXPECT_GE(decoders, 18);  // ssa and ass, cc_dec, jacosub, ..., stl, subrip and srt, webvtt
}

TEST(CodecTable, IsTextStreamComparesTheWholePropertiesWord) {
    Instance subrip(AV_CODEC_ID_SUBRIP);
    ASSERT_NE(subrip.decoder->codec_descriptor, nullptr);
    EXPECT_TRUE(IsTextStream(subrip.decoder.get(), AV_CODEC_ID_SUBRIP));

    Instance dvd(AV_CODEC_ID_DVD_SUBTITLE);
    EXPECT_FALSE(IsTextStream(dvd.decoder.get(), AV_CODEC_ID_DVD_SUBTITLE));

    // A descriptor with a further property is not a text descriptor, whatever the id says.
    AVCodecDescriptor extended = *subrip.decoder->codec_descriptor;
    // A test of the text bit alone would accept this value; comparing the whole word refuses it.
    // The id passed below is a text id, so the answer also shows that a descriptor outranks the
    // id.
    extended.props = AV_CODEC_PROP_TEXT_SUB | AV_CODEC_PROP_BITMAP_SUB;
    AVCodecContext bare{};
    bare.codec_descriptor = &extended;
    EXPECT_FALSE(IsTextStream(&bare, AV_CODEC_ID_SUBRIP));

    // Without a descriptor the id decides.
    bare.codec_descriptor = nullptr;
    EXPECT_TRUE(IsTextStream(&bare, AV_CODEC_ID_WEBVTT));
    EXPECT_FALSE(IsTextStream(&bare, AV_CODEC_ID_DVB_SUBTITLE));
}

TEST(AssFields, HeaderFieldCounts) {
    struct Row {
        const char* name;
        const char* header;
        unsigned int expected;
    };
    // The result is the number of commas between Format and Text on the line after [Events]:
    // "Start, End, Text" gives 2. Two fallbacks must stay apart: with no such Format line the
    // default 9 is returned, but a Format line that lacks Text gives 0.
    const Row rows[] = {
        {"null", nullptr, 9},
        {"usual header, later commas ignored", kAssHeader, 9},
        {"no [Events]", "[Script Info]\nFormat: a, b, Text\n", 9},
        {"no Format after [Events]", "Format: a,Text\n[Events]\nDialogue: x\n", 9},
        {"Format without Text", "[Events]\nFormat: Layer, Start, End\n", 0},
        {"Text right after Format", "[Events]\nFormatText\n", 0},
        {"short line", "[Events]\nFormat: Start, End, Text\n", 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(funparseassExtradata(row.header), row.expected);
    }
}

// What each text codec's decoder hands over has eight fields before the text; the stored count
// must find exactly the cue's text, commas and all.
TEST(AssFields, DecodedLinesOfRealDecodersGiveTheCueText) {
    struct Row {
        AVCodecID id;
        std::string extradata;
        std::string payload;
        const char* text;
    };
    // The explicit count is needed because the first byte is zero. The two-byte length says
    // 0x000a, ten: the nine characters of the cue and the literal's own closing zero, so 2 + 10
    // makes 12.
    const std::string mov_payload = std::string("\0\x0aHi, there", 12);
    const Row rows[] = {
        {AV_CODEC_ID_SUBRIP, "", "Hello, <i>world</i>\nsecond", "Hello, {\\i1}world{\\i0}\\Nsecond"},
        {AV_CODEC_ID_ASS, kAssHeader, "0,0,Default,,0,0,0,,Hi, there", "Hi, there"},
        {AV_CODEC_ID_WEBVTT, "", "Hi, there", "Hi, there"},
        {AV_CODEC_ID_MOV_TEXT, "", mov_payload, "Hi, there"},
        {AV_CODEC_ID_TEXT, "", "Hi, there", "Hi, there"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(avcodec_get_name(row.id));
        Instance inst(row.id, row.extradata);
        // Must come before parseassfun, which skips as many commas as are stored here. In
        // "0,0,Default,,0,0,0,,Hi, there" the eighth comma stands right before "Hi"; a count of 9
        // would swallow the cue's own comma and return " there".
        SetStreamCodecInfo(inst.record.get(), row.id);
        EXPECT_EQ(inst.record->ass_field_count, 8);
        std::string line = inst.decode(row.payload);
        ASSERT_FALSE(line.empty());
        const char* text = parseassfun(inst.record.get(), line.data());
        ASSERT_NE(text, nullptr) << line;
        EXPECT_STREQ(text, row.text);
    }
}

TEST(AssFields, SsaAndAssCountsFollowTheHeader) {
    Instance no_header(AV_CODEC_ID_ASS);
    SetStreamCodecInfo(no_header.record.get(), AV_CODEC_ID_ASS);
    EXPECT_EQ(no_header.record->ass_field_count, 8);

    Instance no_text(AV_CODEC_ID_SSA, "[Events]\nFormat: Layer, Start\n");
    SetStreamCodecInfo(no_text.record.get(), AV_CODEC_ID_SSA);
    // Format without Text counts as 0, and taking one off for the decoder's line would give -1.
    EXPECT_EQ(no_text.record->ass_field_count, 0);  // never below 0

    // Other text codecs get the decoder's count; picture codecs leave the field alone.
    Instance dvb(AV_CODEC_ID_DVB_SUBTITLE);
    // A marker no text path would store for this stream, so finding it afterwards proves the field
    // was not written.
    dvb.record->ass_field_count = 3;
    SetStreamCodecInfo(dvb.record.get(), AV_CODEC_ID_DVB_SUBTITLE);
    EXPECT_EQ(dvb.record->ass_field_count, 3);
}

TEST(AssFields, ParseEventLineEdges) {
    // Not TEXT or MOV_TEXT: for those parseassfun overwrites the count with 8, and the rows' own
    // counts would have no effect.
    Instance inst(AV_CODEC_ID_SUBRIP);
    struct Row {
        const char* name;
        int32_t fields;
        const char* line;  // null: a null line
        const char* expected;  // null: no text
    };
    // Null means no text was found, while "" is a text that is empty, and callers must tell them
    // apart. A line that ends in a comma gives "" even when fields are missing, as "1,2," does
    // with 9 to skip; "1,2,x" gives null.
    const Row rows[] = {
        {"null line", 8, nullptr, nullptr},
        {"empty line", 8, "", nullptr},
        {"zero fields: whole line", 0, "ab,c", "ab,c"},
        {"one byte, no fields", 0, "a", "a"},
        {"one byte", 8, "a", nullptr},
        {"commas in the text stay", 9, "1,2,3,4,5,6,7,8,9,Hi, there,\r\n", "Hi, there,\r\n"},
        {"too few commas", 9, "1,2,3,text", nullptr},
        {"one byte left, fields missing", 9, "1,2,x", nullptr},
        {"comma as last byte: empty text", 9, "1,2,", ""},
        {"one-character cue after all fields", 8, "0,0,Default,,0,0,0,,?", "?"},
        {"two-character cue", 8, "0,0,Default,,0,0,0,,ok", "ok"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        inst.record->ass_field_count = row.fields;
        // A null row cannot become a std::string, so it is replaced here and passed on as a real
        // null pointer below.
        std::string line = row.line ? row.line : "";
        char* got = parseassfun(inst.record.get(), row.line ? line.data() : nullptr);
        if (!row.expected) {
            EXPECT_EQ(got, nullptr);
        } else {
            ASSERT_NE(got, nullptr);
            EXPECT_STREQ(got, row.expected);
        }
    }
}

TEST(AssFields, TextAndMovTextAlwaysSkipEight) {
    for (AVCodecID id : {AV_CODEC_ID_TEXT, AV_CODEC_ID_MOV_TEXT}) {
        Instance inst(id);
        // Wrong on purpose: skipping two commas would return "Default,,0,0,0,,a, b". parseassfun
        // has to put 8 into the record itself before it skips.
        inst.record->ass_field_count = 2;
        std::string line = "0,0,Default,,0,0,0,,a, b";
        EXPECT_STREQ(parseassfun(inst.record.get(), line.data()), "a, b");
        EXPECT_EQ(inst.record->ass_field_count, 8);
    }
}

std::string strip(const std::string& src) {
    // Filled with a nonzero byte, so the terminator read back below has to come from StripTags.
    // The size passed counts that terminator.
    std::vector<char> dst(src.size() + 1, '\x7f');
    StripTags(src.c_str(), dst.data(), static_cast<int>(dst.size()));
    return std::string(dst.data());
}

TEST(Markup, StripTagsCases) {
    struct Row {
        const char* src;
        const char* expected;
    };
    // Only "<br/>", in either case, becomes a newline; "<br>" and "<br />" vanish like other tags.
    // An unclosed "<" drops the rest of the text, while a lone ">" stays. Entities need their
    // semicolon and are decoded once, so "&amp;lt;" ends as "&lt;". Override blocks in braces are
    // left for the renderer.
    const Row rows[] = {
        {"", ""},
        {"<b>bold</b> <i>it</i> <font color=\"#ff0000\">red</font>", "bold it red"},
        {"a<br/>b<BR/>c", "a\nb\nc"},
        {"a<br>b<br />c", "abc"},
        {"keep <lost forever", "keep "},
        {"1 > 0", "1 > 0"},
        {"&lt;&GT;&Amp;&QUOT;", "<>&\""},
        {"&nbsp; &#65; &lt", "&nbsp; &#65; &lt"},
        {"&amp;lt;", "&lt;"},
        {"end &", "end &"},
        {"{\\i1}x{\\i0}\\Ny", "{\\i1}x{\\i0}\\Ny"},
        {"two\nlines", "two\nlines"},
        {"caf\xc3\xa9 <i>\xe4\xb8\xad</i>", "caf\xc3\xa9 \xe4\xb8\xad"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.src);
        EXPECT_EQ(strip(row.src), row.expected);
    }
}

TEST(Markup, NullDestinationAndExportedForm) {
    StripTags(nullptr, nullptr, 0);  // returns before reading the source
    char out[16];
    removeeffect("<u>x</u>&amp;", out, sizeof out);
    EXPECT_STREQ(out, "x&");
}

// The positions are iterators into text itself, so the subtraction is valid only against the very
// string that was searched, not a copy.
std::vector<long> offsets(const std::string& text,
                          const std::vector<std::string::const_iterator>& positions) {
    std::vector<long> result;
    for (auto p : positions) result.push_back(static_cast<long>(p - text.cbegin()));
    return result;
}

TEST(Patterns, FindPositions) {
    struct Row {
        std::string text;
        const char* pattern;
        std::vector<long> expected;
    };
    // Matching ignores case and matches don't overlap: "aa" in "aaaa" gives 0 and 2. Each search
    // starts afresh where the last ended, so "^ab" matches again at 2. A zero byte in the text
    // does not end the search.
    const Row rows[] = {
        {"nothing here", "xyz", {}},
        {"Hello HELLO hello", "hello", {0, 6, 12}},
        {"aaaa", "aa", {0, 2}},
        {"abab", "^ab", {0, 2}},
        {"abc", "x*", {0, 1, 2, 3}},  // empty matches: each position once, then the end
        {"", "x*", {0}},
        {std::string("a\0b", 3), "b", {2}},
    };
    for (Row row : rows) {
        SCOPED_TRACE(row.pattern);
        EXPECT_EQ(offsets(row.text, Findrulestr(row.text, row.pattern)), row.expected);
    }
    std::string text = "x";
    // A malformed pattern throws instead of giving an empty result, so a caller with patterns from
    // outside has to catch it.
    EXPECT_THROW(Findrulestr(text, "(unclosed"), std::regex_error);
}

std::string cut(std::string& text, const std::vector<long>& at, int length, int* count = nullptr) {
    std::vector<std::string::const_iterator> positions;
    for (long offset : at) positions.push_back(text.cbegin() + offset);
    // Eight bytes longer than the text and filled with '#', so a write past the end shows up. The
    // check below also fixes that copyrulestr adds no terminator: the returned count is the sole
    // mark of where the output ends.
    std::vector<char> dst(text.size() + 8, '#');
    const int written = copyrulestr(text, dst.data(), positions, length);
    if (count) *count = written;
    EXPECT_GE(written, 0);
    EXPECT_LE(static_cast<size_t>(written), text.size());
    // Nothing written past the reported count.
    for (size_t i = static_cast<size_t>(written); i < dst.size(); ++i) EXPECT_EQ(dst[i], '#');
    return std::string(dst.data(), static_cast<size_t>(written));
}

TEST(Patterns, CopyWithCuts) {
    struct Row {
        const char* name;
        std::string text;
        std::vector<long> at;
        int length;
        std::string expected;
    };
    // Output never goes back, and the furthest cut end wins. Overlapping cuts at 1 and 2 of length
    // 3 together remove offsets 1 to 4, leaving "af". Out of order, the cut at 4 comes first, so
    // "abcd" is already written and the cut at 0 changes nothing. A cut past the end is clamped,
    // and a negative length removes nothing.
    const Row rows[] = {
        {"no positions", "abcdef", {}, 2, "abcdef"},
        {"two cuts", "xxabxxcd", {0, 4}, 2, "abcd"},
        {"adjacent cuts", "aabbcc", {0, 2}, 2, "cc"},
        {"cut at the end", "abcd", {2}, 2, "ab"},
        {"cut running past the end", "abcd", {3}, 5, "abc"},
        {"out of order", "abcdef", {4, 0}, 1, "abcdf"},
        {"overlapping", "abcdef", {1, 2}, 3, "af"},
        {"negative cut", "abc", {1}, -4, "abc"},
    };
    for (Row row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(cut(row.text, row.at, row.length), row.expected);
    }
}

TEST(Patterns, FindThenCutRemovesEveryMatch) {
    std::string text = "Hi [MUSIC] there [music]!";
    auto positions = Findrulestr(text, "\\[music\\]");
    // Exactly the text's length is enough, as the output cannot grow and has no terminator.
    std::vector<char> dst(text.size());
    // One length serves every position, so this pairing suits patterns whose matches all have the
    // same width. Here both are 7 characters, at 3 and 17, and 25 - 14 leaves 11.
    const int n = copyrulestr(text, dst.data(), positions, 7);
    EXPECT_EQ(std::string(dst.data(), static_cast<size_t>(n)), "Hi  there !");
    EXPECT_EQ(static_cast<size_t>(n), text.size() - 2 * 7);
}

}  // namespace
