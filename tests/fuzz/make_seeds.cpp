// Writes the container seeds of the whole-file fuzz targets with our fixture generator:
//   quobix-fuzz-seeds CORPUS_DIR   (CORPUS_DIR = tests/fuzz/corpus)
// Each seed is the two option bytes of file_fuzz.cpp (no user character set, the subtitle
// stream's index, a seek to 1.5 s) followed by a small file with a few events.
#include "fixtures/fixtures.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using fixtures::Codec;
using fixtures::Container;

namespace {

std::vector<fixtures::Event> text_events() {
    return {{500, 1500, "Hello, <i>world</i>", {}},
            {2000, 0, "no duration", {}},
            {3500, 1000, "a &amp; b\nsecond line", {}}};
}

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
    s.events = fixtures::IsBitmap(codec) ? bitmap_events() : text_events();
    return s;
}

void write_seed(const std::string& dir, const std::string& name, const fixtures::MediaSpec& s) {
    const std::string tmp = dir + "/" + name + ".tmp";
    const fixtures::Written w = fixtures::Write(s, tmp);
    std::ifstream in(tmp, std::ios::binary);
    const std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(tmp.c_str());
    std::ofstream out(dir + "/" + name, std::ios::binary | std::ios::trunc);
    out.put(static_cast<char>((w.subtitle_index & 3) << 3));
    out.put(3); // seek to 1.5 s
    out << body;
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
    write_seed(mkv, "mov_text_mp4", media(Container::Mp4, Codec::MovText, "s"));
    write_seed(mkv, "xsub_avi", media(Container::Avi, Codec::XSub, "s"));
    write_seed(ts, "dvbsub", media(Container::MpegTs, Codec::DvbSub, "s"));
    fixtures::MediaSpec untimed = media(Container::MpegTs, Codec::DvbSub, "s");
    untimed.no_timestamps = true;
    write_seed(ts, "dvbsub_no_timestamps", untimed);
    return 0;
}
