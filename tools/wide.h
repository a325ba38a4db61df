// SPDX-License-Identifier: LGPL-2.1-or-later
// UTF-8 <-> wide (UTF-32 wchar_t) for the strings that cross the plug-in's table: paths, the
// character-set name and log lines.
#ifndef QUOBIX_TOOLS_WIDE_H
#define QUOBIX_TOOLS_WIDE_H

#include <string>

namespace dump {

// Decodes UTF-8 into one wchar_t per code point. Returns false (out then holds a partial result) when utf8 is
// not well-formed UTF-8 or holds a NUL, which a wide string could not carry.
bool utf8_to_wide(const std::string& utf8, std::wstring* out);

// Encodes wide text as UTF-8; code points that are not Unicode scalar values become U+FFFD.
std::string wide_to_utf8(const wchar_t* wide);

// s with every ill-formed byte sequence replaced by U+FFFD, so that JSON readers and
// terminals always receive valid UTF-8.
std::string sanitize_utf8(const std::string& s);

}  // namespace dump

#endif
