// SPDX-License-Identifier: LGPL-2.1-or-later
#include "support/samples.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace qtest {

// Drains a running instance into plain values that outlive the plug-in's frames. Starting an
// instance primes its first sample, so ReadAll fetches once before it asks for a detection; after
// that, a detection that finds a sample is followed by one Fetch, which copies the text or planes
// out. StartedSamples and StartedTexts do this on an instance of their own, and RGB works on the
// copied planes.
void Sample::RGB(int px, int py, int& r, int& g, int& b) const {
    const double yy = 1.164 * (Y(px, py) - 16);
    const double uu = U(px, py) - 128;
    const double vv = V(px, py) - 128;
    // Adding 0.5 before the cast rounds to nearest: luma 235 with neutral chroma gives 254.916,
    // then 255.416, held to 255.
    auto clamp = [](double c) { return static_cast<int>(std::clamp(c + 0.5, 0.0, 255.0)); };
    r = clamp(yy + 1.596 * vv);
    g = clamp(yy - 0.392 * uu - 0.813 * vv);
    b = clamp(yy + 2.017 * uu);
}

Sample Fetch(DemuxHandle h, uint32_t stream_id, uint32_t size_out) {
    Sample s;
    MEDIA_FRAME* f = nullptr;
    EXPECT_EQ(Api().demuxer_get_sample_api_for_mpdec(h, &f, stream_id), 1);
    // The EXPECT above does not stop the function, so a null frame has to leave here with a
    // default Sample.
    if (!f) return s;
    s.kind = f->kind;
    s.start = f->timestamp;
    s.duration = f->duration;
    s.size_out = size_out;
    EXPECT_EQ(f->timestamp, f->timestamp_copy);
    if (f->kind == kSampleKindText) {
        s.text.assign(reinterpret_cast<const char*>(f->data[0]), static_cast<size_t>(f->text_size));
        EXPECT_EQ(f->data[0][f->text_size], 0) << "text not terminated";
    } else if (f->kind == kSampleKindPicture) {
        s.width = f->width;
        s.height = f->height;
        for (int i = 0; i < 3; ++i) s.linesize[i] = f->linesize[i];
        const size_t luma = static_cast<size_t>(f->width) * f->height;
        // Odd sizes round up: 5x3 has 15 luma bytes and 3 * 2 = 6 in each chroma plane. The copies
        // below take rows as lying end to end, without padding.
        const size_t chroma = static_cast<size_t>((f->width + 1) / 2) * ((f->height + 1) / 2);
        s.y.assign(f->data[0], f->data[0] + luma);
        s.u.assign(f->data[1], f->data[1] + chroma);
        s.v.assign(f->data[2], f->data[2] + chroma);
        s.a.assign(f->data[3], f->data[3] + luma);
    }
    return s;
}

std::vector<Sample> ReadAll(const Instance& inst, size_t max, int* empty_events) {
    std::vector<Sample> out;
    if (empty_events) *empty_events = 0;
    if (max == 0) return out;
    out.push_back(Fetch(inst.handle(), inst.stream_id()));
    while (out.size() < max) {
        uint32_t size = 0;
        const int32_t r = Api().demuxer_detect_next_sample_api(inst.handle(), nullptr, &size);
        if (r == -1) {
            // End of stream makes the deliveries refuse; a packet that failed to decode does not.
            MEDIA_FRAME* f = nullptr;
            if (Api().demuxer_get_sample_api_for_mpdec(inst.handle(), &f, inst.stream_id()) != 1) break;
            continue;
        }
        // An empty event takes no place in out, so max limits samples and not detections.
        if (r == 0) {
            if (empty_events) ++*empty_events;
            continue;
        }
        out.push_back(Fetch(inst.handle(), inst.stream_id(), size));
    }
    return out;
}

std::vector<Sample> StartedSamples(const std::string& path, int stream, const wchar_t* charset) {
    // Declared before the instance so that messages from its creation are in the dump too.
    LogCapture log;
    Instance inst(path, charset);
    const int32_t started = inst.select_and_start(stream);
    EXPECT_EQ(started, 1) << path << "\n" << log.dump();
    if (started != 1) return {};
    return ReadAll(inst);
}

std::vector<std::string> StartedTexts(const std::string& path, int stream, const wchar_t* charset) {
    std::vector<std::string> texts;
    for (const Sample& s : StartedSamples(path, stream, charset)) texts.push_back(s.text);
    return texts;
}

} // namespace qtest
