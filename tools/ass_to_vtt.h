// SPDX-License-Identifier: LGPL-2.1-or-later
// Turns the text of a delivered sample into WebVTT cue text the way FFmpeg's webvtt encoder
// turns the same ASS event: line separators and \N, \n become line breaks; {\i1} {\b1} {\u1}
// open <i> <b> <u>, their \..0 closes the tag and every tag opened after it; {\r} and the end
// of the cue close all; every other override tag is dropped. "&" and "<" are escaped,
// which for a SubRip source gives back the "&amp;" FFmpeg passes through.
//
// Where FFmpeg's output shows wrong in a browser, the tool departs from it: an empty line
// would end the cue there and is left out (its tags move on to the next line); ASS's hard
// space \h and "&nbsp;" become U+00A0 instead of the characters; "&" and "<" in ASS text, which
// FFmpeg writes raw, are escaped too, and so is the ">" of a "-->", which would end the cue; a
// cue's open tags are closed at its end even when an override block is cut off (FFmpeg leaves
// them open into the next cue); and, as a renderer reads them (ass_text.h), every {...} block is
// dropped, comments included, and so are the commands of a drawing, which FFmpeg writes as text.
#ifndef QUOBIX_TOOLS_ASS_TO_VTT_H
#define QUOBIX_TOOLS_ASS_TO_VTT_H

#include <string>
#include <vector>

namespace dump {

// The cue's lines, none of them empty; every tag opened is closed by the end of the last.
std::vector<std::string> ass_to_vtt_lines(const std::string& text);

}  // namespace dump

#endif
