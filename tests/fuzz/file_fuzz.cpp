// SPDX-License-Identifier: LGPL-2.1-or-later
// Whole files through the table, as a host drives an instance: the input (after two option
// bytes) is written as a file with the extension this target was built for, then create,
// select, start, detect and fetch up to a bound, one seek, a few more samples, destroy. Then
// the listing call on the file, and the same run on the first CEA-708 service it lists (a
// service's index lies past the two bits below).
//
// Option bytes: [0] bits 0-2 the user's character set (none, a few real ones, one iconv does
// not know), bits 3-4 the stream index to select; [1] the seek target in half seconds.
//
// After every input the temporary directory must be empty again and the process must hold no
// more descriptors on files than before: a leftover copy or descriptor aborts the run.
#include "HostApi/DemuxerApi.h"
#include "Host/Velk_Log/VelkLogHost.h"

#include <dirent.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

extern "C" int32_t ExportDemuxerAPIs(DemuxerApiTable* table);
extern "C" int32_t ListDemuxerStreams(uint32_t version, const wchar_t* path, const tag_DecoderParamSetting* param,
                                      DemuxerStreamEntry* entries, int32_t capacity);

namespace {

constexpr int kMaxSamples = 48;       // detections before the seek
constexpr int kMaxSamplesAfterSeek = 8;
constexpr int64_t kTicksPerHalfSecond = 5000000;

const wchar_t* const kCharsets[] = {nullptr, L"UTF-8", L"GBK", L"WINDOWS-1251",
                                    L"UTF-16LE", L"no-such-set", L"", nullptr};

struct Setup {
    DemuxerApiTable api{};
    std::string tmp_dir;   // what GetAppTmpPath reports
    std::string input;     // where each input is written
    int fds = 0;           // descriptors on files before the first input
};

std::string make_dir(const char* prefix) {
    const char* base = std::getenv("TMPDIR");
    std::string templ = std::string(base && *base ? base : "/tmp") + "/" + prefix + "-XXXXXX";
    if (!mkdtemp(templ.data())) {
        std::perror("mkdtemp");
        std::abort();
    }
    return templ;
}

// Entries of dir other than . and .., at most a few (a count, not a listing).
int count_entries(const std::string& dir) {
    int n = -2;
    if (DIR* d = opendir(dir.c_str())) {
        while (readdir(d)) ++n;
        closedir(d);
    }
    return n;
}

// Descriptors that name files: the pipes the sanitizers open to their symbolizer come and go.
int count_file_fds(bool list = false) {
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (dirent* e = readdir(d)) {
            char target[512] = {};
            const std::string link = std::string("/proc/self/fd/") + e->d_name;
            if (readlink(link.c_str(), target, sizeof target - 1) <= 0) continue;
            if (target[0] != '/' || std::strncmp(target, "/proc/", 6) == 0) continue;
            ++n;
            if (list) std::fprintf(stderr, "  fd %s -> %s\n", e->d_name, target);
        }
        closedir(d);
    }
    return n;
}

std::wstring widen_ascii(const std::string& s) { return std::wstring(s.begin(), s.end()); }

void drop_entry(const wchar_t*, const wchar_t*, void*) {}

Setup& setup() {
    static Setup s = [] {
        Setup init;
        ExportDemuxerAPIs(&init.api);
        av_log_set_level(AV_LOG_QUIET);
        // Lines are formatted (their arguments are read) and then dropped.
        VelkLogSetSink(drop_entry, nullptr);
        init.tmp_dir = make_dir("quobix-fuzz-tmp");
        VelkLogSetTmpPath(widen_ascii(init.tmp_dir).c_str());
        init.input = make_dir("quobix-fuzz-in") + "/input." QUOBIX_FUZZ_EXTENSION;
        init.fds = count_file_fds();
        return init;
    }();
    return s;
}

// Reads every byte the sample claims to have, so a plane or text that runs past its buffer
// is seen by ASan.
unsigned touch_sample(const MEDIA_FRAME* f) {
    unsigned sum = 0;
    auto add = [&sum](const uint8_t* p, int64_t n) {
        for (int64_t i = 0; i < n; ++i) sum += p[i];
    };
    if (f->kind == kSampleKindText) {
        add(f->data[0], int64_t{f->text_size} + 1);
    } else if (f->kind == kSampleKindPicture) {
        const int64_t luma = int64_t{f->width} * f->height;
        const int64_t chroma = int64_t{(f->width + 1) / 2} * ((f->height + 1) / 2);
        add(f->data[0], luma);
        add(f->data[1], chroma);
        add(f->data[2], chroma);
        add(f->data[3], luma);
    }
    return sum;
}

// Both deliveries of the current sample, as a host uses them after a detection. The copy's
// buffer is sized by the detection's count when there is one (it must cover the text), else by
// the text's own length, read through the pointer delivery first.
void fetch(const DemuxerApiTable& api, DemuxHandle h, uint32_t id, const uint32_t* reported) {
    MEDIA_FRAME* own = nullptr;
    if (api.demuxer_get_sample_api_for_mpdec(h, &own, id) != 1 || !own) return;
    volatile unsigned sink = touch_sample(own);
    (void)sink;
    size_t room = 0;
    if (own->kind == kSampleKindText) {
        if (own->text_size < 0) std::abort();
        if (reported && *reported < static_cast<uint32_t>(own->text_size)) std::abort();
        room = static_cast<size_t>(own->text_size);
    }
    std::vector<uint8_t> text(room + 1, 0);
    MEDIA_FRAME copy{};
    copy.data[0] = text.data();
    api.demuxer_get_sample_api(h, &copy, id);
}

void run(const Setup& s, const wchar_t* charset, int stream_index, int64_t seek_ticks) {
    const DemuxerApiTable& api = s.api;
    const std::wstring path = widen_ascii(s.input);
    tag_DecoderParamSetting param{};
    param.charenc = charset;
    DemuxHandle h = api.demuxer_create_api(path.c_str(), charset ? &param : nullptr);
    if (!h) return;
    const uint32_t id = DEMUXER_STREAM_ID_MARK | static_cast<uint32_t>(stream_index);
    api.demuxer_add_select_stream_api(h, id, 0);
    if (api.demuxer_start_api(h) == 1) {
        fetch(api, h, id, nullptr); // start does not report the primed sample's size
        uint32_t size = 0;
        for (int i = 0; i < kMaxSamples; ++i) {
            size = 0;
            const int32_t r = api.demuxer_detect_next_sample_api(h, nullptr, &size);
            if (r < 0) break;
            if (r == 1) fetch(api, h, id, &size);
        }
        if (api.demuxer_seek_api(h, seek_ticks, 0, 0) >= 0) {
            fetch(api, h, id, nullptr);
            for (int i = 0; i < kMaxSamplesAfterSeek; ++i) {
                size = 0;
                const int32_t r = api.demuxer_detect_next_sample_api(h, nullptr, &size);
                if (r < 0) break;
                if (r == 1) fetch(api, h, id, &size);
            }
        }
        api.getstreaminfo_api(h, 0);
    }
    api.demuxer_destroy_api(h);
}

// The listing of the input, checked against its own contract; the index of the first 708
// service it lists, or -1.
int listed_708_service(const Setup& s) {
    const std::wstring path = widen_ascii(s.input);
    constexpr int32_t kRoom = 64;
    DemuxerStreamEntry entries[kRoom];
    const int32_t count = ListDemuxerStreams(DEMUXER_STREAM_LIST_VERSION, path.c_str(), nullptr, entries, kRoom);
    int service = -1;
    uint32_t previous = 0;
    for (int32_t i = 0; i < count && i < kRoom; ++i) {
        const DemuxerStreamEntry& e = entries[i];
        if ((e.stream_id & DEMUXER_STREAM_ID_MARK_BITS) != DEMUXER_STREAM_ID_MARK || (i > 0 && e.stream_id <= previous) ||
            (e.sample_kind != kSampleKindText && e.sample_kind != kSampleKindPicture) ||
            std::memchr(e.language, 0, sizeof e.language) == nullptr || std::memchr(e.label, 0, sizeof e.label) == nullptr) {
            std::abort();
        }
        previous = e.stream_id;
        if (service < 0 && std::memcmp(&e.fourcc, "c708", 4) == 0) service = static_cast<int>(e.stream_id & DEMUXER_STREAM_INDEX_BITS);
    }
    return service;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const Setup& s = setup();
    FILE* f = std::fopen(s.input.c_str(), "wb");
    if (!f) std::abort();
    if (size > 2 && std::fwrite(data + 2, 1, size - 2, f) != size - 2) std::abort();
    std::fclose(f);

    run(s, kCharsets[data[0] & 7], (data[0] >> 3) & 3, int64_t{data[1]} * kTicksPerHalfSecond);
    const int dtvcc = listed_708_service(s);
    if (dtvcc >= 0) run(s, nullptr, dtvcc, int64_t{data[1]} * kTicksPerHalfSecond);

    if (count_entries(s.tmp_dir) != 0) {
        std::fprintf(stderr, "temporary copy left in %s\n", s.tmp_dir.c_str());
        std::abort();
    }
    if (count_file_fds() != s.fds) {
        std::fprintf(stderr, "descriptors on files: %d before, now:\n", s.fds);
        count_file_fds(true);
        std::abort();
    }
    return 0;
}
