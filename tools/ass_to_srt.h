// SPDX-License-Identifier: LGPL-2.1-or-later
// Turns the text of a delivered sample into SubRip cue text: the plug-in's "\n" pairs and the
// ASS line breaks become line breaks, and ASS override blocks become the SubRip tag they stand
// for (italic, bold, underline, strike-out, font colour) or are dropped, as ass_text.h reads
// them: every {...} block, comments included, and the commands of a drawing.
#ifndef QUOBIX_TOOLS_ASS_TO_SRT_H
#define QUOBIX_TOOLS_ASS_TO_SRT_H

#include <string>
#include <vector>

namespace dump {

// The cue's lines, without empty ones (an empty line would end a SubRip cue). Every tag that
// the text opens is closed by the end of the last line.
std::vector<std::string> ass_to_srt_lines(const std::string& text);

}  // namespace dump

#endif
