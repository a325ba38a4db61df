// SPDX-License-Identifier: LGPL-2.1-or-later
// The text of one display state: TTML's white-space rules, then SubRip markup.
#include "ttml_document.h"

namespace {

class Composer {
public:
    std::string finish() {
        if (open_italic_) out_ += "</i>";
        if (open_bold_) out_ += "</b>";
        return std::move(out_);
    }

    void start_paragraph(int paragraph) {
        if (paragraph != paragraph_ && paragraph_ != kTtmlNone) line_break();
        paragraph_ = paragraph;
    }

    // Breaks before any text, and several in a row, would make empty lines, which end a
    // SubRip cue: one break stands for them all.
    void line_break() {
        if (!out_.empty()) pending_break_ = true;
        pending_spaces_ = 0;
        at_line_start_ = true;
    }

    void text(const TtmlRun& run) {
        const std::string_view s = run.text;
        for (size_t i = 0; i < s.size(); ++i) {
            char c = s[i];
            if (run.preserve) {
                if (c == '\r' && i + 1 < s.size() && s[i + 1] == '\n') continue;
                if (c == '\r' || c == '\n') {
                    line_break();
                    continue;
                }
                // Preserved blanks wait for a character on their line: blank-only lines and
                // trailing blanks would be dropped by the decoder or end the cue.
                if (c == ' ' || c == '\t') {
                    ++pending_spaces_;
                    continue;
                }
            } else if (is_xml_space(c)) {
                // Default white space: every run collapses to one blank, none at a line's ends.
                if (!at_line_start_ && pending_spaces_ == 0) pending_spaces_ = 1;
                continue;
            }
            character(c, run.italic, run.bold);
        }
    }

private:
    void character(char c, bool italic, bool bold) {
        // Tags close before the line break or blanks that lead to the change, and open after.
        close_styles(italic, bold);
        if (pending_break_) {
            out_ += '\n';
            pending_break_ = false;
        }
        out_.append(pending_spaces_, ' ');
        pending_spaces_ = 0;
        at_line_start_ = false;
        open_styles(italic, bold);
        switch (c) {
        case '&': out_ += "&amp;"; break;
        case '<': out_ += "&lt;"; break;
        case '>': out_ += "&gt;"; break;
        default: out_ += c;
        }
    }

    // Bold always opens outside italic, so the tags nest: <b><i>..</i></b>.
    void close_styles(bool italic, bool bold) {
        if ((open_bold_ && !bold) || (bold && !open_bold_ && open_italic_)) {
            if (open_italic_) out_ += "</i>";
            if (open_bold_) out_ += "</b>";
            open_italic_ = open_bold_ = false;
        }
        if (open_italic_ && !italic) {
            out_ += "</i>";
            open_italic_ = false;
        }
    }

    void open_styles(bool italic, bool bold) {
        if (bold && !open_bold_) {
            out_ += "<b>";
            open_bold_ = true;
        }
        if (italic && !open_italic_) {
            out_ += "<i>";
            open_italic_ = true;
        }
    }

    std::string out_;
    int paragraph_ = kTtmlNone;
    size_t pending_spaces_ = 0;
    bool pending_break_ = false;
    bool at_line_start_ = true;
    bool open_italic_ = false, open_bold_ = false;
};

} // namespace

std::string compose_ttml_text(const std::vector<const TtmlRun*>& runs) {
    Composer composer;
    for (const TtmlRun* run : runs) {
        composer.start_paragraph(run->paragraph);
        if (run->line_break) composer.line_break();
        else composer.text(*run);
    }
    return composer.finish();
}
