// SPDX-License-Identifier: LGPL-2.1-or-later
#include "media.h"

#include "common.h"
#include "sides.h"

#include "fixtures/broadcast.h"
#include "fixtures/captioned_video.h"
#include "fixtures/cea708.h"
#include "fixtures/fixtures.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>
#include <vector>

namespace bench {
namespace {

// Modification time in seconds, or -1 when the file is missing.
int64_t mtime(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_mtime) : -1;
}

// Creates every leading part of the path in turn, since mkdir makes one level at a time. For
// "/a/b" the search first stops at index 2 and makes "/a", then finds no further slash, makes the
// whole "/a/b" and ends. EEXIST counts as success, so a directory that is already there can be
// passed again.
void make_dirs(const std::string& dir) {
    for (size_t pos = 1; pos != std::string::npos;) {
        pos = dir.find('/', pos + 1);
        const std::string part = dir.substr(0, pos);
        if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) {
            throw std::runtime_error("cannot create " + part);
        }
    }
}

// One cue per second, shown for 800 ms: cue 0 runs from 0 to 800, cue 1 from 1000 to 1800. The
// TTML, SubRip, stpp and wvtt makers all build on this list, which keeps their contents comparable
// across formats.
std::vector<fixtures::Event> second_cues(int count) {
    std::vector<fixtures::Event> events;
    for (int i = 0; i < count; ++i) events.push_back({int64_t{i} * 1000, 800, "Cue " + std::to_string(i + 1), {}});
    return events;
}

void write_text(const std::string& path, const std::string& text) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) throw std::runtime_error("cannot write " + path);
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // fclose flushes what is still buffered, so a full disk may show up only here. It stands first
    // in the condition so that the file is closed even after a short write.
    if (std::fclose(f) != 0 || !ok) throw std::runtime_error("cannot write " + path);
}

} // namespace

MediaStore::MediaStore(std::string dir, bool regenerate) : dir_(std::move(dir)), regenerate_(regenerate) {
    // Uses the member, because the parameter has already been moved from.
    make_dirs(dir_);
}

// Returns the named file, making it only when needed. The name is the whole cache key, so whatever
// varies between calls (count, bytes, minutes, container) has to be part of it, or two workloads
// would share one file.
template <class Make>
Media MediaStore::get(const std::string& name, Make make, int known_index) {
    Media media;
    media.path = dir_ + "/" + name;
    const int64_t made = mtime(media.path);
    // A missing file has time -1 and is made; one older than the fixtures library is made again,
    // as the generators may have changed. Equal seconds count as fresh. Changing a recipe below
    // does not by itself outdate a file already made: that takes the regenerate flag or a new
    // name.
    if (regenerate_ || made < 0 || made < mtime(QUOBIX_FIXTURES_LIB)) {
        std::fprintf(stderr, "making %s\n", media.path.c_str());
        // Made under another name first: an interrupted run leaves no half-written file behind.
        const std::string part = media.path + ".part";
        // The maker sees a path ending in ".part", so it cannot choose a format from the
        // extension. If it throws, the final name is left as it was.
        make(part);
        if (std::rename(part.c_str(), media.path.c_str()) != 0) {
            throw std::runtime_error("cannot rename " + part);
        }
    }
    media.bytes = file_size(media.path);
    // An index of zero or more is taken as given, without opening the file; otherwise the FFmpeg
    // side looks for the first video or subtitle stream.
    media.sub_index = known_index >= 0                   ? known_index
                      : known_index == kFirstVideoStream ? baseline::first_video_stream(media.path)
                                                         : baseline::first_subtitle_stream(media.path);
    if (media.sub_index < 0) throw std::runtime_error("no stream to read in " + media.path);
    return media;
}

Media MediaStore::text_cues(int count) {
    return get("text-cues-" + std::to_string(count) + ".mkv", [count](const std::string& path) {
        fixtures::Write(fixtures::SubRipCues(count, 1000, 800, /*with_video=*/true), path);
    });
}

Media MediaStore::text_cues_beside_av(int count) {
    return get("text-cues-av-" + std::to_string(count) + ".mkv", [count](const std::string& path) {
        fixtures::MediaSpec media = fixtures::SubRipCues(count, 1000, 800, /*with_video=*/true);
        media.layout = "vas";
        fixtures::Write(media, path);
    });
}

Media MediaStore::pictures(int count) {
    return get("pgs-1080p-" + std::to_string(count) + ".mkv", [count](const std::string& path) {
        fixtures::Write(fixtures::BitmapEvents(fixtures::Codec::Pgs, count, 1920, 1080), path);
    });
}

Media MediaStore::hour_long() {
    return get("hour-long-3s.mkv",
               [](const std::string& path) { fixtures::Write(fixtures::HourLongMatroska(3000), path); });
}

Media MediaStore::hour_long_no_cues() {
    return get("hour-long-3s-no-cues.mkv", [](const std::string& path) {
        // Must match hour_long in everything but the Cues, so that the two seek workloads differ
        // only in the index.
        fixtures::MediaSpec media = fixtures::HourLongMatroska(3000);
        media.cues = fixtures::MediaSpec::Cues::None;
        fixtures::Write(media, path);
    });
}

Media MediaStore::gbk_srt(int64_t bytes) {
    return get("gbk-" + std::to_string(bytes) + ".srt",
               [bytes](const std::string& path) { fixtures::WriteGbkSrt(path, bytes); });
}

Media MediaStore::cp1251_microdvd(int64_t bytes) {
    return get("cp1251-" + std::to_string(bytes) + ".sub",
               [bytes](const std::string& path) { fixtures::WriteCp1251MicroDvd(path, bytes); });
}

Media MediaStore::captioned_video(int minutes, bool mp4) {
    const std::string name = "captioned-h264-" + std::to_string(minutes) + "min" + (mp4 ? ".mp4" : ".ts");
    return get(name, [minutes, mp4](const std::string& path) {
        fixtures::CaptionedVideoOptions options;
        options.container = mp4 ? fixtures::Container::Mp4 : fixtures::Container::MpegTs;
        const int pictures = minutes * 60 * options.fps;
        options.script = fixtures::CaptionScript(pictures);
        fixtures::Cea608 cc;
        // Each caption is loaded 30 pictures ahead, shown, and erased 50 pictures later: 20, 50
        // and 100 for the first, 95, 125 and 175 for the second. Loading at 95 does not disturb
        // the caption still on screen, as pop-on text goes to the non-displayed memory. The bound
        // keeps the last erase more than 10 pictures before the end.
        for (int shown = 50, i = 0; shown + 60 < pictures; shown += 75, ++i) {
            options.script.put(shown - 30, cc.load_pop_on("CAPTION " + std::to_string(i)));
            options.script.put(shown, cc.end_of_caption());
            options.script.put(shown + 50, cc.erase_displayed());
        }
        fixtures::WriteCaptionedVideo(options, path);
    }, kFirstVideoStream);
}

// The index stored is that of the video stream, which the packet-reading side uses; the benchmark
// gives the plug-in a separate index for the 708 service.
Media MediaStore::captioned_708_video(int minutes) {
    const std::string name = "captioned-708-h264-" + std::to_string(minutes) + "min.ts";
    return get(name, [minutes](const std::string& path) {
        fixtures::CaptionedVideoOptions options;
        const int pictures = minutes * 60 * options.fps;
        options.script = fixtures::CaptionScript(pictures);
        fixtures::Cea708WindowDefinition hidden;
        fixtures::Dtvcc dtvcc;
        auto put = [&](int picture, const fixtures::Cea708Commands& commands) {
            fixtures::PutDtvcc(options.script, picture, dtvcc.packets(1, commands), 10);
        };
        for (int shown = 50, i = 0; shown + 60 < pictures; shown += 75, ++i) {
            put(shown - 30, fixtures::Cea708Commands().define_window(0, hidden).text("CAPTION " + std::to_string(i)));
            put(shown, fixtures::Cea708Commands().display_windows(0x01));
            put(shown + 50, fixtures::Cea708Commands().delete_windows(0x01));
        }
        fixtures::WriteCaptionedVideo(options, path);
    }, kFirstVideoStream);
}

Media MediaStore::ttml_cues(int count) {
    return get("cues-" + std::to_string(count) + ".ttml",
               [count](const std::string& path) { write_text(path, fixtures::TtmlDocument(second_cues(count))); }, 0);
}

Media MediaStore::srt_cues(int count) {
    return get("cues-" + std::to_string(count) + ".srt",
               [count](const std::string& path) { fixtures::WriteSrtFile(path, second_cues(count)); }, 0);
}

Media MediaStore::ebu_stl_cues(int count) {
    return get("subtitles-" + std::to_string(count) + ".stl",
               [count](const std::string& path) { fixtures::WriteEbuStlFile(path, fixtures::StlCues(count)); }, 0);
}

Media MediaStore::ebu_stl_srt_cues(int count) {
    return get("subtitles-" + std::to_string(count) + ".srt", [count](const std::string& path) {
        std::vector<fixtures::Event> events;
        // Has to stay in step with fixtures::StlCues, as the digests of the two starts are
        // compared. Numbers begin at 1 and times at 0: subtitle 3 starts at 6000 ms, lasts 2000 ms
        // and is the first with an italic second row.
        for (int n = 1; n <= count; ++n) {
            const std::string row = n % 3 == 0 ? "<i>second row</i>" : "second row";
            events.push_back({int64_t{n - 1} * 3000, 2000, "Subtitle " + std::to_string(n) + "\n" + row, {}});
        }
        fixtures::WriteSrtFile(path, events);
    }, 0);
}

Media MediaStore::stpp_track(int count) {
    return get("stpp-" + std::to_string(count) + ".mp4", [count](const std::string& path) {
        fixtures::Mp4TextTrack track;
        track.codec = fixtures::Mp4TextCodec::Stpp;
        track.fragmented = true;
        // Samples carry a duration but no start time, so the gap after a cue needs a sample of its
        // own: 800 ms of text, then 200 ms of an empty document. Each pair adds up to 1000 ms,
        // which keeps cue i at i seconds; a cue longer than that would make the filler negative.
        for (const fixtures::Event& e : second_cues(count)) {
            track.samples.push_back({e.duration_ms, fixtures::TtmlDocument({e})});
            track.samples.push_back({1000 - e.duration_ms, "<tt xmlns=\"http://www.w3.org/ns/ttml\"/>"});
        }
        fixtures::WriteMp4TextTrack(path, track);
    }, 0);
}

Media MediaStore::wvtt_track(int count) {
    return get("wvtt-" + std::to_string(count) + ".mp4", [count](const std::string& path) {
        fixtures::WriteMp4TextTrack(path, fixtures::WvttTrack(second_cues(count), 1, true));
    }, 0);
}

} // namespace bench
