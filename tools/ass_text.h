// SPDX-License-Identifier: LGPL-2.1-or-later
// What the SubRip and WebVTT writers read alike in a delivered text, as a subtitle renderer
// reads it: every {...} block is an override block (text in it that is no tag, such as a
// comment, never shows), \p1 and higher switch to drawing mode, whose text is vector commands
// that never show as text, until \p0; "&nbsp;", which the plug-in passes on from a SubRip cue,
// is a no-break space.
#ifndef QUOBIX_TOOLS_ASS_TEXT_H
#define QUOBIX_TOOLS_ASS_TEXT_H

#include <string>

namespace dump {

// U+00A0, for ASS's \h and for &nbsp;.
inline constexpr const char* kNoBreakSpace = "\xC2\xA0";

// Whether "&nbsp;" starts at text[i].
inline bool nbsp_entity_at(const std::string& text, size_t i) { return text.compare(i, 6, "&nbsp;") == 0; }
inline constexpr size_t kNbspEntityLength = 6;

// The drawing tag at text[i], a backslash: \p followed by its scale. Returns the scale (0 ends
// drawing mode), or -1 when the tag is another one (\pos, \pbo, ...).
int drawing_scale(const std::string& text, size_t i);

}  // namespace dump

#endif
