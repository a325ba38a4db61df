// SPDX-License-Identifier: LGPL-2.1-or-later
// The TTML document as the parser keeps it: only the elements that decide what shows and
// when, in one flat array (parents before children), with their times already in ticks. The
// strings of every node live in one buffer of the document, so that a node is a few words.
#ifndef QUOBIX_TIMEDTEXT_TTML_DOCUMENT_H
#define QUOBIX_TIMEDTEXT_TTML_DOCUMENT_H

#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "timedtext.h"

constexpr int64_t kTtmlNoTime = INT64_MIN;
constexpr int kTtmlNone = -1;

// XML's white space: space, tab, carriage return, line feed.
constexpr bool is_xml_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Image: an image element in content (IMSC 1.1), shown over its region like a div's
// smpte:backgroundImage. Set: a <set> element, which styles its parent (or, under Animation, whatever names it in
// its animate attribute) for its own interval. Initial: a TTML2 <initial> element, whose
// styles are the document's initial values.
enum class TtmlKind : uint8_t {
    Root, Head, Styling, Style, Initial, Layout, Region, Animation, Body, Div, P, Span, Br, Set, Image, Text
};

// tts:ruby as far as it decides what shows: annotations are left out; a container of bases
// and annotations holds nothing of its own but the white space between them.
enum TtmlRuby : int8_t { kRubyUnset = -1, kRubyShown = 0, kRubyAnnotation = 1, kRubyContainer = 2 };

// -1 where the element says nothing (inherited or default), else 0 or 1.
struct TtmlStyle {
    int8_t italic = -1;
    int8_t bold = -1;
    int8_t hidden = -1;        // tts:visibility (inherited)
    int8_t display_none = -1;  // tts:display (not inherited, but hides the subtree)
    int8_t ruby = kRubyUnset;  // tts:ruby (not inherited)

    bool empty() const { return italic < 0 && bold < 0 && hidden < 0 && display_none < 0 && ruby < 0; }
    bool operator==(const TtmlStyle& o) const {
        return italic == o.italic && bold == o.bold && hidden == o.hidden && display_none == o.display_none &&
               ruby == o.ruby;
    }
};

// A string of the document: offset and length in TtmlDocument::strings.
struct TtmlString {
    uint32_t offset = 0;
    uint32_t size = 0;
};

struct TtmlNode {
    TtmlKind kind = TtmlKind::Text;
    bool seq = false;
    bool has_sets = false;  // a set among its children
    int8_t preserve = -1;   // xml:space: -1 inherited, 0 default, 1 preserve
    TtmlStyle style;       // inline tts: attributes
    int parent = kTtmlNone;
    int first_child = kTtmlNone;
    int next_sibling = kTtmlNone;
    // Offsets as written (kTtmlNoTime when absent or unreadable).
    int64_t begin = kTtmlNoTime, end = kTtmlNoTime, dur = kTtmlNoTime;
    TtmlString id;          // xml:id
    TtmlString style_refs;  // style="id id ..."
    TtmlString region;      // region="id"
    TtmlString animate;     // animate="id id ...": sets under animation elements
    TtmlString text;        // Text nodes: the characters, as read
    TtmlString image;       // smpte:backgroundImage of a div, src of an image: "#id" or a file name
    TtmlString origin;      // tts:origin and tts:extent, as written (regions and the root)
    TtmlString extent;
};

// An image the document carries itself (smpte:image, TTML2's data): base64 text.
struct TtmlEmbeddedImage {
    TtmlString id;
    TtmlString base64;
};

struct TtmlDocument {
    std::vector<TtmlNode> nodes;  // nodes[0] is the root tt element
    std::string strings;          // every TtmlString points in here
    // Whether the document refers to pictures (an image element, smpte:backgroundImage): what
    // shows may then be more than its text.
    bool has_images = false;
    std::vector<TtmlEmbeddedImage> embedded;

    std::string_view str(TtmlString s) const { return std::string_view(strings).substr(s.offset, s.size); }
    void clear() {
        nodes.clear();
        strings.clear();
        has_images = false;
        embedded.clear();
    }
};

struct _xmlParserCtxt;

// Where libxml2's messages go, and how many went there already.
struct TtmlMessages {
    TimedTextLog log;
    int logged = 0;
};

// What a TtmlParser keeps between documents.
struct TtmlParser::Kept {
    _xmlParserCtxt* xml = nullptr;  // set up for our SAX callbacks; null until the first parse
    TtmlDocument doc;
    std::vector<struct TimedCue> states;
    TtmlMessages messages;  // counted over every document of the track
    ~Kept();
};

// Builds the document from the bytes (see parse_ttml_document for the character set and the
// bounds). root_only: stop after the root's start tag (nodes then holds the root alone).
// kept_xml, when not null, holds a parser context to reuse (and receives the one made);
// libxml2's messages go to messages when not null.
bool read_ttml_document(const char* data, size_t size, const char* fallback_charset, bool root_only,
                        TtmlDocument* doc, std::string* reason, _xmlParserCtxt** kept_xml = nullptr,
                        TtmlMessages* messages = nullptr);

// Frame and tick rates of the root's ttp: parameters, for time expressions.
struct TtmlTiming {
    double frame_rate = 30;     // ttp:frameRate times ttp:frameRateMultiplier
    double sub_frame_rate = 1;  // ttp:subFrameRate
    double tick_rate = 1;       // ttp:tickRate, or the default the recommendation gives
};

// A TTML time expression (clock time or offset time) in ticks; kTtmlNoTime when it is not
// one or lies past a thousand hours.
int64_t parse_ttml_time(const char* text, const TtmlTiming& timing);

// One piece of text that shows over [begin, end): a text node's characters or a line break,
// with the styles it computed to.
struct TtmlRun {
    int64_t begin = 0, end = 0;
    int paragraph = kTtmlNone;  // the p it belongs to; a new p starts a new line
    bool italic = false, bold = false, preserve = false, line_break = false;
    std::string_view text;      // empty for a line break
};

// An image that shows over [begin, end): the element's reference ("#id" or a file name) and
// the region it shows in (kTtmlNone: none).
struct TtmlImageRun {
    int64_t begin = 0, end = 0;
    TtmlString ref;
    int region = kTtmlNone;
};

// The runs of a built document, in document order, and, when images is not null, the images
// that show: false and reason when its set animations would cut its text into pieces past
// the bounds.
bool ttml_runs(const TtmlDocument& doc, std::vector<TtmlRun>* runs, std::string* reason,
               std::vector<TtmlImageRun>* images = nullptr);

// The pictures of a built document (see ttml_file_cues), times as the document gives them; the
// same from its image runs, already resolved.
bool ttml_document_pictures(const TtmlDocument& doc, struct TimedPictures* pictures, std::string* reason);
bool ttml_pictures_of_runs(const TtmlDocument& doc, const std::vector<TtmlImageRun>& runs,
                           struct TimedPictures* pictures, std::string* reason);

// What a sweep over intervals walks: their edges, sorted and each once (with extra ones), and
// their indexes in order of begin and of end. T has begin and end.
struct SweepOrder {
    std::vector<int64_t> edges;
    std::vector<int> by_begin, by_end;
};

template <class T>
inline
SweepOrder sweep_order(const std::vector<T>& items, std::initializer_list<int64_t> extra_edges) {
    SweepOrder order;
    order.by_begin.resize(items.size());
    order.by_end.resize(items.size());
    order.edges.reserve(2 * items.size() + extra_edges.size());
    order.edges.insert(order.edges.end(), extra_edges);
    for (size_t i = 0; i < items.size(); ++i) {
        order.by_begin[i] = order.by_end[i] = static_cast<int>(i);
        order.edges.push_back(items[i].begin);
        order.edges.push_back(items[i].end);
    }
    std::sort(order.edges.begin(), order.edges.end());
    order.edges.erase(std::unique(order.edges.begin(), order.edges.end()), order.edges.end());
    std::stable_sort(order.by_begin.begin(), order.by_begin.end(),
                     [&](int a, int b) { return items[a].begin < items[b].begin; });
    std::stable_sort(order.by_end.begin(), order.by_end.end(), [&](int a, int b) { return items[a].end < items[b].end; });
    return order;
}

// The SubRip markup of the runs that show together, in document order (see timedtext.h);
// empty when nothing but white space shows.
std::string compose_ttml_text(const std::vector<const TtmlRun*>& runs);

// The display states of a built document (see parse_ttml_document); the same from its text
// runs, already resolved.
bool ttml_display_states(const TtmlDocument& doc, std::vector<struct TimedCue>* cues, std::string* reason);
bool ttml_states_of_runs(const std::vector<TtmlRun>& runs, std::vector<struct TimedCue>* cues, std::string* reason);

// parse_ttml_document with what parser kept; the states go to kept->states.
bool parse_ttml_document_kept(TtmlParser::Kept* kept, const char* data, size_t size, std::string* reason);

#endif
