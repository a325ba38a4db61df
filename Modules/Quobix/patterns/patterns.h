// SPDX-License-Identifier: LGPL-2.1-or-later
// The exported pattern-position routines: where a pattern matches a text, and a copy of the text
// with a span cut at each match. They depend on nothing of the plug-in but Boost.Regex.
#ifndef QUOBIX_PATTERNS_H
#define QUOBIX_PATTERNS_H

#include "export.h"

#include <string>
#include <vector>

// Where the case-insensitive ECMAScript pattern matches text, in ascending order, matches never
// overlapping. Throws std::regex_error, and nothing else, for a bad pattern (std::regex's code)
// and for a search given up on (error_complexity: too much backtracking, error_stack: more
// than 4 MiB of it, error_space: out of memory). The positions stay valid while text is
// unchanged.
QUOBIX_EXPORT std::vector<std::string::const_iterator> Findrulestr(std::string& text,
                                                                   const char* pattern);

// Copies text into dst leaving out cut bytes at each position; returns the bytes written (no
// terminator). Positions out of order, overlapping, past the end, or a negative cut are clamped
// so that nothing outside text is read and nothing beyond the returned count is written.
QUOBIX_EXPORT int copyrulestr(std::string& text, char* dst,
                              std::vector<std::string::const_iterator> positions, int cut);

#endif
