// SPDX-License-Identifier: LGPL-2.1-or-later
#include "ass_to_vtt.h"

#include "ass_text.h"

namespace dump {
namespace {

class VttCue {
public:
    // The plug-in hands "&" and "<" over as characters (SubRip's &amp; arrives as "&"), and
    // WebVTT would read them as the start of an entity or a tag.
    // A "-->" in the text would end the cue there (a parser reads the line as the next cue's
    // times): its ">" is written as "&gt;".
    void text(char c) {
        if (drawing) return;
        if (c == '&') line_ += "&amp;";
        else if (c == '<') line_ += "&lt;";
        else if (c == '>' && line_.size() >= 2 && line_.compare(line_.size() - 2, 2, "--") == 0) line_ += "&gt;";
        else line_.push_back(c);
        if (c != ' ' && c != '\t') has_text_ = true;
    }
    void hard_space() {
        if (drawing) return;
        line_ += kNoBreakSpace;
        has_text_ = true;
    }
    // A line of tags alone shows nothing: its tags carry on into the next line.
    void line_break() {
        if (!has_text_) return;
        lines_.push_back(line_);
        line_.clear();
        has_text_ = false;
    }
    void open(char tag) {
        open_.push_back(tag);
        line_ += std::string("<") + tag + ">";
    }
    // As FFmpeg does: the innermost open `tag` closes, and every tag opened after it with it;
    // a tag that is not open closes nothing. tag 0 closes everything.
    void close(char tag) {
        const size_t at = tag ? open_.rfind(tag) : 0;
        if (at == std::string::npos) return;
        while (open_.size() > at) {
            line_ += std::string("</") + open_.back() + ">";
            open_.pop_back();
        }
    }
    std::vector<std::string> finish() {
        // Closing tags after the last text belong on its line.
        if (!has_text_ && !lines_.empty()) {
            line_ = lines_.back() + line_;
            lines_.pop_back();
            has_text_ = true;
        }
        close(0);
        line_break();
        return lines_;
    }

    // Drawing mode (\p1 and up): the text is vector commands, which show as no text.
    bool drawing = false;

private:
    std::vector<std::string> lines_;
    std::string line_;
    bool has_text_ = false;
    std::string open_;  // the open tags, innermost last
};

// One override tag at block[i] (a backslash); returns the index of the backslash or brace
// that ends it. Unknown tags are skipped up to the next backslash or brace, as FFmpeg's
// parser skips them: "\t(0,500,\fs40)" is two unknown tags.
size_t apply_tag(const std::string& s, size_t i, VttCue* cue) {
    const char name = i + 1 < s.size() ? s[i + 1] : '\0';
    const char arg = i + 2 < s.size() ? s[i + 2] : '\0';
    const bool ends_here = arg == '\\' || arg == '}';
    if (name == 'i' || name == 'b' || name == 'u' || name == 's') {
        if (arg == '1' || arg == '0' || ends_here) {
            // WebVTT has no strike-out; {\b700} and {\i2} are not on/off switches and are dropped.
            if (name != 's') {
                if (arg == '1') cue->open(name);
                else cue->close(name);
            }
            return ends_here ? i + 2 : i + 3;
        }
    } else if (name == 'r') {
        cue->close(0);
    } else if (const int scale = drawing_scale(s, i); scale >= 0) {
        cue->drawing = scale > 0;
    }
    const size_t end = s.find_first_of("\\}", i + 1);
    return end == std::string::npos ? s.size() : end;
}

}  // namespace

std::vector<std::string> ass_to_vtt_lines(const std::string& text) {
    VttCue cue;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        if (c == '\\' && (next == 'n' || next == 'N')) {
            cue.line_break();
            ++i;
        } else if (c == '\n' || c == '\r') {
            // A raw line end (FFmpeg's WebVTT decoder keeps a cue's last one): a break, so a
            // trailing one makes no empty line.
            cue.line_break();
        } else if (c == '\\' && next == 'h') {
            cue.hard_space();
            ++i;
        } else if (c == '\\' && (next == '{' || next == '}')) {
            cue.text(next);  // an escaped brace is text
            ++i;
        } else if (c == '{' && (next == '\\' || text.find('}', i) != std::string::npos)) {
            // Every {...} is an override block, whatever it holds ({comment}, "{ \pos(1,2)}"):
            // its tags apply, the rest does not show.
            size_t at = i + 1;
            while (at < text.size() && text[at] != '}') at = text[at] == '\\' ? apply_tag(text, at, &cue) : at + 1;
            // A block of tags that never closes ends the cue's text, as it ends FFmpeg's parse.
            if (at >= text.size()) break;
            i = at;
        } else if (nbsp_entity_at(text, i)) {
            cue.hard_space();
            i += kNbspEntityLength - 1;
        } else {
            cue.text(c);
        }
    }
    return cue.finish();
}

}  // namespace dump
