// SPDX-License-Identifier: LGPL-2.1-or-later
// TTML documents to display states: timing, text, styles, namespaces, character sets, and the
// documents that must be refused. Expected cues are worked out by hand from the TTML rules.
#include "text.h"
#include "timedtext.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cstdint>
#include <string>
#include <vector>

namespace {

// One tick is 100 ns, so a millisecond is 10,000 ticks.
constexpr int64_t kMs = 10000;  // ticks
constexpr int64_t kForever = kTimedTextUnbounded;

// Expected values are written in milliseconds to stay readable; kForever is the exception and
// stands for itself, not for a number of milliseconds.
struct Cue {
    int64_t begin_ms, end_ms;  // kForever: unbounded
    std::string text;
};

// A TTML document in the default TTML namespace; head and the root's ttp: attributes optional.
std::string tt(const std::string& body, const std::string& head = "", const std::string& params = "") {
    // The params text goes inside the root's start tag after the ttp: declaration, so attributes
    // such as ttp:frameRate='25' resolve there. Rows quote attributes with single quotes to stay
    // legible inside C++ strings.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<tt xmlns=\"http://www.w3.org/ns/ttml\" xmlns:tts=\"http://www.w3.org/ns/ttml#styling\""
           " xmlns:ttp=\"http://www.w3.org/ns/ttml#parameter\" " +
           params + "><head>" + head + "</head><body>" + body + "</body></tt>";
}

// Division drops anything below a millisecond, so these comparisons cannot see an error smaller
// than that. The unbounded mark is passed through undivided; divided, it would no longer equal
// kForever.
std::vector<Cue> to_ms(const std::vector<TimedCue>& cues) {
    std::vector<Cue> out;
    for (const TimedCue& c : cues)
        out.push_back({c.begin_ticks / kMs, c.end_ticks == kForever ? kForever : c.end_ticks / kMs, c.text});
    return out;
}

void expect_cues(const std::vector<Cue>& expected, const std::vector<TimedCue>& got) {
    std::vector<Cue> actual = to_ms(got);
    // Sizes must agree before the loop indexes both lists. A fatal failure leaves only this
    // function, so the caller carries on with its next row.
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("cue " + std::to_string(i));
        EXPECT_EQ(actual[i].begin_ms, expected[i].begin_ms);
        EXPECT_EQ(actual[i].end_ms, expected[i].end_ms);
        EXPECT_EQ(actual[i].text, expected[i].text);
    }
}

struct Row {
    const char* name;
    std::string document;
    std::vector<Cue> cues;
};

// Each row gets a fresh cue list and reason. A document that is refused fails fatally and ends the
// loop, so later rows are not run; a wrong cue does not. A null fallback means the caller names no
// character set.
void run_rows(const std::vector<Row>& rows, const char* fallback = nullptr) {
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<TimedCue> cues;
        std::string reason;
        ASSERT_TRUE(parse_ttml_document(row.document.data(), row.document.size(), fallback, &cues, &reason))
            << reason;
        expect_cues(row.cues, cues);
    }
}

// Worked values: 0.001h is 3.6 s and 0.1m is 6 s; frame 5 at 25 per second adds 0.2 s; 50f is 50 /
// 25 = 2 s; 15,000,000 ticks at 10,000,000 per second are 1.5 s. A begin that cannot be read
// counts as absent, so the paragraph starts at 0 and its end still holds.
TEST(TtmlTiming, TimeExpressions) {
    run_rows({
        {"clock times with and without fraction", tt("<p begin='00:00:01.5' end='00:00:02'>a</p>"),
         {{1500, 2000, "a"}}},
        {"offset times in h, m, s, ms", tt("<p begin='0.001h' end='0.1m'>a</p><p begin='7.25s' end='7500ms'>b</p>"),
         {{3600, 6000, "a"}, {7250, 7500, "b"}}},
        {"dur counts from begin", tt("<p begin='1s' dur='2s'>a</p>"), {{1000, 3000, "a"}}},
        {"end and dur: the earlier end wins", tt("<p begin='1s' end='5s' dur='2s'>a</p>"), {{1000, 3000, "a"}}},
        {"frames and f offsets at 25 fps",
         tt("<p begin='00:00:01:05' end='00:00:02:00'>a</p><p begin='50f' end='75f'>b</p>", "", "ttp:frameRate='25'"),
         {{1200, 2000, "a"}, {2000, 3000, "b"}}},
        // 30 frames at 30000/1001 frames per second last 1.001 s.
        {"frame rate multiplier",
         tt("<p begin='00:00:00:30' end='00:00:02:00'>a</p>", "", "ttp:frameRate='30' ttp:frameRateMultiplier='1000 1001'"),
         {{1001, 2000, "a"}}},
        // 1 s + (10 + 1/2) frames / 25.
        {"sub-frames", tt("<p begin='00:00:01:10.1' end='2s'>a</p>", "", "ttp:frameRate='25' ttp:subFrameRate='2'"),
         {{1420, 2000, "a"}}},
        {"ticks at ttp:tickRate", tt("<p begin='15000000t' end='20000000t'>a</p>", "", "ttp:tickRate='10000000'"),
         {{1500, 2000, "a"}}},
        // Without ttp:tickRate: frame rate times sub-frame rate when a frame rate is given, else 1.
        {"tick rate from the frame rate", tt("<p begin='50t' end='75t'>a</p>", "", "ttp:frameRate='25'"),
         {{2000, 3000, "a"}}},
        {"one tick per second by default", tt("<p begin='3t' end='4t'>a</p>"), {{3000, 4000, "a"}}},
        {"an unreadable time is left out", tt("<p begin='soon' end='2s'>a</p>"), {{0, 2000, "a"}}},
    });
}

// Begin and end are offsets from the parent's begin, and the result is cut to the parent's
// interval. In the third row the paragraph begins at 1 + 1 = 2 s and takes its end, 4 s, from the
// div. In the seq container C starts one second after B ended, at 3 + 1 = 4 s.
TEST(TtmlTiming, ContainersAndNesting) {
    // An interval in which nothing shows gives no cue: the seq paragraph runs to 9 s, but its last
    // span ends at 4 s and so does the output. When B is absent, the blanks on both sides of it
    // collapse into one, hence "A C".
    run_rows({
        {"times count from the parent's begin", tt("<div begin='10s'><p begin='1s' end='2s'>a</p></div>"),
         {{11000, 12000, "a"}}},
        {"a child is clipped to its parent", tt("<div end='5s'><p begin='4s' end='10s'>a</p></div>"),
         {{4000, 5000, "a"}}},
        {"no end: ends with the parent", tt("<div begin='1s' end='4s'><p begin='1s'>a</p></div>"),
         {{2000, 4000, "a"}}},
        {"no end anywhere: unbounded", tt("<p begin='3s'>a</p>"), {{3000, kForever, "a"}}},
        // In a seq container each child begins where the one before ended.
        {"seq container",
         tt("<div timeContainer='seq'><p dur='1s'>A</p><p dur='2s'>B</p><p begin='1s' dur='1s'>C</p></div>"),
         {{0, 1000, "A"}, {1000, 3000, "B"}, {4000, 5000, "C"}}},
        {"seq spans inside a p",
         tt("<p begin='1s' end='9s' timeContainer='seq'><span dur='1s'>one</span><span dur='2s'>two</span></p>"),
         {{1000, 2000, "one"}, {2000, 4000, "two"}}},
        // One cue per distinct interval of what the paragraph shows.
        {"spans with their own times",
         tt("<p begin='0s' end='4s'>A <span begin='1s' end='2s'>B</span> C</p>"),
         {{0, 1000, "A C"}, {1000, 2000, "A B C"}, {2000, 4000, "A C"}}},
        {"a span later than its p's end never shows",
         tt("<p begin='1s' end='2s'>A<span begin='5s'> late</span></p>"), {{1000, 2000, "A"}}},
    });
}

// Time is cut at the points where something appears or disappears, and each piece becomes one cue
// holding all the text visible in it. Paragraphs at 0-2 s and 1-3 s thus give three cues, the
// middle one with both lines. Pieces that touch and have equal text are joined again.
TEST(TtmlTiming, CuesShowingTogether) {
    // Two regions have no times of their own. The third is active from 1 s to 2 s only, which
    // limits whatever is placed in it.
    std::string regions = "<layout><region xml:id='top'/><region xml:id='bottom'/>"
                          "<region xml:id='timed' begin='1s' end='2s'/></layout>";
    run_rows({
        {"overlapping paragraphs become display states",
         tt("<p begin='0s' end='2s'>one</p><p begin='1s' end='3s'>two</p>"),
         {{0, 1000, "one"}, {1000, 2000, "one\ntwo"}, {2000, 3000, "two"}}},
        {"two regions at once, in document order",
         tt("<p region='bottom' begin='0s' end='2s'>low</p><p region='top' begin='0s' end='2s'>high</p>", regions),
         {{0, 2000, "low\nhigh"}}},
        {"a region shows content only while active",
         tt("<p region='timed' begin='0s' end='3s'>in region</p>", regions), {{1000, 2000, "in region"}}},
        {"neighbours with the same text merge", tt("<p begin='0s' end='1s'>same</p><p begin='1s' end='2s'>same</p>"),
         {{0, 2000, "same"}}},
        {"a gap keeps two cues apart", tt("<p begin='0s' end='1s'>x</p><p begin='2s' end='3s'>x</p>"),
         {{0, 1000, "x"}, {2000, 3000, "x"}}},
        {"an empty document", "<tt xmlns='http://www.w3.org/ns/ttml'/>", {}},
    });
}

// The cue text is meant for SubRip, which explains two rules. Literal <, > and & come out as
// entities so that they are not taken for tags, and line breaks are never doubled or left at an
// edge. With default white space, a run of blanks, tabs and line feeds becomes one space, and
// blanks next to a break disappear.
TEST(TtmlText, WhiteSpaceBreaksAndEscapes) {
    run_rows({
        {"default white space collapses", tt("<p begin='0s' end='1s'>\n   Line \t one  <br/>  line\n two  </p>"),
         {{0, 1000, "Line one\nline two"}}},
        {"xml:space preserve keeps blanks and line feeds",
         tt("<p begin='0s' end='1s' xml:space='preserve'>a  b\nc</p>"), {{0, 1000, "a  b\nc"}}},
        // An empty line would end a SubRip cue.
        {"breaks never make empty lines", tt("<p begin='0s' end='1s'><br/>a<br/><br/>b<br/></p>"),
         {{0, 1000, "a\nb"}}},
        {"space between spans survives", tt("<p begin='0s' end='1s'><span>a</span> <span>b</span></p>"),
         {{0, 1000, "a b"}}},
        {"markup characters become entities", tt("<p begin='0s' end='1s'>a &lt; b &amp; c &gt; d</p>"),
         {{0, 1000, "a &lt; b &amp; c &gt; d"}}},
        {"CDATA is text", tt("<p begin='0s' end='1s'><![CDATA[<b>]]></p>"), {{0, 1000, "&lt;b&gt;"}}},
        {"metadata and foreign elements do not show",
         tt("<p begin='0s' end='1s'>a<metadata>meta</metadata><x:y xmlns:x='urn:x'>foreign</x:y>b</p>"),
         {{0, 1000, "ab"}}},
        {"text outside p does not show", tt("<div>loose<p begin='0s' end='1s'>a</p></div>"), {{0, 1000, "a"}}},
    });
}

// Visibility is inherited and can be switched back on by a descendant, whereas display none
// removes the whole subtree, including the nested span. Inline attributes win over a referenced
// style, and region styles reach the text by inheritance.
TEST(TtmlText, StylesHiddenItalicBold) {
    // The first two styles form a chain: bold_it adds bold to the italic it takes from it. The two
    // loop styles refer to each other, so following references without a stop would not end; the
    // italic of loop1 must still be found.
    std::string head = "<styling>"
                       "<style xml:id='it' tts:fontStyle='italic'/>"
                       "<style xml:id='bold_it' style='it' tts:fontWeight='bold'/>"
                       "<style xml:id='hidden' tts:visibility='hidden'/>"
                       "<style xml:id='gone' tts:display='none'/>"
                       "<style xml:id='loop1' style='loop2' tts:fontStyle='italic'/>"
                       "<style xml:id='loop2' style='loop1'/>"
                       "</styling><layout>"
                       "<region xml:id='italic_region' tts:fontStyle='italic'/>"
                       "<region xml:id='hidden_region'><style tts:visibility='hidden'/></region>"
                       "</layout>";
    // Wraps inline content in one paragraph lasting a second, with the shared styles as head, so
    // those rows differ only in markup. Rows that put the region on the paragraph itself build
    // their document directly.
    auto p = [&](const std::string& content) { return tt("<p begin='0s' end='1s'>" + content + "</p>", head); };
    run_rows({
        {"inline visibility hidden", p("a<span tts:visibility='hidden'>b</span>c"), {{0, 1000, "ac"}}},
        {"display none by a style reference", p("a<span style='gone'>b<span>c</span></span>d"), {{0, 1000, "ad"}}},
        {"visible again inside hidden", p("<span style='hidden'>x<span tts:visibility='visible'>y</span></span>"),
         {{0, 1000, "y"}}},
        {"hidden by the region's nested style",
         tt("<p region='hidden_region' begin='0s' end='1s'>a</p><p begin='0s' end='1s'>b</p>", head), {{0, 1000, "b"}}},
        {"inline italic and bold", p("<span tts:fontStyle='italic'>i</span> <span tts:fontWeight='bold'>b</span>"),
         {{0, 1000, "<i>i</i> <b>b</b>"}}},
        {"oblique is italic", p("<span tts:fontStyle='oblique'>o</span>"), {{0, 1000, "<i>o</i>"}}},
        {"a style chain", p("<span style='bold_it'>x</span>"), {{0, 1000, "<b><i>x</i></b>"}}},
        {"inline overrides the referenced style", p("<span style='bold_it' tts:fontWeight='normal'>x</span>"),
         {{0, 1000, "<i>x</i>"}}},
        {"region style is inherited", tt("<p region='italic_region' begin='0s' end='1s'>r<span tts:fontStyle='normal'>n</span></p>", head),
         {{0, 1000, "<i>r</i>n"}}},
        {"a style cycle ends", p("<span style='loop1'>x</span>"), {{0, 1000, "<i>x</i>"}}},
        {"italic across a line break", p("<span tts:fontStyle='italic'>a<br/>b</span>"), {{0, 1000, "<i>a\nb</i>"}}},
        {"ruby annotations are left out",
         p("<span tts:ruby='container'><span tts:ruby='base'>漢</span><span tts:ruby='delimiter'>(</span>"
           "<span tts:ruby='text'>kan</span><span tts:ruby='delimiter'>)</span></span>字"),
         {{0, 1000, "漢字"}}},
    });
}

// <set> changes the styles that decide what shows, and italics and bold, for its own
// interval, timed as any other child of the element it sits in.
TEST(TtmlAnimation, SetChangesWhatShows) {
    const std::string animations = "<animation><set xml:id='flash' begin='1s' dur='1s' tts:display='none'/>"
                                   "<set xml:id='lean' begin='0s' end='1s' tts:fontStyle='italic'/></animation>";
    const std::string layout = "<layout><region xml:id='r'><set begin='1s' end='2s' tts:visibility='hidden'/></region>"
                               "<region xml:id='late' begin='10s'><set begin='1s' end='2s' tts:fontWeight='bold'/>"
                               "</region></layout>";
    run_rows({
        {"display auto for a while", tt("<p begin='0s' end='10s' tts:display='none'>"
                                        "<set begin='5s' end='10s' tts:display='auto'/>shown</p>"),
         {{5000, 10000, "shown"}}},
        {"display none for a while", tt("<p begin='0s' end='3s'>a <span>b<set begin='1s' end='2s' tts:display='none'/>"
                                        "</span></p>"),
         {{0, 1000, "a b"}, {1000, 2000, "a"}, {2000, 3000, "a b"}}},
        {"visibility hidden for a while", tt("<p begin='0s' end='3s'>a<set begin='1s' end='2s' "
                                             "tts:visibility='hidden'/></p><p begin='0s' end='3s'>b</p>"),
         {{0, 1000, "a\nb"}, {1000, 2000, "b"}, {2000, 3000, "a\nb"}}},
        {"italic for a while", tt("<p begin='0s' end='3s'>x<set begin='1s' end='2s' tts:fontStyle='italic'/></p>"),
         {{0, 1000, "x"}, {1000, 2000, "<i>x</i>"}, {2000, 3000, "x"}}},
        // The set counts from its div's begin, and the div's bold is inherited by both lines.
        {"bold on a div, from the div's begin",
         tt("<div begin='1s' end='7s'><set begin='2s' end='4s' tts:fontWeight='bold'/><p>a</p><p>b</p></div>"),
         {{1000, 3000, "a\nb"}, {3000, 5000, "<b>a\nb</b>"}, {5000, 7000, "a\nb"}}},
        {"a set over the element's own style", tt("<p begin='0s' end='2s' tts:fontWeight='bold'>"
                                                  "<set begin='1s' end='2s' tts:fontWeight='normal'/>x</p>"),
         {{0, 1000, "<b>x</b>"}, {1000, 2000, "x"}}},
        {"the later of two sets wins", tt("<p begin='0s' end='3s'><set begin='0s' end='3s' tts:fontStyle='italic'/>"
                                          "<set begin='1s' end='2s' tts:fontStyle='normal'/>x</p>"),
         {{0, 1000, "<i>x</i>"}, {1000, 2000, "x"}, {2000, 3000, "<i>x</i>"}}},
        {"without an end it lasts as its parent",
         tt("<p begin='0s' end='3s'><set begin='1s' tts:fontWeight='bold'/>x</p>"), {{0, 1000, "x"}, {1000, 3000, "<b>x</b>"}}},
        {"clipped to its parent", tt("<p begin='0s' end='2s'><set begin='1s' end='9s' tts:fontStyle='italic'/>x</p>"),
         {{0, 1000, "x"}, {1000, 2000, "<i>x</i>"}}},
        {"in a seq container it takes its turn",
         tt("<div timeContainer='seq'><set dur='2s' tts:fontStyle='italic'/><p dur='3s'>after</p></div>"),
         {{2000, 5000, "after"}}},
        {"a style that is not kept changes nothing",
         tt("<p begin='0s' end='3s'><set begin='1s' end='2s' tts:color='red'/>x</p>"), {{0, 3000, "x"}}},
        {"on a region, for the content in it",
         tt("<p region='r' begin='0s' end='3s'>a</p><p region='late' begin='10s' end='13s'>c</p>", layout),
         {{0, 1000, "a"}, {2000, 3000, "a"}, {10000, 11000, "c"}, {11000, 12000, "<b>c</b>"}, {12000, 13000, "c"}}},
        {"the element's own style over its region's set",
         tt("<p region='r' begin='0s' end='3s' tts:visibility='visible'>a</p>", layout), {{0, 3000, "a"}}},
        {"by reference, from the referring element's begin",
         tt("<p begin='2s' end='5s' animate='flash lean'>x</p><p begin='0s' end='1s' animate='missing'>y</p>",
            animations),
         {{0, 1000, "y"}, {2000, 3000, "<i>x</i>"}, {4000, 5000, "x"}}},
        {"a set's content and text never show",
         tt("<p begin='0s' end='1s'>a<set begin='0s' end='1s' tts:fontStyle='italic'>b<span>c</span></set></p>"),
         {{0, 1000, "<i>a</i>"}}},
    });
}

// TTML2's initial values, the root's xml:space, and the white space of ruby containers.
TEST(TtmlText, InitialValuesRootSpaceAndRuby) {
    auto p = [](const std::string& content) { return "<p begin='0s' end='1s'>" + content + "</p>"; };
    const std::string italic_initial = "<styling><initial tts:fontStyle='italic'/>"
                                       "<style xml:id='upright' tts:fontStyle='normal'/></styling>";
    run_rows({
        {"an initial value", tt(p("x <span tts:fontStyle='normal'>y</span> <span style='upright'>z</span>"),
                                italic_initial),
         {{0, 1000, "<i>x</i> y z"}}},
        {"initial visibility hidden", tt(p("x <span tts:visibility='visible'>y</span>"),
                                         "<styling><initial tts:visibility='hidden'/></styling>"),
         {{0, 1000, "y"}}},
        // tts:display is not inherited: every element that says nothing takes the initial none.
        {"initial display none",
         tt("<div tts:display='auto'><p begin='0s' end='1s' tts:display='auto'>shown</p><p begin='0s' end='1s'>not</p>"
            "</div>", "<styling><initial tts:display='none'/></styling>"),
         {}},
        {"the later initial wins", tt(p("x"), "<styling><initial tts:fontWeight='bold'/>"
                                             "<initial tts:fontWeight='normal'/></styling>"),
         {{0, 1000, "x"}}},
        {"xml:space preserve on the root",
         tt(p("a  b\nc"), "", "xml:space='preserve'"), {{0, 1000, "a  b\nc"}}},
        {"a p takes default back",
         tt("<p begin='0s' end='1s' xml:space='default'>a  b\nc</p>", "", "xml:space='preserve'"), {{0, 1000, "a b c"}}},
        {"no space after a ruby base",
         tt(p("<span tts:ruby='container'>\n <span tts:ruby='base'>東南</span>\n <span tts:ruby='text'>とうなん"
              "</span>\n</span>の方角")),
         {{0, 1000, "東南の方角"}}},
        {"ruby base and text containers",
         tt(p("<span tts:ruby='container'> <span tts:ruby='baseContainer'> <span tts:ruby='base'>山</span> </span> "
              "<span tts:ruby='textContainer'> <span tts:ruby='text'>やま</span> </span> </span>の")),
         {{0, 1000, "山の"}}},
        {"a ruby container by style reference",
         tt(p("<span style='rc'> <span tts:ruby='base'>山</span> <span tts:ruby='text'>やま</span> </span>の"),
            "<styling><style xml:id='rc' tts:ruby='container'/></styling>"),
         {{0, 1000, "山の"}}},
        // Not valid TTML, but what it says is text: only white space is left out.
        {"text straight in a ruby container stays", tt(p("<span tts:ruby='container'>漢 <span tts:ruby='text'>kan"
                                                          "</span></span>字")),
         {{0, 1000, "漢 字"}}},
    });
}

TEST(TtmlNamespaces, PrefixesOldDfxpAndNone) {
    // The same paragraph goes into documents that bind tts: to different namespaces, or to none.
    // Its italic survives only if each of those is recognised as the styling namespace.
    const std::string p = "<p begin='1s' end='2s' tts:fontStyle='italic'>a</p>";
    run_rows({
        {"TTML under a prefix",
         "<tt:tt xmlns:tt='http://www.w3.org/ns/ttml' xmlns:s='http://www.w3.org/ns/ttml#styling'><tt:body>"
         "<tt:div><tt:p begin='1s' end='2s' s:fontStyle='italic'>a</tt:p></tt:div></tt:body></tt:tt>",
         {{1000, 2000, "<i>a</i>"}}},
        {"old DFXP 2006/10",
         "<tt xmlns='http://www.w3.org/2006/10/ttaf1' xmlns:tts='http://www.w3.org/2006/10/ttaf1#styling'>"
         "<body>" + p + "</body></tt>",
         {{1000, 2000, "<i>a</i>"}}},
        {"old DFXP 2006/04 with #style",
         "<tt xmlns='http://www.w3.org/2006/04/ttaf1' xmlns:tts='http://www.w3.org/2006/04/ttaf1#style'>"
         "<body>" + p + "</body></tt>",
         {{1000, 2000, "<i>a</i>"}}},
        {"no namespace, tts: unbound", "<tt><body>" + p + "</body></tt>", {{1000, 2000, "<i>a</i>"}}},
        // libxml2 reports the binding of the XML namespace to another prefix and reads on.
        {"a namespace error is not a refusal",
         "<tt xmlns='http://www.w3.org/ns/ttml' xmlns:id='http://www.w3.org/XML/1998/namespace'><body>"
         "<p begin='1s' end='2s'>a</p></body></tt>",
         {{1000, 2000, "a"}}},
    });
}

// UTF-16LE with a byte-order mark, from UTF-8 text of the Basic Multilingual Plane.
std::string utf16le(const std::string& utf8) {
    // The mark FF FE says low byte first. ASCII characters get a zero high byte, so the result
    // contains zero bytes and has to be handled by size, not as a C string.
    std::string out = "\xFF\xFE";
    for (size_t i = 0; i < utf8.size();) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        uint32_t cp;
        int n;
        // The lead byte gives the length: below 0x80 one byte, below 0xE0 two, otherwise three.
        // Four-byte sequences would be misread, so the input must stay within the Basic
        // Multilingual Plane.
        if (c < 0x80) cp = c, n = 1;
        else if (c < 0xE0) cp = c & 0x1F, n = 2;
        else cp = c & 0x0F, n = 3;
        // Each continuation byte adds six bits: C3 A9 gives 3, then (3 << 6) | 0x29 = 0xE9.
        for (int k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        i += static_cast<size_t>(n);
        // Low byte first, to match the mark at the start: é goes out as E9 00.
        out += static_cast<char>(cp & 0xFF);
        out += static_cast<char>(cp >> 8);
    }
    return out;
}

TEST(TtmlCharset, DocumentsOwnSetThenFallback) {
    // The byte E9 is é in Latin-1 but not valid UTF-8 here, since it would open a three-byte
    // sequence and '<' cannot continue one. That failure is what makes the parser turn to the
    // fallback set.
    std::string body = "<tt xmlns='http://www.w3.org/ns/ttml'><body><p begin='0s' end='1s'>caf\xE9</p></body></tt>";
    run_rows({{"UTF-16 with a byte-order mark",
               utf16le("<?xml version=\"1.0\" encoding=\"UTF-16\"?><tt xmlns='http://www.w3.org/ns/ttml'><body>"
                       "<p begin='0s' end='1s'>Привет, café</p></body></tt>"),
               {{0, 1000, "Привет, café"}}},
              {"declared ISO-8859-1", "<?xml version='1.0' encoding='ISO-8859-1'?>" + body, {{0, 1000, "café"}}}});
    // Without a declaration the bytes are read as UTF-8 first, and in the caller's set when they are not.
    run_rows({{"undeclared Latin-1 read in the fallback set", body, {{0, 1000, "café"}}},
              {"undeclared UTF-8 stays UTF-8 whatever the fallback",
               "<tt xmlns='http://www.w3.org/ns/ttml'><body><p begin='0s' end='1s'>caf\xC3\xA9</p></body></tt>",
               {{0, 1000, "café"}}}},
             "WINDOWS-1252");
}

// A document to refuse, with a piece of the reason the caller logs.
struct Refusal {
    const char* name;
    std::string document;
    const char* reason;
};

TEST(TtmlRefusals, HostileAndForeignDocuments) {
    std::string laughs = "<?xml version='1.0'?><!DOCTYPE tt [<!ENTITY l0 'ha'>";
    for (int i = 1; i < 10; ++i) {
        std::string prev = "&l" + std::to_string(i - 1) + ";";
        std::string ten;
        for (int k = 0; k < 10; ++k) ten += prev;
        laughs += "<!ENTITY l" + std::to_string(i) + " '" + ten + "'>";
    }
    laughs += "]><tt xmlns='http://www.w3.org/ns/ttml'><body><p>&l9;</p></body></tt>";
    std::string deep = "<tt xmlns='http://www.w3.org/ns/ttml'><body><p>";
    for (int i = 0; i < 10000; ++i) deep += "<span>";
    deep += "x";
    for (int i = 0; i < 10000; ++i) deep += "</span>";
    deep += "</p></body></tt>";
    std::string huge = "<tt xmlns='http://www.w3.org/ns/ttml'><body><p begin='0s' end='1s'>";
    huge.append(size_t{100} << 20, 'a');
    huge += "</p></body></tt>";
    const Refusal rows[] = {
        {"not well-formed", "<tt xmlns='http://www.w3.org/ns/ttml'><body><p>a</span></body></tt>", "not well-formed"},
        {"cut short", "<tt xmlns='http://www.w3.org/ns/ttml'><body><p>a", "not well-formed"},
        {"root is not tt", "<html><body/></html>", "root element is not tt"},
        {"tt in another namespace", "<tt xmlns='urn:other'/>", "root element is not tt"},
        {"empty input", "", "empty"},
        {"billion laughs", laughs, "declares entities"},
        {"external entity",
         "<?xml version='1.0'?><!DOCTYPE tt [<!ENTITY x SYSTEM 'file:///etc/passwd'>]>"
         "<tt xmlns='http://www.w3.org/ns/ttml'><body><p>&x;</p></body></tt>",
         "declares entities"},
        {"undeclared entity", "<tt xmlns='http://www.w3.org/ns/ttml'><body><p>&x;</p></body></tt>", "not well-formed"},
        {"10,000-deep nesting", deep, "too deeply"},
        {"100 MB in one text node", huge, "too much text"},
    };
    for (const Refusal& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<TimedCue> cues;
        std::string reason;
        EXPECT_FALSE(parse_ttml_document(row.document.data(), row.document.size(), "UTF-8", &cues, &reason));
        EXPECT_NE(reason.find(row.reason), std::string::npos) << reason;
        EXPECT_TRUE(cues.empty());
    }
}

// The element bound counts elements, never text; animations that would cut the text into
// pieces without end are refused after bounded work.
TEST(TtmlRefusals, ElementsAndAnimationsAreBounded) {
    std::string cues;  // one p and one text each: 300,002 nodes
    for (int i = 0; i < 150001; ++i)
        cues += "<p begin='" + std::to_string(2 * i) + "s' end='" + std::to_string(2 * i + 1) + "s'>x</p>";
    std::vector<TimedCue> states;
    std::string reason;
    const std::string long_document = tt(cues);
    ASSERT_TRUE(parse_ttml_document(long_document.data(), long_document.size(), nullptr, &states, &reason)) << reason;
    ASSERT_EQ(states.size(), 150001u);
    EXPECT_EQ(states.back().begin_ticks, 300000 * 1000 * kMs);

    // tt, body and p, then spans up to the bound, and one past it.
    auto spans = [](size_t elements) {
        std::string doc = "<tt xmlns='http://www.w3.org/ns/ttml'><body><p begin='0s' end='1s'>";
        for (size_t i = 3; i < elements; ++i) doc += "<span/>";
        return doc + "x</p></body></tt>";
    };
    const std::string at_bound = spans(kTtmlMaxElements), past_bound = spans(kTtmlMaxElements + 1);
    EXPECT_TRUE(parse_ttml_document(at_bound.data(), at_bound.size(), nullptr, &states, &reason)) << reason;
    EXPECT_FALSE(parse_ttml_document(past_bound.data(), past_bound.size(), nullptr, &states, &reason));
    EXPECT_NE(reason.find("more than 1000000 elements"), std::string::npos) << reason;

    // Every set toggles italics over all the text: 40,000 pieces of 2,000 texts each.
    std::string toggles = "<p begin='0s' end='100000s'>";
    for (int i = 0; i < 20000; ++i)
        toggles += "<set begin='" + std::to_string(2 * i) + "s' dur='1s' tts:fontStyle='italic'/>";
    for (int i = 0; i < 2000; ++i) toggles += "<span>t</span>";
    toggles += "</p>";
    const std::string animated = tt(toggles);
    EXPECT_FALSE(parse_ttml_document(animated.data(), animated.size(), nullptr, &states, &reason));
    EXPECT_NE(reason.find("set animations"), std::string::npos) << reason;
    EXPECT_TRUE(states.empty());
}

// The decision rests on the root's start tag. Documents that break off after it still count as
// TTML, although the full parser would refuse them as not well-formed.
TEST(TtmlSniffing, RootDecides) {
    struct {
        const char* name;
        std::string bytes;
        bool ttml;
    } rows[] = {
        {"TTML", "<?xml version='1.0'?><tt xmlns='http://www.w3.org/ns/ttml'><body/></tt>", true},
        {"old DFXP without namespace", "<tt><body>", true},
        {"only the start tag is read", "<tt xmlns='http://www.w3.org/ns/ttml'><body><p>unclosed", true},
        {"another XML document", "<?xml version='1.0'?><svg xmlns='http://www.w3.org/2000/svg'/>", false},
        {"SubRip text", "1\n00:00:01,000 --> 00:00:02,000\nHi\n", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(is_ttml_document(row.bytes.data(), row.bytes.size()), row.ttml);
    }
}

// One stpp document listing three cues; each sample keeps its own share.
TEST(TtmlSamples, ClippedToTheSample) {
    // Three cues back to back, two seconds each, so a sample's window decides which of them it
    // keeps and where they are cut.
    const std::string doc = tt("<p begin='0s' end='2s'>A</p><p begin='2s' end='4s'>B</p><p begin='4s' end='6s'>C</p>");
    const std::string open_ended = tt("<p begin='1s'>open</p>");
    const std::string relative = tt("<p begin='0s' end='1s'>X</p>");
    struct {
        const char* name;
        std::string bytes;
        // The sample's own interval. The call below takes ticks, so both ends are multiplied by
        // kMs there.
        int64_t begin_ms, end_ms;
        // When true, document times are added to the sample's begin: 0-1 s in a sample starting at
        // 10 s becomes 10-11 s. When false, they already lie on the track's time line and are only
        // clipped.
        bool relative;
        std::vector<Cue> cues;
    } rows[] = {
        {"only the sample's own cue", doc, 2000, 4000, false, {{2000, 4000, "B"}}},
        {"cues cut at the sample's edges", doc, 1000, 3000, false, {{1000, 2000, "A"}, {2000, 3000, "B"}}},
        {"an unbounded end stops at the sample's", open_ended, 0, 5000, false, {{1000, 5000, "open"}}},
        {"ISMV times count from the sample", relative, 10000, 12000, true, {{10000, 11000, "X"}}},
        {"an empty document is a gap", "<tt xmlns='http://www.w3.org/ns/ttml'/>", 0, 1000, false, {}},
        {"zero padding after the document", doc + std::string(3, '\0'), 4000, 6000, false, {{4000, 6000, "C"}}},
        // Its last '>' is followed by a zero byte of its own.
        {"zero padding after a UTF-16LE document", utf16le(tt("<p begin='0s' end='1s'>W</p>")) + std::string(4, '\0'),
         0, 1000, false, {{0, 1000, "W"}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<TimedCue> cues;
        std::string reason;
        ASSERT_TRUE(ttml_sample_cues(row.bytes.data(), row.bytes.size(), row.begin_ms * kMs, row.end_ms * kMs,
                                     row.relative, &cues, &reason))
            << reason;
        expect_cues(row.cues, cues);
    }
    {
        // Cut to an odd length, with no padding to trim: read no further than its bytes (the
        // copy is exactly that long, so that a read past it is an error under ASan).
        const std::string whole = utf16le(tt("<p begin='0s' end='1s'>W</p>"));
        // Dropping one byte leaves the last UTF-16 unit half complete, so code that steps through
        // the data two bytes at a time would run one byte over.
        const std::string cut = whole.substr(0, whole.size() - 1);
        const std::vector<char> exact(cut.begin(), cut.end());
        std::vector<TimedCue> cues;
        std::string reason;
        // The result is ignored on purpose: a cut document may be read or refused, and what counts
        // is that nothing past the buffer is touched.
        ttml_sample_cues(exact.data(), exact.size(), 0, 1000 * kMs, false, &cues, &reason);
    }
    // A PNG signature follows the document. Unlike zero padding, such trailing bytes mean the
    // subtitles are pictures, so the sample is refused although the XML before them is good.
    std::string image = doc + "\x89PNG\r\n\x1a\n" + std::string(16, '\0');
    std::vector<TimedCue> cues;
    std::string reason;
    EXPECT_FALSE(ttml_sample_cues(image.data(), image.size(), 0, 6000 * kMs, false, &cues, &reason));
    EXPECT_NE(reason.find("image profile"), std::string::npos) << reason;
}

// A track's samples share one parser: nothing of a refused document, nor of a parse stopped
// half-way, may reach the next one.
TEST(TtmlSamples, OneParserForATrack) {
    const std::string good = tt("<p begin='1s' end='2s'>good</p>");
    std::string many_names = "<tt xmlns='http://www.w3.org/ns/ttml'><body><p begin='1s' end='2s'>";
    // Foreign elements show no text, so the cue is just "names". Their 6000 distinct names matter
    // because libxml2 interns names in a dictionary, and the sample after this one must still be
    // read correctly.
    for (int i = 0; i < 6000; ++i) many_names += "<x:n" + std::to_string(i) + " xmlns:x='urn:x'/>";
    many_names += "names</p></body></tt>";
    const struct {
        const char* name;
        std::string bytes;
        const char* refusal;  // null: the sample is read
        std::vector<Cue> cues;
    } samples[] = {
        {"a first document", good, nullptr, {{1000, 2000, "good"}}},
        {"cut short", "<tt xmlns='http://www.w3.org/ns/ttml'><body><p>a", "not well-formed", {}},
        {"read again after a parse error", good, nullptr, {{1000, 2000, "good"}}},
        {"stopped at an entity", "<!DOCTYPE tt [<!ENTITY x 'y'>]><tt xmlns='http://www.w3.org/ns/ttml'/>",
         "declares entities", {}},
        {"read again after a stopped parse", good, nullptr, {{1000, 2000, "good"}}},
        {"not TTML", "<html/>", "root element is not tt", {}},
        {"thousands of names", many_names, nullptr, {{1000, 2000, "names"}}},
        {"read again after them", tt("<p begin='0s' end='3s'>again</p>"), nullptr, {{0, 3000, "again"}}},
    };
    // Lives outside the loop, while cues and reason are new for each sample; anything that carries
    // over from one sample to the next must therefore have come through the parser.
    TtmlParser parser;
    for (const auto& sample : samples) {
        SCOPED_TRACE(sample.name);
        std::vector<TimedCue> cues;
        std::string reason;
        // A window of 0 to 10 s is wider than any cue in the table, so no clipping takes part in
        // the expected results.
        const bool read = ttml_sample_cues(&parser, sample.bytes.data(), sample.bytes.size(), 0, 10000 * kMs, false,
                                           &cues, &reason);
        EXPECT_EQ(read, sample.refusal == nullptr) << reason;
        if (sample.refusal) {
            EXPECT_NE(reason.find(sample.refusal), std::string::npos) << reason;
        }
        // Runs for refused samples too: their expected list is empty, so a stray cue would be
        // caught.
        expect_cues(sample.cues, cues);
    }
}

TEST(TtmlSubRip, StatesBecomeNumberedCues) {
    const std::string doc = tt("<p begin='00:00:01.0004' end='00:00:02.5'>one <span tts:fontStyle='italic'>&amp;"
                               "</span><br/>two</p><p begin='3s' end='3.0004s'>too short</p><p begin='3600s' end='360000s'>"
                               "hour</p><p begin='360000s' end='379289.6s'>100:00:00:00 = 360000s</p>"
                               "<p begin='400000s'>open</p>");
    std::string srt, reason;
    ASSERT_TRUE(ttml_to_subrip(doc.data(), doc.size(), nullptr, &srt, &reason)) << reason;
    EXPECT_EQ(srt,
              "1\n00:00:01,000 --> 00:00:02,500\none <i>&amp;</i>\ntwo\n\n"
              "2\n01:00:00,000 --> 100:00:00,000\nhour\n\n"
              "3\n100:00:00,000 --> 105:21:29,600\n100:00:00:00 = 360000s\n\n"
              "4\n111:06:40,000 --> 111:10:14,748\nopen\n\n");
    std::string bad = "<tt><body><p>";
    EXPECT_FALSE(ttml_to_subrip(bad.data(), bad.size(), nullptr, &srt, &reason));
    EXPECT_TRUE(srt.empty());
}

// A file that shows nothing is no subtitle: refused with what it lacks. As an MP4 sample the
// same document is a gap.
TEST(TtmlSubRip, NothingToShowIsRefusedWithItsReason) {
    const Refusal rows[] = {
        {"no content", "<tt xmlns='http://www.w3.org/ns/ttml'/>", "shows no text"},
        {"only white space", tt("<p begin='0s' end='1s'>  <br/> </p>"), "shows no text"},
        {"all of it hidden", tt("<p begin='0s' end='1s' tts:visibility='hidden'>x</p>"), "shows no text"},
        {"shorter than a millisecond", tt("<p begin='1s' end='1.0001s'>x</p>"), "shows no text"},
        {"an image div",
         "<tt xmlns='http://www.w3.org/ns/ttml' xmlns:smpte='http://www.smpte-ra.org/schemas/2052-1/2010/smpte'>"
         "<body><div begin='0s' end='1s' smpte:backgroundImage='#img1'/></body></tt>",
         "only images"},
        {"an image element", tt("<div begin='0s' end='1s'><image src='a.png'/></div>"), "only images"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::string srt, reason;
        EXPECT_FALSE(ttml_to_subrip(row.document.data(), row.document.size(), nullptr, &srt, &reason));
        EXPECT_NE(reason.find(row.reason), std::string::npos) << reason;
        std::vector<TimedCue> cues;
        EXPECT_TRUE(ttml_sample_cues(row.document.data(), row.document.size(), 0, 1000 * kMs, false, &cues, &reason))
            << reason;
        EXPECT_TRUE(cues.empty());
    }
}

struct LogLines {
    std::vector<std::string> lines;
    TimedTextLog log() {
        TimedTextLog l;
        l.write = [](void* user, const char* line) { static_cast<LogLines*>(user)->lines.push_back(line); };
        l.user = this;
        return l;
    }
    bool has(const std::string& piece) const {
        for (const std::string& line : lines)
            if (line.find(piece) != std::string::npos) return true;
        return false;
    }
};

// libxml2's messages reach the log given, and nothing else: not stderr, even those of its
// character-set converters, which know no parser. A host's own libxml2 handler is left as it was.
TEST(TtmlLog, LibxmlMessagesGoToTheLogGiven) {
    const std::string bad_shift_jis = "<?xml version='1.0' encoding='Shift_JIS'?><tt xmlns='http://www.w3.org/ns/ttml'>"
                                      "<body><p begin='0s' end='1s'>\x81\xFF abc</p></body></tt>";
    std::vector<TimedCue> cues;
    std::string reason;
    LogLines log;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(parse_ttml_document(bad_shift_jis.data(), bad_shift_jis.size(), nullptr, &cues, &reason, log.log()));
    std::string srt;
    EXPECT_FALSE(ttml_to_subrip(bad_shift_jis.data(), bad_shift_jis.size(), nullptr, &srt, &reason));  // no log
    is_ttml_document(bad_shift_jis.data(), bad_shift_jis.size());  // reads no further than the root, and no log
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(log.has("input conversion failed due to input error, bytes 0x81 0xFF")) << testing::PrintToString(log.lines);
    EXPECT_TRUE(log.has("line 1: ")) << testing::PrintToString(log.lines);

    // Undeclared Latin-1 read again in the fallback set: what libxml2 said of the first reading
    // is not passed on, as the document was read.
    const std::string latin1 = "<tt xmlns='http://www.w3.org/ns/ttml'><body><p begin='0s' end='1s'>caf\xE9</p></body></tt>";
    LogLines quiet;
    ASSERT_TRUE(parse_ttml_document(latin1.data(), latin1.size(), "WINDOWS-1252", &cues, &reason, quiet.log()));
    EXPECT_TRUE(quiet.lines.empty()) << testing::PrintToString(quiet.lines);

    // An unbound prefix is a namespace error per attribute: the first few are passed on, then
    // one line says the rest are left out, over the documents of one parser.
    std::string unbound = "<tt xmlns='http://www.w3.org/ns/ttml'><body>";
    for (int i = 0; i < 30; ++i) unbound += "<p begin='0s' end='1s' tts:fontStyle='italic'>x</p>";
    unbound += "</body></tt>";
    LogLines many;
    TtmlParser parser;
    parser.set_log(many.log());
    for (int document = 0; document < 3; ++document) {
        ASSERT_TRUE(ttml_sample_cues(&parser, unbound.data(), unbound.size(), 0, 1000 * kMs, false, &cues, &reason));
    }
    ASSERT_EQ(many.lines.size(), static_cast<size_t>(kTtmlMaxLoggedMessages) + 1);
    EXPECT_NE(many.lines[0].find("tts"), std::string::npos) << many.lines[0];
    EXPECT_EQ(many.lines.back(), "further messages of libxml2 are left out");
}

// The cue text as the host receives it: FFmpeg's SubRip decoder, then our markup stripping.
std::string through_subrip_decoder(const std::string& cue_text) {
    // Uses a fresh decoder for each call, so no read order or other state carries over between the
    // texts compared.
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_SUBRIP);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    EXPECT_EQ(avcodec_open2(ctx, codec, nullptr), 0);
    AVPacket* pkt = av_packet_alloc();
    av_new_packet(pkt, static_cast<int>(cue_text.size()));
    std::copy(cue_text.begin(), cue_text.end(), pkt->data);
    pkt->pts = 0;
    pkt->duration = 1000;
    AVSubtitle sub{};
    int got = 0;
    avcodec_decode_subtitle2(ctx, &sub, &got, pkt);
    // The line is copied into a std::string here because avsubtitle_free releases the rectangle
    // that holds it.
    std::string line = got && sub.num_rects ? sub.rects[0]->ass : "";
    avsubtitle_free(&sub);
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);
    size_t text = 0;
    // Eight commas stand before the text in the decoder's line. Each round moves just past the
    // next one: for "0,0,Default,,0,0,0,,x" the result is index 20, the x.
    for (int commas = 0; commas < 8 && text != std::string::npos; ++commas) text = line.find(',', text) + 1;
    std::string stripped(line.size() + 1, '\0');
    removeeffect(line.c_str() + text, &stripped[0], static_cast<int>(stripped.size()));
    // Returning the C string makes a new std::string that ends at the first zero, without the
    // unused rest of the buffer.
    return stripped.c_str();
}

// The markup a TTML cue carries reaches the host exactly as a SubRip cue's does, and the
// characters that look like markup survive as text.
TEST(TtmlSubRip, MarkupThroughTheSubRipDecoder) {
    // Entities have to be decoded exactly once, and after the real tags are dealt with. Decoded
    // earlier, the escaped <i> would be taken for a tag and lost; decoded twice, the final
    // "&amp;lt;" of the cue would turn into "<" instead of "&lt;".
    const std::string doc = tt("<p begin='0s' end='1s'>1 &lt; 2 &amp; <span tts:fontStyle='italic'>&lt;i&gt;"
                               "</span><br/><span tts:fontWeight='bold'>x</span> &amp;lt;</p>");
    std::vector<TimedCue> cues;
    std::string reason;
    ASSERT_TRUE(parse_ttml_document(doc.data(), doc.size(), nullptr, &cues, &reason)) << reason;
    // Fatal, because the next line reads the first cue.
    ASSERT_EQ(cues.size(), 1u);
    EXPECT_EQ(through_subrip_decoder(cues[0].text), "1 < 2 & {\\i1}<i>{\\i0}\\N{\\b1}x{\\b0} &lt;");
    // The same path with plain SubRip markup, as the yardstick: italics from TTML above arrive
    // with the same {\i1} and {\i0} codes.
    EXPECT_EQ(through_subrip_decoder("<i>x</i>"), "{\\i1}x{\\i0}");
}

}  // namespace
