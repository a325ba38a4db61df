// What the temporary copy changes in a file's text besides its set, so that FFmpeg's demuxers
// read every cue: old Mac line ends, and WebVTT blocks that carry no cue text.
#include "charset_shared.h"

#include <cstring>

namespace {

// One line of text: [begin, end) without its terminator, next the start of the following line.
struct Line {
    const char* begin;
    const char* end;
    const char* next;
};

Line line_at(const char* p, const char* stop) {
    const void* lf = std::memchr(p, '\n', static_cast<size_t>(stop - p));
    const char* end = lf ? static_cast<const char*>(lf) : stop;
    const char* next = lf ? end + 1 : stop;
    if (end > p && end[-1] == '\r') --end;
    return {p, end, next};
}

bool starts_with(const Line& line, const char* word) {
    const size_t n = std::strlen(word);
    return static_cast<size_t>(line.end - line.begin) >= n && std::memcmp(line.begin, word, n) == 0;
}

// "STYLE" or "REGION" alone on its line, blanks after it allowed: the line that opens such a block.
bool is_block_keyword(const Line& line, const char* word) {
    if (!starts_with(line, word)) return false;
    for (const char* p = line.begin + std::strlen(word); p < line.end; ++p) {
        if (*p != ' ' && *p != '\t') return false;
    }
    return true;
}

bool has_arrow(const Line& line) {
    for (const char* p = line.begin; p + 3 <= line.end; ++p) {
        if (p[0] == '-' && p[1] == '-' && p[2] == '>') return true;
    }
    return false;
}

// Whether the block of lines from begin to stop (no empty line inside) carries no cue text.
bool is_style_block(const char* begin, const char* stop) {
    const Line first = line_at(begin, stop);
    bool all_region_lines = true;
    for (const char* p = begin; p < stop;) {
        const Line line = line_at(p, stop);
        if (has_arrow(line)) return false;
        all_region_lines = all_region_lines && starts_with(line, "Region:");
        p = line.next;
    }
    return is_block_keyword(first, "STYLE") || is_block_keyword(first, "REGION") || all_region_lines;
}

} // namespace

size_t lone_cr_to_lf(char* text, size_t len) {
    for (size_t i = 0; i < len; ++i) {
        if (text[i] == '\r' && (i + 1 == len || text[i + 1] != '\n')) text[i] = '\n';
    }
    return len;
}

size_t drop_webvtt_style_blocks(char* text, size_t len) {
    const char* const stop = text + len;
    const char* read = text;
    char* write = text;
    bool header = true;  // the first block: "WEBVTT" and its header lines stay as they are
    while (read < stop) {
        const Line line = line_at(read, stop);
        if (line.begin == line.end) {  // an empty line between blocks
            const size_t n = static_cast<size_t>(line.next - read);
            std::memmove(write, read, n);
            write += n;
            read = line.next;
            continue;
        }
        const char* block_end = read;
        while (block_end < stop) {
            const Line in_block = line_at(block_end, stop);
            if (in_block.begin == in_block.end) break;
            block_end = in_block.next;
        }
        if (header || !is_style_block(read, block_end)) {
            const size_t n = static_cast<size_t>(block_end - read);
            std::memmove(write, read, n);
            write += n;
        }
        header = false;
        read = block_end;
    }
    return static_cast<size_t>(write - text);
}
