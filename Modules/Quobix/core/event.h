// SPDX-License-Identifier: LGPL-2.1-or-later
// What readers and sources hand the pipeline: one event of ours, whatever made it (FFmpeg's
// decoders through their reader, the captions reader, a cue list parsed at start). Timing, the
// read-ahead, sample building and seeking read only this record.
//
// A TimedEvent is a plain record, like AVSubtitle: all-zero is an empty clear, copying it moves what
// it owns, and event_free releases that and zero-fills it (freeing twice is safe).
#ifndef QUOBIX_EVENT_H
#define QUOBIX_EVENT_H

#include <cstddef>
#include <cstdint>

enum class EventKind : int32_t {
    Clear,   // takes what shows off the screen; nothing to show of its own
    Text,    // lines of text
    Picture, // palette rectangles, or one composed picture; neither: an empty picture
};

// How an event ends.
enum class EventEnd : int32_t {
    Unknown,   // no end of its own: a text keeps the previous sample's duration
    Given,     // duration_ticks after the start
    NextEvent, // where the stream's next event starts, or limit_ticks after the start if sooner
};

constexpr int64_t kEventNoTime = INT64_MIN;

// The lines of a text event as a text sample carries them (the text field of a decoded line,
// markup stripped), back to back, each NUL-terminated. A line may be empty.
struct EventLines {
    char* bytes;   // owned (malloc/free)
    int64_t size;  // bytes in use, terminators included
    int64_t room;  // capacity of bytes
    int32_t count;
};

// One rectangle of palette indices, as FFmpeg's bitmap decoders give them.
struct PaletteRect {
    int32_t x, y, w, h;
    int32_t stride;    // bytes from one line of indices to the next
    uint8_t* indices;  // owned (av_malloc/av_free); h lines of stride bytes
    uint32_t* palette; // owned (av_malloc/av_free); 256 entries, 0xAARRGGBB as FFmpeg's PAL8
};

enum class PixelLayout : int32_t {
    Rgba,    // one plane, four bytes a pixel in memory order R, G, B, A
    Yuva420, // Y, U, V (half width and height), A planes
};

// One picture already composed over its bounding box (TTML image subtitles, say).
struct ComposedPicture {
    int32_t x, y, width, height; // the box on the canvas
    PixelLayout layout;
    uint8_t* planes[4];          // into buffer; unused planes null
    int32_t linesize[4];
    uint8_t* buffer;             // owned (av_malloc/av_free)
};

struct TimedEvent {
    EventKind kind;
    int64_t start_ticks;    // 100-ns ticks on the source's own timeline; kEventNoTime: none
    bool untimed;           // the packet it came from carried no presentation time
    EventEnd end;
    int64_t duration_ticks; // EventEnd::Given
    int64_t limit_ticks;    // EventEnd::NextEvent: the latest end after the start, or kEventNoTime
    EventLines lines;       // EventKind::Text
    PaletteRect* rects;     // EventKind::Picture: owned (malloc/free), rect_count of them
    int32_t rect_count;
    ComposedPicture* composed; // EventKind::Picture without rects: owned (malloc/free), or null
};

// Appends one line of len bytes (no NUL among them) to a text event. False when memory ran out.
bool event_add_line(TimedEvent* event, const char* line, size_t len);
// Room for a line of up to max_len bytes and its terminator at the end of the event's lines, to
// be written in place and then ended with event_end_line; null when memory ran out.
char* event_line_room(TimedEvent* event, size_t max_len);
// Takes the NUL-terminated line written at event_line_room's pointer as the event's next line.
void event_end_line(TimedEvent* event);
// The line after *at (null: the first), or null after the last.
const char* event_next_line(const TimedEvent& event, const char* at);

// Releases what the event owns and zero-fills it.
void event_free(TimedEvent* event);

// event_free, keeping a text event's line buffer in *spare (when it holds none) for the next
// event to take with event_take_spare: one allocation for a whole stream of text events.
void event_recycle(TimedEvent* event, EventLines* spare);
void event_take_spare(TimedEvent* event, EventLines* spare);

#endif
