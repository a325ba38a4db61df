// SPDX-License-Identifier: LGPL-2.1-or-later
// The TTML document as the parser keeps it: only the elements that decide what shows and
// when, in one flat array (parents before children), with their times already in ticks.
#ifndef QUOBIX_TIMEDTEXT_TTML_DOCUMENT_H
#define QUOBIX_TIMEDTEXT_TTML_DOCUMENT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "timedtext.h"

constexpr int64_t kTtmlNoTime = INT64_MIN;
constexpr int kTtmlNone = -1;

enum class TtmlKind : uint8_t { Root, Head, Styling, Style, Layout, Region, Body, Div, P, Span, Br, Text };

// -1 where the element says nothing (inherited or default), else 0 or 1.
struct TtmlStyle {
    int8_t italic = -1;
    int8_t bold = -1;
    int8_t hidden = -1;        // tts:visibility (inherited)
    int8_t display_none = -1;  // tts:display (not inherited, but hides the subtree)
    int8_t ruby_skipped = -1;  // tts:ruby text or delimiter: annotations, left out
};

struct TtmlNode {
    TtmlKind kind = TtmlKind::Text;
    int parent = kTtmlNone;
    int first_child = kTtmlNone;
    int last_child = kTtmlNone;
    int next_sibling = kTtmlNone;
    // Offsets as written (kTtmlNoTime when absent or unreadable).
    int64_t begin = kTtmlNoTime, end = kTtmlNoTime, dur = kTtmlNoTime;
    bool seq = false;
    int8_t preserve = -1;  // xml:space: -1 inherited, 0 default, 1 preserve
    TtmlStyle style;       // inline tts: attributes
    std::string id;        // xml:id
    std::string style_refs;  // style="id id ..."
    std::string region;      // region="id"
    std::string text;        // Text nodes: the characters, as read
};

struct TtmlDocument {
    std::vector<TtmlNode> nodes;  // nodes[0] is the root tt element
};

struct _xmlParserCtxt;

// What a TtmlParser keeps between documents.
struct TtmlParser::Kept {
    _xmlParserCtxt* xml = nullptr;  // set up for our SAX callbacks; null until the first parse
    TtmlDocument doc;
    std::vector<struct TimedCue> states;
    ~Kept();
};

// Builds the document from the bytes (see parse_ttml_document for the character set and the
// bounds). root_only: stop after the root's start tag (nodes then holds the root alone).
// kept_xml, when not null, holds a parser context to reuse (and receives the one made).
bool read_ttml_document(const char* data, size_t size, const char* fallback_charset, bool root_only,
                        TtmlDocument* doc, std::string* reason, _xmlParserCtxt** kept_xml = nullptr);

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
    const std::string* text = nullptr;  // null for a line break
};

// The SubRip markup of the runs that show together, in document order (see timedtext.h);
// empty when nothing but white space shows.
std::string compose_ttml_text(const std::vector<const TtmlRun*>& runs);

// The display states of a built document (see parse_ttml_document).
bool ttml_display_states(const TtmlDocument& doc, std::vector<struct TimedCue>* cues, std::string* reason);

// parse_ttml_document with what parser kept; the states go to kept->states.
bool parse_ttml_document_kept(TtmlParser::Kept* kept, const char* data, size_t size, std::string* reason);

#endif
