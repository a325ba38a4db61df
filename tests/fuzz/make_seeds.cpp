// SPDX-License-Identifier: LGPL-2.1-or-later
// Writes the container seeds of the whole-file fuzz targets with our fixture generator:
//   quobix-fuzz-seeds CORPUS_DIR   (CORPUS_DIR = tests/fuzz/corpus)
// Each seed is the two option bytes of file_fuzz.cpp (no user character set, the subtitle
// stream's index, a seek to 1.5 s) followed by a small file with a few events.
#include "fixtures/broadcast.h"
#include "fixtures/captioned_video.h"
#include "fixtures/cea708.h"
#include "fixtures/fixtures.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using fixtures::Codec;
using fixtures::Container;

namespace {

// Between them the events cover a styled line, a zero where the others give a duration, and text
// with an entity and a line break.
std::vector<fixtures::Event> text_events() {
    return {{500, 1500, "Hello, <i>world</i>", {}},
            {2000, 0, "no duration", {}},
            {3500, 1000, "a &amp; b\nsecond line", {}}};
}

// The events carry an empty text and only rectangles, small enough for the 64 x 48 canvas media()
// sets. The third has two rectangles that overlap. The indexes used here need kSafeColours to hold
// at least four entries.
std::vector<fixtures::Event> bitmap_events() {
    const auto& c = fixtures::kSafeColours;
    return {{500, 1000, "", {{2, 2, 12, 6, c[0]}, {20, 10, 8, 4, c[1]}}},
            {2000, 1000, "", {{0, 0, 1, 1, c[2]}}},
            {3000, 800, "", {{4, 4, 16, 8, c[3]}, {10, 6, 16, 8, c[0]}}}};
}

fixtures::MediaSpec media(Container container, Codec codec, const std::string& layout) {
    fixtures::MediaSpec s;
    s.container = container;
    s.codec = codec;
    s.layout = layout;
    s.canvas_w = 64;
    s.canvas_h = 48;
    // A bitmap codec gets rectangles without text and any other codec gets text without
    // rectangles, so the codec alone decides which list is used.
    s.events = fixtures::IsBitmap(codec) ? bitmap_events() : text_events();
    return s;
}

// Reads the whole file into memory and deletes it. A file that cannot be opened gives an empty
// string, and the seed built from it is then just the two option bytes.
std::string take_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(path.c_str());
    return body;
}

// The directory must already exist, since ofstream creates none.
void write_file_seed(const std::string& dir, const std::string& name, const std::string& body, int subtitle_index) {
    std::ofstream out(dir + "/" + name, std::ios::binary | std::ios::trunc);
    // The index goes into bits 3-4 and bits 0-2 stay zero, which file_fuzz.cpp reads as no
    // character set. Index 2 gives 16, and (16 >> 3) & 3 is 2 again. Only indexes 0 to 3 survive
    // the mask; 4 would become 0.
    out.put(static_cast<char>((subtitle_index & 3) << 3));
    // The target counts this byte in half seconds: 3 x 5,000,000 ticks is 15,000,000.
    out.put(3); // seek to 1.5 s
    out << body;
}

void write_seed(const std::string& dir, const std::string& name, const fixtures::MediaSpec& s) {
    // The generator needs a path to write to, so the container first lands beside the seed;
    // take_file removes it again and the corpus keeps only the seed.
    const std::string tmp = dir + "/" + name + ".tmp";
    const fixtures::Written w = fixtures::Write(s, tmp);
    // The stream index comes from the generator, so a layout such as "vs" needs no index worked
    // out here.
    write_file_seed(dir, name, take_file(tmp), w.subtitle_index);
}

// The teletext decoder's seeds (teletext_fuzz.cpp): the stream's extradata (the PMT
// descriptor's entries) after its length byte, then each PES payload after its size byte.
void write_teletext_seeds(const std::string& root, const std::string& name, const fixtures::TeletextStream& stream) {
    const std::string tmp = root + "/fuzz_teletext/" + name + ".tmp";
    fixtures::WriteTeletextTs(tmp, stream);
    AVFormatContext* in = nullptr;
    std::string seed;
    if (avformat_open_input(&in, tmp.c_str(), nullptr, nullptr) == 0 && avformat_find_stream_info(in, nullptr) >= 0) {
        const AVCodecParameters* par = in->streams[0]->codecpar;
        // The length has to fit the single byte, so at most 255 bytes of extradata can be
        // described.
        seed += static_cast<char>(par->extradata_size);
        seed.append(reinterpret_cast<const char*>(par->extradata), static_cast<size_t>(par->extradata_size));
        AVPacket* pkt = av_packet_alloc();
        while (pkt && av_read_frame(in, pkt) >= 0) {
            // The size byte counts units of 184 bytes after adding 45 to the payload, rounded
            // down: 139 bytes give 1 and 323 give 2.
            seed += static_cast<char>((pkt->size + 45) / 184);
            seed.append(reinterpret_cast<const char*>(pkt->data), static_cast<size_t>(pkt->size));
            // The same packet is filled again on the next round, so its data must be released
            // first.
            av_packet_unref(pkt);
        }
        av_packet_free(&pkt);
    }
    // Also reached when opening failed: the pointer is null then, which avformat_close_input
    // accepts.
    avformat_close_input(&in);
    // The same transport stream doubles as a whole-file seed. take_file deletes it, so this must
    // come after the demuxer is done with it.
    write_file_seed(root + "/fuzz_file_ts", "teletext_" + name, take_file(tmp), 0);
    std::ofstream(root + "/fuzz_teletext/" + name, std::ios::binary | std::ios::trunc) << seed;
}

void write_ebustl_seeds(const std::string& dir) {
    fixtures::StlFile file = fixtures::StlCues(3);
    file.blocks.back().cf = 1;
    // 130 characters are more than the 112 bytes of text one TTI block holds.
    file.add(fixtures::StlSubtitle(9, {10, 0, 20, 0}, {10, 0, 22, 0}, std::string(130, 'x'), 1));
    // The temporary stream closes at the end of this statement, so the file is complete when
    // write_ebustl_file_seeds reads it back.
    std::ofstream(dir + "/teletext_rows", std::ios::binary | std::ios::trunc) << fixtures::EbuStlBytes(file);
    fixtures::StlFile latin;
    latin.dsc = '0';
    latin.dfc = "STL30.01";
    // The literal is split after \xC2 because a hex escape takes every hex digit that follows, and
    // the "e" would become part of it.
    latin.add(fixtures::StlSubtitle(1, {0, 0, 1, 0}, {0, 0, 2, 0}, "Caf\xC2" "e \x80it\x81\x8A\x01x"));
    std::ofstream(dir + "/latin_open", std::ios::binary | std::ios::trunc) << fixtures::EbuStlBytes(latin);
}

// The same files whole through the table (file_fuzz.cpp built for ".stl"): the cue-list source.
void write_ebustl_file_seeds(const std::string& dir) {
    // Swaps the last path component: "corpus/fuzz_file_stl" becomes "corpus/fuzz_ebustl". The
    // directory must come without a trailing slash, and write_ebustl_seeds must have run before.
    const std::string parser_seeds = dir.substr(0, dir.rfind('/')) + "/fuzz_ebustl";
    for (const char* name : {"teletext_rows", "latin_open"}) {
        std::ifstream in(parser_seeds + "/" + name, std::ios::binary);
        const std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        write_file_seed(dir, name, body, 0);
    }
}

// The caption walkers' seeds: the first packets of small captioned videos, as the demuxer hands
// them over (Annex B from MPEG-TS, length-prefixed from MP4), after the option byte of
// nal_captions_fuzz.cpp (codec, layout, a large scratch).
void write_packet_seeds(const std::string& dir, const std::string& name, fixtures::VideoCodec codec,
                        Container container, int option_byte) {
    fixtures::CaptionedVideoOptions options;
    options.codec = codec;
    options.container = container;
    options.script = fixtures::CaptionScript(8);
    fixtures::Cea608 cc;
    // Loaded from picture 0 because only the first four packets are kept below.
    options.script.put(0, cc.load_pop_on("SEED"));
    const std::string tmp = dir + "/" + name + ".tmp";
    fixtures::WriteCaptionedVideo(options, tmp);
    AVFormatContext* in = nullptr;
    if (avformat_open_input(&in, tmp.c_str(), nullptr, nullptr) < 0) return;
    AVPacket* pkt = av_packet_alloc();
    // Stops after four packets or at the end of the file, whichever comes first; each packet
    // becomes its own seed, numbered from 0.
    for (int n = 0; n < 4 && av_read_frame(in, pkt) >= 0; ++n) {
        std::ofstream out(dir + "/" + name + "_" + std::to_string(n), std::ios::binary | std::ios::trunc);
        // A negative value means that the target takes no option byte, so the seed is the bare
        // packet.
        if (option_byte >= 0) out.put(static_cast<char>(option_byte));
        out.write(reinterpret_cast<const char*>(pkt->data), pkt->size);
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    avformat_close_input(&in);
    std::remove(tmp.c_str());
}

// A short captioned H.264 in MPEG-TS for the file target: CC3 pop-on (the stream selected, index
// 2: CC2 is 1) and a 708 service 1 window, which the target reaches through the listing call.
void write_captioned_file_seed(const std::string& dir) {
    fixtures::CaptionedVideoOptions options;
    options.script = fixtures::CaptionScript(40);
    const fixtures::Cea608 cc3 = fixtures::Cea608Service(3);
    // Pop-on text is loaded out of sight, shown by the end-of-caption command at 12 and erased at
    // 30, all inside the 40 pictures of the script.
    options.script.put(2, cc3.load_pop_on("TROIS"));
    options.script.put(12, cc3.end_of_caption());
    options.script.put(30, cc3.erase_displayed());
    fixtures::Cea708WindowDefinition shown;
    shown.visible = true;
    fixtures::Dtvcc dtvcc;
    // The window is defined before the text, as characters need a current window to land in.
    fixtures::PutDtvcc(options.script, 4, dtvcc.packets(1, fixtures::Cea708Commands().define_window(0, shown).text("ONE")));
    fixtures::PutDtvcc(options.script, 10,
                       dtvcc.packets(1, fixtures::Cea708Commands().carriage_return().pen_attributes(true).text("TWO \u266A")));
    // The argument is a bit mask of windows; bit 0 is window 0, the one defined above.
    fixtures::PutDtvcc(options.script, 20, dtvcc.packets(1, fixtures::Cea708Commands().delete_windows(0x01)));
    const std::string tmp = dir + "/captions.tmp";
    fixtures::WriteCaptionedVideo(options, tmp);
    write_file_seed(dir, "captions_cc3_and_708", take_file(tmp), 2);
}

// The 708 decoder's seeds (cea708_fuzz.cpp): every caption service's triplets as raw cc_data,
// for service 1 and 2, and DTVCC packets of a few commands in the packet form.
void write_cea708_seeds(const std::string& dir) {
    fixtures::CaptionScript script(150);
    fixtures::PutEveryService(script);
    for (int service = 1; service <= 2; ++service) {
        std::ofstream out(dir + "/every_service_" + std::to_string(service), std::ios::binary | std::ios::trunc);
        // cea708_fuzz.cpp adds 1 to the low six bits, so 0 picks service 1 and 1 picks service 2.
        // The top bit stays clear, which selects raw triplets.
        out.put(static_cast<char>(service - 1));
        out.put(11);  // 12 triplets a picture
        // Picture boundaries are not kept: the triplets run on in order and the target cuts them
        // into groups of 12.
        for (const auto& picture : script.per_picture)
            for (const fixtures::CcTriplet& t : picture) out.put(static_cast<char>(t.header)).put(static_cast<char>(t.byte1)).put(static_cast<char>(t.byte2));
    }
    fixtures::Cea708WindowDefinition shown;
    shown.visible = true;
    fixtures::Cea708Commands commands;
    commands.define_window(0, shown).pen_attributes(true).text("SEED \u266A\u2026").carriage_return().delay(3).text("x");
    // Mask 0x03 toggles windows 0 and 1, both defined by now; 0x01 then deletes window 0 alone.
    commands.raw({0x10, 0x95, 0x02, 'a', 'b'}).define_window(1, {}).toggle_windows(0x03).delete_windows(0x01).reset();
    fixtures::Dtvcc dtvcc;
    std::ofstream out(dir + "/packets", std::ios::binary | std::ios::trunc);
    // The top bit selects the packet form and the zero low bits pick service 1.
    out.put(static_cast<char>(0x80));
    // Gives 1 + 3 = 4 triplets a picture.
    out.put(3);
    // The triplet headers are left out because packets() in cea708_fuzz.cpp makes them again from
    // the size code in each packet's first byte. A code of 5 covers 10 bytes, one start and four
    // data triplets, so a packet of another length would shift all that follow. The block for
    // service 9 is one that a decoder set to service 1 has to step over.
    for (const auto& packet : dtvcc.packet_list({{1, commands}, {9, commands}}))
        for (const fixtures::CcTriplet& t : packet) out.put(static_cast<char>(t.byte1)).put(static_cast<char>(t.byte2));
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: quobix-fuzz-seeds CORPUS_DIR\n");
        return 2;
    }
    const std::string root = argv[1];
    const std::string mkv = root + "/fuzz_file_mkv";
    const std::string ts = root + "/fuzz_file_ts";
    write_seed(mkv, "subrip", media(Container::Matroska, Codec::SubRip, "s"));
    write_seed(mkv, "subrip_after_video", media(Container::Matroska, Codec::SubRip, "vs"));
    write_seed(mkv, "ass", media(Container::Matroska, Codec::Ass, "s"));
    write_seed(mkv, "webvtt", media(Container::Matroska, Codec::WebVtt, "s"));
    write_seed(mkv, "pgs", media(Container::Matroska, Codec::Pgs, "s"));
    write_seed(mkv, "dvdsub", media(Container::Matroska, Codec::DvdSub, "s"));
    // MP4 and AVI seeds share this corpus: the target writes each input under its one built-in
    // extension, whatever container the bytes hold.
    write_seed(mkv, "mov_text_mp4", media(Container::Mp4, Codec::MovText, "s"));
    write_seed(mkv, "xsub_avi", media(Container::Avi, Codec::XSub, "s"));
    write_seed(ts, "dvbsub", media(Container::MpegTs, Codec::DvbSub, "s"));
    write_captioned_file_seed(ts);
    fixtures::MediaSpec untimed = media(Container::MpegTs, Codec::DvbSub, "s");
    untimed.no_timestamps = true;
    write_seed(ts, "dvbsub_no_timestamps", untimed);
    const std::string nal = root + "/fuzz_nal_captions";
    write_packet_seeds(nal, "h264_annexb", fixtures::VideoCodec::H264, Container::MpegTs, 0xF0);
    // The layout sits above the lowest bit: 4 << 1 is 8, so the byte is 0xF8. The HEVC seeds below
    // differ from the first H.264 ones in the lowest bit, 0xF1 against 0xF0.
    write_packet_seeds(nal, "h264_mp4", fixtures::VideoCodec::H264, Container::Mp4, 0xF0 | (4 << 1));
    write_packet_seeds(nal, "hevc_annexb", fixtures::VideoCodec::Hevc, Container::MpegTs, 0xF1);
    write_packet_seeds(root + "/fuzz_mpeg2_captions", "mpeg2", fixtures::VideoCodec::Mpeg2, Container::MpegTs, -1);
    fixtures::TeletextStream unlisted = fixtures::TeletextSubtitles();
    // Emptied so that the second teletext seed has the same subtitles with nothing in this list.
    unlisted.listed.clear();
    write_teletext_seeds(root, "listed", fixtures::TeletextSubtitles());
    write_teletext_seeds(root, "unlisted", unlisted);
    write_ebustl_seeds(root + "/fuzz_ebustl");
    // Must follow the call above, whose output it copies.
    write_ebustl_file_seeds(root + "/fuzz_file_stl");
    write_cea708_seeds(root + "/fuzz_cea708");
    return 0;
}
