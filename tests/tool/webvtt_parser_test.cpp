// SPDX-License-Identifier: LGPL-2.1-or-later
// The tool's WebVTT read by a real WebVTT parser: vtt.js (installed by scripts/install-deps)
// under node, which parses cue text into nodes as a browser's <track> does. What it shows is
// what a viewer would see; the SubRip of the same cues is checked beside it.
#include "tool_support.h"

#include "fixtures/captioned_video.h"
#include "fixtures/fixtures.h"
#include "support/plugin.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using tooltest::RunTool;

// Checks the tool's WebVTT by what a viewer of it would read. A test writes a media fixture into a
// scratch directory and runs the tool on it; ToolWebVttCues saves the output and ParseWithVttJs
// hands that file to a node script, whose JSON lines become cues with times in ms and plain text.
// CheckRows sets those cues and the tool's SubRip beside a table of expected texts, matched by
// position. The last test instead measures the number and times of the cues against the tool's own
// JSON output.
struct ParsedCue {
    int64_t start_ms = 0, end_ms = 0;
    std::string text;  // what the cue shows: tags and entities resolved
};

// The cues vtt.js reads from a WebVTT file; each parsing error fails the running test.
std::vector<ParsedCue> ParseWithVttJs(const std::string& vtt_path) {
    // Looked at first, so that a missing install gives one clear message instead of a failing node
    // run. The empty result then stops the callers at their check of the cue count.
    if (access(QUOBIX_VTTJS_DIR "/node_modules/vtt.js/package.json", R_OK) != 0) {
        ADD_FAILURE() << "vtt.js is not installed in " QUOBIX_VTTJS_DIR " (scripts/install-deps installs it)";
        return {};
    }
    tooltest::RunOptions options;
    // RunTool starts whichever program the options name, so node's output and exit status are
    // collected just as the tool's are.
    options.tool = QUOBIX_NODE;
    const tooltest::ToolResult run = RunTool({QUOBIX_VTTJS_DIR "/vtt_cues.js", vtt_path}, options);
    // Not fatal: the lines printed before a failing exit are still read, so errors they carry are
    // reported as well.
    EXPECT_EQ(run.exit_code, 0) << run.err;
    std::vector<ParsedCue> cues;
    for (const std::string& line : tooltest::SplitLines(run.out)) {
        const std::optional<tooltest::JsonObject> o = tooltest::ParseJsonObject(line);
        if (!o) {
            ADD_FAILURE() << "not a cue: " << line;
            continue;
        }
        // Asked before the cue fields are read, because at() throws for a key the object does not
        // have.
        if (o->count("error")) {
            ADD_FAILURE() << "vtt.js: " << o->at("error").str;
            continue;
        }
        cues.push_back({o->at("start").num, o->at("end").num, o->at("text").str});
    }
    return cues;
}

// The tool's WebVTT of path (stream: "" for its default choice), read back by vtt.js.
std::vector<ParsedCue> ToolWebVttCues(const qtest::ScratchDir& dir, const std::string& path,
                                      const std::string& stream = "") {
    std::vector<std::string> args = {"--format", "vtt"};
    // Without a stream the option is left out altogether, so that the tool makes its own choice.
    if (!stream.empty()) args.insert(args.end(), {"--stream", stream});
    args.push_back(path);
    const tooltest::ToolResult run = RunTool(args);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    // Each call uses this same name and parses the file before returning, so a fixture in the same
    // directory must not be called out.vtt.
    const std::string vtt = dir.file("out.vtt");
    qtest::WriteFile(vtt, run.out);
    return ParseWithVttJs(vtt);
}

// What shows and how SubRip writes it, for texts the renderers and parsers read differently
// from a plain copy.
struct ShownRow {
    const char* name;
    const char* text;               // the cue as it goes into the fixture
    const char* shown;              // vtt.js's text of the tool's WebVTT cue
    // One entry a line, without line feeds. SubRip keeps its italic tags here, while the shown
    // text above has them resolved.
    std::vector<std::string> srt;   // the tool's SubRip cue lines
};

// The rows pair inputs that are easily confused. Text between \p1 and \p0 is drawing commands and
// must not show, yet \pos also begins with \p and must hide nothing. The arrow separates the times
// of a WebVTT cue, so it has to survive inside the text without being read as a time line. A brace
// opens a block only when it is closed and not escaped.
const ShownRow kAssRows[] = {
    {"comment block", "{comment here}Hello", "Hello", {"Hello"}},
    {"block with a space first", "{ \\pos(150,101)}placed", "placed", {"placed"}},
    {"karaoke after spaces", "{      \\kf100}sung", "sung", {"sung"}},
    {"italics after a space", "{ \\i1}lean{\\i0} upright", "lean upright", {"<i>lean</i> upright"}},
    {"drawing", "{\\p1}m 0 0 l -82 166 100 100{\\p0}after the drawing", "after the drawing", {"after the drawing"}},
    {"drawing with a scale", "{\\pos(10,10)\\p4}m 0 0 l 5 5 {\\p0}text", "text", {"text"}},
    {"\\pos is no drawing", "{\\pos(1,2)}shown", "shown", {"shown"}},
    {"an arrow", "a --> b", "a --> b", {"a --> b"}},
    {"arrow at the end", "going -->", "going -->", {"going -->"}},
    {"arrow on the second line", "one\\Ntwo --> three", "one\ntwo --> three", {"one", "two --> three"}},
    {"escaped braces", "\\{not a block\\}", "{not a block}", {"{not a block}"}},
    {"unclosed brace", "open { brace", "open { brace", {"open { brace"}},
};

// The literal with the no-break space is split because a hex escape takes every hex digit that
// follows: the b of "break" would become part of \xA0. In the braces row both spaces around the
// block stay, hence two in "a  b".
const ShownRow kSubRipRows[] = {
    {"no-break space", "no&nbsp;break", "no\xC2\xA0" "break", {"no\xC2\xA0" "break"}},
    {"arrow", "from --> to", "from --> to", {"from --> to"}},
    {"braces", "a {comment} b", "a  b", {"a  b"}},
    {"ampersand", "fish &amp; chips", "fish & chips", {"fish & chips"}},
};

// Runs the tool twice on the same file, once for each format. Row i must describe event i of the
// fixture, since nothing but the position ties them together.
void CheckRows(const qtest::ScratchDir& dir, const std::string& path, const ShownRow* rows, size_t count) {
    const std::vector<ParsedCue> cues = ToolWebVttCues(dir, path);
    const tooltest::ToolResult srt = RunTool({"--format", "srt", path});
    ASSERT_EQ(srt.exit_code, 0) << srt.err;
    const std::vector<tooltest::SrtCue> srt_cues = tooltest::ParseSrt(srt.out);
    // Both counts are fatal checks, because the loop indexes both lists up to count.
    ASSERT_EQ(cues.size(), count);
    ASSERT_EQ(srt_cues.size(), count);
    for (size_t i = 0; i < count; ++i) {
        SCOPED_TRACE(rows[i].name);
        EXPECT_EQ(cues[i].text, rows[i].shown);
        EXPECT_EQ(srt_cues[i].lines, rows[i].srt);
    }
}

TEST(ToolWebVttParser, AssBlocksDrawingsAndArrowsShowAsARendererShowsThem) {
    qtest::ScratchDir dir;
    fixtures::MediaSpec media;
    media.codec = fixtures::Codec::Ass;
    // Event i starts at 2000 * i ms and lasts 1500, so row 3 runs from 6000 to 7500 and a gap of
    // 500 ms keeps neighbouring cues apart.
    for (size_t i = 0; i < std::size(kAssRows); ++i) {
        media.events.push_back({static_cast<int64_t>(i) * 2000, 1500, kAssRows[i].text, {}});
    }
    const std::string mkv = dir.file("ass.mkv");
    fixtures::Write(media, mkv);
    CheckRows(dir, mkv, kAssRows, std::size(kAssRows));
}

TEST(ToolWebVttParser, SubRipEntitiesAndBracesShowAsARendererShowsThem) {
    qtest::ScratchDir dir;
    std::vector<fixtures::Event> events;
    for (size_t i = 0; i < std::size(kSubRipRows); ++i) {
        events.push_back({static_cast<int64_t>(i) * 2000, 1500, kSubRipRows[i].text, {}});
    }
    const std::string srt = dir.file("cues.srt");
    fixtures::WriteSrtFile(srt, events);
    CheckRows(dir, srt, kSubRipRows, std::size(kSubRipRows));
}

// FFmpeg's WebVTT decoder keeps the line feed that ends a wvtt cue's payload.
TEST(ToolWebVttParser, AWvttCuesTrailingLineFeedMakesNoBlankLine) {
    qtest::ScratchDir dir;
    const std::string mp4 = dir.file("wvtt.mp4");
    // Both payloads end in a line feed; only that last one may go, as the break inside
    // "two\nlines" has to stay.
    fixtures::WriteMp4TextTrack(mp4, fixtures::WvttTrack({{1000, 2500, "first\n", {}}, {5000, 2500, "two\nlines\n", {}}}, 1, false));
    const std::vector<ParsedCue> cues = ToolWebVttCues(dir, mp4);
    ASSERT_EQ(cues.size(), 2u);
    EXPECT_EQ(cues[0].text, "first");
    EXPECT_EQ(cues[1].text, "two\nlines");
    const tooltest::ToolResult srt = RunTool({"--format", "srt", mp4});
    // Compared byte for byte, so a surplus blank line before the next number would be seen. The
    // first end time is 1000 + 2500 = 3500 ms.
    EXPECT_EQ(srt.out, "1\n00:00:01,000 --> 00:00:03,500\nfirst\n\n2\n00:00:05,000 --> 00:00:07,500\ntwo\nlines\n\n");
}

// A source of every text form the generator writes, with the stream to read ("" the tool's own
// choice).
struct Source {
    std::string name, path, stream;
};

std::vector<Source> EveryTextFixture(const qtest::ScratchDir& dir) {
    std::vector<Source> sources;
    // Only records the source: the file itself is written separately under the same name, and a
    // name used twice would make two sources share one file.
    const auto add = [&](const std::string& name, const std::string& file, const std::string& stream = "") {
        sources.push_back({name, dir.file(file), stream});
    };
    for (const char* preset : {"default-sample", "text-cues:30", "mov-text-mp4", "big-cue:3000"}) {
        // The part before the colon names the file: "text-cues:30" gives text-cues.media. Without
        // a colon find returns npos and substr keeps the whole name.
        const std::string file = std::string(preset).substr(0, std::string(preset).find(':')) + ".media";
        fixtures::WritePreset(preset, dir.file(file));
        add(preset, file);
    }
    const std::vector<fixtures::Event> cues = {
        {500, 1500, "plain", {}}, {2500, 1500, "two\nlines", {}}, {4500, 2000, "<i>italic</i> & <b>bold</b>", {}}};
    fixtures::WriteSrtFile(dir.file("cues.srt"), cues);
    add("SubRip file", "cues.srt");
    // The test later reads this file without telling the tool its encoding.
    fixtures::WriteSrtFile(dir.file("gbk.srt"), {{0, 1500, "你好，世界！", {}}, {2000, 1500, "春眠不觉晓", {}}}, "GBK");
    add("SubRip file in GBK", "gbk.srt");
    const std::vector<fixtures::Event> ass = {{500, 1500, "{\\i1}plain{\\i0}\\Nsecond", {}},
                                              {2500, 1500, "{\\pos(10,20)}placed", {}}};
    fixtures::WriteAssFile(dir.file("cues.ass"), ass);
    add("ASS file", "cues.ass");
    const std::vector<fixtures::Event> vtt = {{500, 1500, "plain", {}}, {2500, 1500, "<i>two</i>\nlines", {}}};
    // Written by hand with the times of the events above: 500 ms plus 1500 ms ends at 00:02.000.
    // The events themselves go into the Matroska and wvtt tracks below.
    qtest::WriteFile(dir.file("cues.vtt"),
                     "WEBVTT\n\n00:00.500 --> 00:02.000\nplain\n\n00:02.500 --> 00:04.000\n<i>two</i>\nlines {braced}\n");
    add("WebVTT file", "cues.vtt");
    for (const auto& [codec, name] : {std::pair{fixtures::Codec::SubRip, "subrip.mkv"},
                                      std::pair{fixtures::Codec::Ass, "ass.mkv"},
                                      std::pair{fixtures::Codec::WebVtt, "webvtt.mkv"}}) {
        fixtures::MediaSpec media;
        media.codec = codec;
        // SubRip and WebVTT share the <i> tag and the plain line feed, so one list serves both;
        // ASS needs override blocks and \N.
        media.events = codec == fixtures::Codec::Ass ? ass : vtt;
        fixtures::Write(media, dir.file(name));
        add(std::string("Matroska ") + fixtures::CodecName(codec), name);
    }
    fixtures::WriteMp4TextTrack(dir.file("wvtt.mp4"), fixtures::WvttTrack(vtt, 2, true));
    add("MP4 wvtt", "wvtt.mp4");
    const std::vector<fixtures::Event> ttml = {{500, 1500, "plain", {}}, {2500, 1500, "two<br/>lines", {}}};
    fixtures::WriteMp4TextTrack(dir.file("stpp.mp4"), fixtures::StppTrack(ttml, false));
    add("MP4 stpp", "stpp.mp4");
    qtest::WriteFile(dir.file("cues.ttml"), fixtures::TtmlDocument(ttml));
    add("TTML file", "cues.ttml");
    fixtures::WriteEia608Mov(dir.file("c608.mov"), {{1000, 2000, "HELLO", {}}, {4000, 2000, "WORLD", {}}});
    add("QuickTime c608", "c608.mov");
    fixtures::CaptionedVideoOptions options;
    options.script = fixtures::CaptionScript(100);
    fixtures::Cea608 cc;
    // Loaded off screen from picture 5, shown at 25 and erased at 75. The erase gives the cue its
    // end.
    options.script.put(5, cc.load_pop_on("HELLO"));
    options.script.put(25, cc.end_of_caption());
    options.script.put(75, cc.erase_displayed());
    fixtures::WriteCaptionedVideo(options, dir.file("captions.ts"));
    // The only source that names its stream, so both the JSON and the WebVTT run on it get
    // --stream 0.
    add("captions in H.264", "captions.ts", "0");
    return sources;
}

// Every text fixture: vtt.js reads as many cues as the tool delivered samples, at their times,
// and none shows ASS markup.
TEST(ToolWebVttParser, EveryTextFixtureParsesCueForCue) {
    qtest::ScratchDir dir;
    for (const Source& source : EveryTextFixture(dir)) {
        SCOPED_TRACE(source.name);
        std::vector<std::string> args = {"--format", "json"};
        if (!source.stream.empty()) args.insert(args.end(), {"--stream", source.stream});
        args.push_back(source.path);
        const tooltest::ToolResult json = RunTool(args);
        // Fatal checks in this loop end the whole test, so the sources after a failing one are not
        // tried.
        ASSERT_EQ(json.exit_code, 0) << json.err;
        std::vector<tooltest::JsonObject> samples;
        for (const std::string& line : tooltest::SplitLines(json.out)) {
            const std::optional<tooltest::JsonObject> o = tooltest::ParseJsonObject(line);
            ASSERT_TRUE(o) << line;
            // Objects of other kinds are passed over; the text ones alone have a cue to match.
            if (o->at("kind").str == "text") samples.push_back(*o);
        }
        // Without this, no samples and no cues would count as agreement.
        ASSERT_FALSE(samples.empty());

        const std::vector<ParsedCue> cues = ToolWebVttCues(dir, source.path, source.stream);
        ASSERT_EQ(cues.size(), samples.size());
        for (size_t i = 0; i < cues.size(); ++i) {
            SCOPED_TRACE("cue " + std::to_string(i + 1) + ": " + cues[i].text);
            // JSON times are in units of 100 ns, so 5000000 / 10000 gives 500 ms. A negative time
            // is expected as 0, since a WebVTT time has no sign.
            EXPECT_EQ(cues[i].start_ms, std::max<int64_t>(0, samples[i].at("start").num / 10000));
            EXPECT_EQ(cues[i].end_ms, std::max<int64_t>(0, samples[i].at("end").num / 10000));
            EXPECT_FALSE(cues[i].text.empty());
            // The parser has already resolved entities once, so an "&amp;" still visible here
            // means that the tool escaped the text twice.
            for (const char* markup : {"{\\", "\\N", "\\n", "\\h", "&nbsp;", "&amp;"}) {
                EXPECT_EQ(cues[i].text.find(markup), std::string::npos) << markup;
            }
            // An empty line ends a cue in WebVTT, so cue text cannot hold one.
            EXPECT_EQ(cues[i].text.find("\n\n"), std::string::npos);
        }
    }
}

}  // namespace
