// SPDX-License-Identifier: LGPL-2.1-or-later
// Timed-text forms that FFmpeg 5.1 demuxes without decoding, or does not open at all: TTML
// documents (stand-alone files, and the samples of MP4 'stpp'/'dfxp' tracks) and the cue boxes
// of MP4 'wvtt' tracks (ISO/IEC 14496-30); EBU-STL files in ebustl.h. Bytes in; cues, cue text
// or SubRip text out, and for TTML's image profile the images' bytes (or file names), where
// they show and when: decoding them is the readers' part.
//
// Cue text is SubRip markup, so FFmpeg's SubRip decoder turns it into what every other text
// sample carries: <i>...</i> and <b>...</b>, a line feed between lines (never an empty line,
// which would end a SubRip cue), and '&', '<', '>' written as &amp; &lt; &gt; (the decoder
// passes entities through and our markup stripping decodes them, whereas a bare '<' would be
// taken for the start of a tag and cut the rest of the line).
//
// Every routine is bounded: documents past kTtmlMaxDocumentBytes, nesting past
// kTtmlMaxDepth, more than kTtmlMaxElements elements or kTtmlMaxTextBytes of kept text are
// refused, never expanded. A refusal is false plus a reason for the caller's log line, a
// short English phrase without a trailing line feed that names what was too large.
//
// libxml2's own messages (warnings, errors, encoding errors) go to the TimedTextLog the caller
// gives, never to stderr; without one, nowhere.
#ifndef QUOBIX_TIMEDTEXT_TIMEDTEXT_H
#define QUOBIX_TIMEDTEXT_TIMEDTEXT_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

constexpr size_t kTtmlMaxDocumentBytes = size_t{128} << 20;
constexpr int kTtmlMaxDepth = 100;
// Elements kept (those of the TTML vocabulary; text runs, metadata and foreign elements do not
// count). A day of live captions is some 30,000 cues of a few elements each; a million elements
// of the smallest kind still fit in a few hundred megabytes.
constexpr size_t kTtmlMaxElements = 1000000;
constexpr size_t kTtmlMaxTextBytes = size_t{16} << 20;

// An end that no time in the document bounds: the cue shows until the source ends.
constexpr int64_t kTimedTextUnbounded = INT64_MAX;

// One display state: what shows from begin_ticks up to (not including) end_ticks, in 100-ns
// ticks. text is SubRip markup as described above, never empty.
struct TimedCue {
    int64_t begin_ticks = 0;
    int64_t end_ticks = 0;
    std::string text;
};

// Where libxml2's messages about a document go: write(user, line) for each, line being UTF-8
// without a line feed ("line 3: ..."), valid during the call. At most kTtmlMaxLoggedMessages
// are passed on for one document (or one TtmlParser), then a last line says that the rest
// are left out. write null: the messages are dropped.
struct TimedTextLog {
    void (*write)(void* user, const char* line) = nullptr;
    void* user = nullptr;
};
constexpr int kTtmlMaxLoggedMessages = 10;

// Parses the documents of one track one after another. libxml2's parser context and the storage
// of a built document are kept from one document to the next: for the small documents of MP4
// samples, setting those up again costs about as much as the parse. One per track; never used
// by two threads at once.
class TtmlParser {
public:
    TtmlParser();
    ~TtmlParser();
    TtmlParser(const TtmlParser&) = delete;
    TtmlParser& operator=(const TtmlParser&) = delete;

    // Where libxml2's messages about this track's documents go.
    void set_log(const TimedTextLog& log);

    struct Kept;
    Kept* kept() { return kept_.get(); }

private:
    std::unique_ptr<Kept> kept_;
};

// Parses one TTML document (the root element tt in the TTML namespace, an old DFXP namespace
// or none) into its display states: one cue per distinct interval of what shows, the texts
// showing together joined in document order by a line feed, in time order, none overlapping,
// neighbours with the same text merged. Times are the document's own (absolute from 0).
// The character set is the document's: its byte-order mark or XML declaration; without
// either, UTF-8 when the bytes are valid UTF-8, else fallback_charset (null or "": UTF-8).
// Returns false and sets reason for a document that is not well-formed, not TTML, declares
// entities, or passes a bound; cues is then left empty. A well-formed document that shows
// nothing gives no cue and true.
bool parse_ttml_document(const char* data, size_t size, const char* fallback_charset,
                         std::vector<TimedCue>* cues, std::string* reason, const TimedTextLog& log = {});

// Whether the bytes are a TTML document: a well-formed start up to the root element, which is
// tt in a TTML namespace or none. Reads no further than the root's start tag.
bool is_ttml_document(const char* data, size_t size);

// The cues of one MP4 'stpp' sample showing within [sample_begin_ticks, sample_end_ticks) on
// the track's timeline, clipped to it. The document's times are absolute on that timeline
// unless times_relative_to_sample (ISMV 'dfxp' entries), when they count from the sample's
// begin. An empty document (<tt/>) yields no cue and true. A sample of the image profile (a
// PNG after the document) is refused: ttml_sample_pictures reads it.
bool ttml_sample_cues(const char* data, size_t size, int64_t sample_begin_ticks,
                      int64_t sample_end_ticks, bool times_relative_to_sample,
                      std::vector<TimedCue>* cues, std::string* reason);
// The same, with what parser kept from the track's earlier samples.
bool ttml_sample_cues(TtmlParser* parser, const char* data, size_t size, int64_t sample_begin_ticks,
                      int64_t sample_end_ticks, bool times_relative_to_sample,
                      std::vector<TimedCue>* cues, std::string* reason);

// An image a document shows (IMSC's image profile): its PNG bytes when the document carries
// them (base64 in smpte:image or data, or a sub-sample of an MP4 sample), else the name of a
// file as the document writes it (png empty), for the caller to read or refuse.
struct TimedImage {
    std::string png;
    std::string file;
};

// Where an image shows, in the root container's pixels: its region's origin; (0, 0) without a
// region or a size to resolve percentages against.
struct TimedImagePlacement {
    int image;  // index in TimedPictures::images
    int64_t x, y;
};

// One display state of images: those showing from begin_ticks up to end_ticks, in document
// order (a later one is drawn over an earlier one).
struct TimedPictureState {
    int64_t begin_ticks = 0;
    int64_t end_ticks = 0;
    std::vector<TimedImagePlacement> shown;
};

struct TimedPictures {
    std::vector<TimedImage> images;      // each image referenced once, however often it shows
    std::vector<TimedPictureState> states;  // in time order, none overlapping
};

// Whether an MP4 'stpp' sample carries images after its document (a PNG signature follows it).
bool ttml_sample_has_images(const char* data, size_t size);

// The pictures of an 'stpp' sample of the image profile: the document, then its images as
// sub-samples (PNGs back to back, each as long as its chunks say). The document names them
// "urn:mpeg:14496-30:subs:N", N = 1 for the first image after it; embedded images ("#id")
// count too, file names stay for the caller (a track has no folder to read them from). Times
// and clipping as ttml_sample_cues. False and reason for a document that is refused or a PNG
// cut short.
bool ttml_sample_pictures(TtmlParser* parser, const char* data, size_t size, int64_t sample_begin_ticks,
                          int64_t sample_end_ticks, bool times_relative_to_sample, TimedPictures* pictures,
                          std::string* reason);

// A TTML file's cues as a SubRip file carries them: the display states of parse_ttml_document
// with their times rounded to whole milliseconds (a state that rounds to nothing is left out),
// however late; an unbounded end stays kTimedTextUnbounded. False and reason as the parser, and for
// a document with no cue (a file that shows nothing is no subtitle).
//
// With pictures (not null), a document that shows images gives their display states there,
// times rounded alike, and is not refused for showing no text.
bool ttml_file_cues(const char* data, size_t size, const char* fallback_charset, std::vector<TimedCue>* cues,
                    std::string* reason, const TimedTextLog& log = {}, TimedPictures* pictures = nullptr);

// A TTML file as a SubRip file: the display states of parse_ttml_document, numbered from 1,
// times rounded to milliseconds (a state that rounds to nothing is left out), hours past 99
// written as they are (FFmpeg's SubRip demuxer reads them); an unbounded end is written as
// 99:59:59,999, or for a later cue its start plus 214.748 s. False and reason as the parser, and
// for a document with no cue to write (a file that shows nothing is no subtitle).
bool ttml_to_subrip(const char* data, size_t size, const char* fallback_charset,
                    std::string* subrip, std::string* reason, const TimedTextLog& log = {});

// The cue text of one MP4 'wvtt' sample: the payload ('payl') of every cue box ('vttc'),
// joined by a line feed, in sample order; WebVTT cue text, markup untouched. An empty-cue box
// ('vtte') alone, comments ('vtta') and unknown boxes add nothing: text is then empty (a gap).
// Returns false and sets reason for a box that runs past its parent or the sample.
bool wvtt_sample_text(const uint8_t* data, size_t size, std::string* text, std::string* reason);

#endif
