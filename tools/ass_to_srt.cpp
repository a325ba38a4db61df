// SPDX-License-Identifier: LGPL-2.1-or-later
#include "ass_to_srt.h"

#include "ass_text.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace dump {
namespace {

// The SubRip styles a cue can have open, in the order they were opened.
class TagState {
public:
    explicit TagState(std::string* out) : out_(out) {}

    void set(char tag, bool on) {
        const size_t at = open_.find(tag);
        if (on && at == std::string::npos) {
            open_.push_back(tag);
            *out_ += std::string("<") + tag + ">";
        } else if (!on && at != std::string::npos) {
            open_.erase(at, 1);
            *out_ += std::string("</") + tag + ">";
        }
    }

    // rgb empty: back to the style's colour.
    void colour(const std::string& rgb) {
        if (!colour_.empty()) *out_ += "</font>";
        colour_ = rgb;
        if (!colour_.empty()) *out_ += "<font color=\"#" + colour_ + "\">";
    }

    void reset() {
        colour("");
        while (!open_.empty()) set(open_.back(), false);
    }

    // Drawing mode (\p1 and up): the text is vector commands, which show as no text.
    bool drawing = false;

private:
    std::string* out_;
    std::string open_;     // 'i', 'b', 'u', 's'
    std::string colour_;   // "rrggbb" while a colour is open
};

// ASS colours are &HBBGGRR& (the leading &H and the trailing & may be missing); SubRip's
// are #rrggbb. Returns "" for anything that is not a colour.
std::string ass_colour_to_rgb(std::string v) {
    if (v.size() >= 2 && v[0] == '&' && (v[1] == 'H' || v[1] == 'h')) v = v.substr(2);
    while (!v.empty() && v.back() == '&') v.pop_back();
    if (v.empty() || v.size() > 8 || v.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
        return "";
    }
    const unsigned long bgr = std::strtoul(v.c_str(), nullptr, 16) & 0xFFFFFF;
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02lx%02lx%02lx", bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
    return buf;
}

bool flag_on(const std::string& arg) { return !arg.empty() && arg != "0"; }

// \b takes 0/1 or a font weight (100..900, 400 normal, 700 bold).
bool bold_on(const std::string& arg) {
    if (arg.empty()) return false;
    const long v = std::strtol(arg.c_str(), nullptr, 10);
    return v == 1 || v >= 600;
}

// One override tag, name and argument, e.g. "i" "1", "1c" "&H0000FF&", "pos" "(10,20)".
void apply_tag(const std::string& name, const std::string& arg, TagState* tags) {
    if (name == "i" || name == "u" || name == "s") {
        tags->set(name[0], flag_on(arg));
    } else if (name == "b") {
        tags->set('b', bold_on(arg));
    } else if (name == "c" || name == "1c") {
        tags->colour(ass_colour_to_rgb(arg));
    } else if (name == "r") {
        tags->reset();
    }
    // Everything else (position, font, size, outline, karaoke, animation...) has no SubRip form.
}

// The tags of one override block, between its braces.
void apply_block(const std::string& block, TagState* tags) {
    size_t i = 0;
    while ((i = block.find('\\', i)) != std::string::npos) {
        const int scale = drawing_scale(block, i);
        if (scale >= 0) tags->drawing = scale > 0;
        ++i;
        size_t j = i;
        // Colour tags start with a digit ("1c"); other names are letters.
        while (j < block.size() && std::isdigit(static_cast<unsigned char>(block[j]))) ++j;
        while (j < block.size() && std::isalpha(static_cast<unsigned char>(block[j]))) ++j;
        std::string name = block.substr(i, j - i);
        // \i, \b, \u, \s take their number straight after the letter: "\b700", "\i1".
        if (name.size() > 1 && std::string("ibus").find(name[0]) != std::string::npos &&
            !std::isalpha(static_cast<unsigned char>(name[1]))) {
            j = i + 1;
            name = name.substr(0, 1);
        }
        size_t end = j;
        int depth = 0;
        while (end < block.size() && (depth > 0 || block[end] != '\\')) {
            if (block[end] == '(') ++depth;
            if (block[end] == ')' && depth > 0) --depth;
            ++end;
        }
        apply_tag(name, block.substr(j, end - j), tags);
        i = end;
    }
}

}  // namespace

std::vector<std::string> ass_to_srt_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;       // the line being built, tags included
    bool has_text = false;  // whether it shows anything
    TagState tags(&line);
    // A line of tags alone is not a line: its tags move on to the next one.
    const auto end_line = [&] {
        if (!has_text) return;
        lines.push_back(line);
        line.clear();
        has_text = false;
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // A raw line end (FFmpeg's WebVTT decoder keeps a cue's last one) breaks the line too,
        // so a trailing one makes no empty line.
        if (c == '\n' || c == '\r') {
            end_line();
            continue;
        }
        if (c == '\\' && i + 1 < text.size()) {
            const char n = text[i + 1];
            // The plug-in's line separator "\n" and ASS's hard and soft breaks \N and \n.
            if (n == 'n' || n == 'N') {
                end_line();
                ++i;
                continue;
            }
            if (n == 'h' || n == '{' || n == '}') {  // ASS hard space, escaped braces
                if (!tags.drawing) {
                    line += n == 'h' ? std::string(kNoBreakSpace) : std::string(1, n);
                    has_text = true;
                }
                ++i;
                continue;
            }
        }
        // Every closed {...} is an override block, whatever it holds: its tags apply, the rest
        // ({comment}, the spaces of "{ \pos(1,2)}") does not show. An unclosed brace is text.
        if (c == '{') {
            const size_t close = text.find('}', i);
            if (close != std::string::npos) {
                apply_block(text.substr(i + 1, close - i - 1), &tags);
                i = close;
                continue;
            }
        }
        if (tags.drawing) continue;
        if (nbsp_entity_at(text, i)) {
            line += kNoBreakSpace;
            has_text = true;
            i += kNbspEntityLength - 1;
            continue;
        }
        line.push_back(c);
        if (c != ' ' && c != '\t') has_text = true;
    }
    // Whatever is still open is closed at the end of the last line that shows text.
    if (!has_text) {
        if (lines.empty()) return lines;
        line = lines.back() + line;
        lines.pop_back();
        has_text = true;
    }
    tags.reset();
    end_line();
    return lines;
}

}  // namespace dump
