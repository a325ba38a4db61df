// SPDX-License-Identifier: LGPL-2.1-or-later
// TTML image subtitles (IMSC's image profile) through the table: PNGs embedded as base64, in
// files beside the document and as the sub-samples of an 'stpp' sample, each picture pixel
// for pixel against FFmpeg's own decoding of the PNG converted as every picture is; images
// showing together composed over their bounding box; the references and images refused.
#include "support/plugin.h"
#include "support/samples.h"
#include "timed_text_support.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace timed_text;
using qtest::WriteFile;

namespace {

const std::string kSmpte = "xmlns:smpte='http://www.smpte-ra.org/schemas/2052-1/2010/smpte'";

std::string Base64(const std::string& bytes) {
    static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const uint32_t v = (uint32_t{static_cast<uint8_t>(bytes[i])} << 16) |
                           (uint32_t{static_cast<uint8_t>(bytes[i + 1])} << 8) | static_cast<uint8_t>(bytes[i + 2]);
        for (int k = 18; k >= 0; k -= 6) out += kDigits[(v >> k) & 63];
        if (out.size() % 77 == 76) out += '\n';  // writers wrap lines: white space is allowed
    }
    if (i < bytes.size()) {
        uint32_t v = uint32_t{static_cast<uint8_t>(bytes[i])} << 16;
        if (i + 1 < bytes.size()) v |= uint32_t{static_cast<uint8_t>(bytes[i + 1])} << 8;
        out += kDigits[(v >> 18) & 63];
        out += kDigits[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? kDigits[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::string EmbeddedImage(const std::string& id, const std::string& png) {
    return "<smpte:image xml:id='" + id + "' imagetype='PNG' encoding='Base64'>" + Base64(png) + "</smpte:image>";
}

std::string Region(const std::string& id, int x, int y, int w, int h) {
    return "<region xml:id='" + id + "' tts:origin='" + std::to_string(x) + "px " + std::to_string(y) +
           "px' tts:extent='" + std::to_string(w) + "px " + std::to_string(h) + "px'/>";
}

// An image-profile document on a 640 x 480 root container.
std::string ImageTt(const std::string& body, const std::string& regions, const std::string& images = "") {
    return "<tt " + kNs + " " + kStyling + " " + kSmpte + " tts:extent='640px 480px'><head><metadata>" + images +
           "</metadata><layout>" + regions + "</layout></head><body>" + body + "</body></tt>";
}

std::string ImageDiv(const std::string& region, const std::string& ref, const std::string& begin,
                     const std::string& end) {
    return "<div region='" + region + "' begin='" + begin + "' end='" + end + "' smpte:backgroundImage='" + ref +
           "'/>";
}

// The picture sample equals the YUVA 4:2:0 conversion of the RGBA picture, plane by plane.
void ExpectPicture(const qtest::Sample& got, const fixtures::RgbaPicture& want) {
    ASSERT_EQ(got.kind, kSampleKindPicture);
    ASSERT_EQ(got.width, want.width);
    ASSERT_EQ(got.height, want.height);
    const fixtures::YuvaPicture yuva = fixtures::ToYuva420(want);
    const struct {
        const char* name;
        const std::vector<uint8_t>& got;
        const std::vector<uint8_t>& want;
    } kPlanes[] = {{"Y", got.y, yuva.y}, {"U", got.u, yuva.u}, {"V", got.v, yuva.v}, {"A", got.a, yuva.a}};
    for (const auto& plane : kPlanes) {
        ASSERT_EQ(plane.got.size(), plane.want.size()) << plane.name;
        const auto differ = std::mismatch(plane.got.begin(), plane.got.end(), plane.want.begin());
        EXPECT_TRUE(differ.first == plane.got.end())
            << plane.name << " differs at byte " << (differ.first - plane.got.begin()) << ": "
            << int{*differ.first} << " for " << int{*differ.second};
    }
}

// Both pictures in one over their bounding box: b at (dx, dy) from a's corner, drawn over it.
fixtures::RgbaPicture Composed(const fixtures::RgbaPicture& a, const fixtures::RgbaPicture& b, int dx, int dy) {
    fixtures::RgbaPicture out;
    out.width = std::max(a.width, dx + b.width);
    out.height = std::max(a.height, dy + b.height);
    out.rgba.assign(static_cast<size_t>(out.width) * out.height * 4, 0);
    auto draw = [&](const fixtures::RgbaPicture& p, int x, int y) {
        for (int row = 0; row < p.height; ++row)
            std::copy_n(p.rgba.begin() + static_cast<ptrdiff_t>(row) * p.width * 4, p.width * 4,
                        out.rgba.begin() + (static_cast<ptrdiff_t>(y + row) * out.width + x) * 4);
    };
    draw(a, 0, 0);
    draw(b, dx, dy);
    return out;
}

TEST(TtmlImages, AnEmbeddedPngIsOnePictureForItsInterval) {
    qtest::ScratchDir dir;
    const std::string png = fixtures::PatternPng(37, 21, 1);
    WriteFile(dir.file("one.ttml"),
              ImageTt(ImageDiv("r1", "#img1", "1s", "3.5s"), Region("r1", 100, 50, 37, 21), EmbeddedImage("img1", png)));
    qtest::Instance inst(dir.file("one.ttml"));
    ASSERT_EQ(inst.select_and_start(0), 1);
    EXPECT_EQ(qtest::Api().getstreaminfo_api(inst.handle(), 0)->sample_kind, kSampleKindPicture);
    const std::vector<qtest::Sample> got = qtest::ReadAll(inst);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].start, 1000 * kTicksPerMs);
    EXPECT_EQ(got[0].duration, 2500 * kTicksPerMs);
    ExpectPicture(got[0], fixtures::DecodePngRgba(png));
}

// a from 1 s to 5 s, b from 3 s to 7 s: a alone, both composed, b alone. A seek into the
// middle comes back to the composed picture.
TEST(TtmlImages, TwoAtOnceAreComposedOverTheirBoundingBox) {
    qtest::ScratchDir dir;
    const std::string a = fixtures::PatternPng(40, 20, 2), b = fixtures::PatternPng(30, 24, 3);
    const std::string regions = Region("top", 100, 40, 40, 20) + Region("low", 121, 51, 30, 24);
    WriteFile(dir.file("two.ttml"), ImageTt(ImageDiv("top", "#a", "1s", "5s") + ImageDiv("low", "#b", "3s", "7s"),
                                            regions, EmbeddedImage("a", a) + EmbeddedImage("b", b)));
    const fixtures::RgbaPicture ra = fixtures::DecodePngRgba(a), rb = fixtures::DecodePngRgba(b);
    qtest::Instance inst(dir.file("two.ttml"));
    ASSERT_EQ(inst.select_and_start(0), 1);
    const std::vector<qtest::Sample> got = qtest::ReadAll(inst);
    ASSERT_EQ(got.size(), 3u);
    const int64_t starts[] = {1000, 3000, 5000};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(got[i].start, starts[i] * kTicksPerMs);
        EXPECT_EQ(got[i].duration, 2000 * kTicksPerMs);
    }
    ExpectPicture(got[0], ra);
    ExpectPicture(got[1], Composed(ra, rb, 21, 11));
    ExpectPicture(got[2], rb);

    EXPECT_EQ(qtest::Api().demuxer_seek_api(inst.handle(), 4000 * kTicksPerMs, 0, 0), 3000 * kTicksPerMs);
    ExpectPicture(qtest::Fetch(inst.handle(), inst.stream_id()), Composed(ra, rb, 21, 11));
}

// IMSC 1.1's image element names a file beside the document; TTML2's data element holds one.
TEST(TtmlImages, FilesBesideTheDocumentAndImageElements) {
    qtest::ScratchDir dir;
    const std::string file_png = fixtures::PatternPng(16, 16, 4), data_png = fixtures::PatternPng(18, 10, 5);
    WriteFile(dir.file("sub1.png"), file_png);
    const std::string body = "<div region='r1' begin='0s' end='2s' smpte:backgroundImage='sub1.png'/>"
                             "<div region='r1' begin='2s' end='4s'><image src='#d1' type='image/png'/></div>";
    const std::string doc = "<tt " + kNs + " " + kStyling + " " + kSmpte +
                            " tts:extent='640px 480px'><head><resources><data xml:id='d1' type='image/png'>" +
                            Base64(data_png) + "</data></resources><layout>" + Region("r1", 0, 0, 64, 64) +
                            "</layout></head><body>" + body + "</body></tt>";
    WriteFile(dir.file("beside.ttml"), doc);
    qtest::Instance inst(dir.file("beside.ttml"));
    ASSERT_EQ(inst.select_and_start(0), 1);
    const std::vector<qtest::Sample> got = qtest::ReadAll(inst);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].start, 2000 * kTicksPerMs);
    ExpectPicture(got[0], fixtures::DecodePngRgba(file_png));
    ExpectPicture(got[1], fixtures::DecodePngRgba(data_png));
}

// Every reference but a plain name in the document's folder is refused with its line, and
// so is a PNG past the picture limit (from its header: nothing is decoded); the rest shows.
TEST(TtmlImages, ReferencesOutsideTheFolderAndOversizedPngsAreRefused) {
    qtest::ScratchDir dir;
    ASSERT_EQ(mkdir(dir.file("docs").c_str(), 0700), 0);
    const std::string png = fixtures::PatternPng(8, 8, 6);
    WriteFile(dir.file("outside.png"), png);
    ASSERT_EQ(symlink(dir.file("outside.png").c_str(), dir.file("docs/link.png").c_str()), 0);
    // A valid PNG start whose header claims 9000 x 9000 pixels.
    std::string huge = png;
    const char size[8] = {0, 0, 0x23, 0x28, 0, 0, 0x23, 0x28};
    huge.replace(16, 8, size, 8);
    WriteFile(dir.file("docs/huge.png"), huge);
    WriteFile(dir.file("docs/fine.png"), png);
    const std::string absolute = dir.file("outside.png");
    const struct {
        std::string ref;
        const char* logged;
    } kRefused[] = {
        {"../outside.png", "is not a file in the document's own folder"},
        {absolute, "is not a file in the document's own folder"},
        {"file:///etc/passwd", "is not a file in the document's own folder"},
        {"http://example.invalid/a.png", "is not a file in the document's own folder"},
        {"link.png", "leads out of the document's own folder"},
        {"huge.png", "9000 x 9000 pixels is larger than the picture limit"},
    };
    for (const auto& row : kRefused) {
        SCOPED_TRACE(row.ref);
        WriteFile(dir.file("docs/doc.ttml"), ImageTt(ImageDiv("r", row.ref, "1s", "2s") +
                                                         ImageDiv("r", "fine.png", "3s", "4s"),
                                                     Region("r", 10, 10, 8, 8)));
        qtest::LogCapture log;
        qtest::Instance inst(dir.file("docs/doc.ttml"));
        ASSERT_EQ(inst.select_and_start(0), 1) << log.dump();
        int empty = 0;
        const std::vector<qtest::Sample> got = qtest::ReadAll(inst, SIZE_MAX, &empty);
        EXPECT_NE(log.dump().find(row.logged), std::string::npos) << log.dump();
        // The refused image shows nothing (an empty picture); the fine one shows.
        ASSERT_FALSE(got.empty());
        const qtest::Sample& last = got.back();
        EXPECT_EQ(last.start, 3000 * kTicksPerMs);
        ExpectPicture(last, fixtures::DecodePngRgba(png));
    }
}

} // namespace

namespace {

// An image-profile 'stpp' track: each sample's document names its PNG sub-samples by URN.
// FFmpeg 5.1 reads no 'subs' box and hands over the whole sample: the images are found after
// the document, PNG by PNG.
TEST(TtmlImages, StppSamplesCarryTheirImagesAsSubSamples) {
    qtest::ScratchDir dir;
    const std::string a = fixtures::PatternPng(24, 12, 7), b = fixtures::PatternPng(15, 9, 8);
    const std::string c = fixtures::PatternPng(20, 20, 9);
    const std::string regions = Region("r1", 50, 400, 24, 12) + Region("r2", 60, 404, 15, 9);
    const std::string urn = "urn:mpeg:14496-30:subs:";
    fixtures::Mp4TextTrack track;
    track.codec = fixtures::Mp4TextCodec::Stpp;
    // Sample 1 (0-8 s): a from 1 s, b over it from 3 s to 5 s. Sample 2 (8-10 s): c.
    track.samples = {{8000, ImageTt(ImageDiv("r1", urn + "1", "1s", "8s") + ImageDiv("r2", urn + "2", "3s", "5s"),
                                    regions)},
                     {2000, ImageTt(ImageDiv("r1", urn + "1", "8s", "10s"), regions)}};
    track.images = {{a, b}, {c}};
    fixtures::WriteMp4TextTrack(dir.file("images.mp4"), track);

    qtest::Instance inst(dir.file("images.mp4"));
    ASSERT_EQ(inst.select_and_start(0), 1);
    EXPECT_EQ(qtest::Api().getstreaminfo_api(inst.handle(), 0)->sample_kind, kSampleKindPicture);
    const std::vector<qtest::Sample> got = qtest::ReadAll(inst);
    ASSERT_EQ(got.size(), 4u);
    const int64_t times[][2] = {{1000, 2000}, {3000, 2000}, {5000, 3000}, {8000, 2000}};
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE("sample " + std::to_string(i));
        EXPECT_EQ(got[i].start, times[i][0] * kTicksPerMs);
        EXPECT_EQ(got[i].duration, times[i][1] * kTicksPerMs);
    }
    const fixtures::RgbaPicture ra = fixtures::DecodePngRgba(a), rb = fixtures::DecodePngRgba(b);
    ExpectPicture(got[0], ra);
    ExpectPicture(got[1], Composed(ra, rb, 10, 4));
    ExpectPicture(got[2], ra);
    ExpectPicture(got[3], fixtures::DecodePngRgba(c));
}

} // namespace
