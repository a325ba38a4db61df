// SPDX-License-Identifier: LGPL-2.1-or-later
// The pattern grammar of the exported pattern routines, rewritten for the matcher underneath.
#ifndef QUOBIX_PATTERN_SYNTAX_H
#define QUOBIX_PATTERN_SYNTAX_H

#include <string>

// Reads pattern (NUL-terminated) in the ECMAScript grammar exactly as libstdc++'s std::regex
// reads it with ECMAScript | icase, and returns the same expression in Boost.Regex's perl
// syntax, to be compiled with perl | icase and matched with match_single_line. Every literal
// comes out escaped and every character set (".", "\d", "[...]") as the explicit list of bytes
// std::regex puts in it, so Boost's own extensions ("\A", "\Q", "(?i)", possessive quantifiers
// and the like) can never be spelled by the output. Throws std::regex_error with the code
// std::regex gives for a pattern it refuses; the output is then never made.
std::string ecma_pattern_to_perl(const char* pattern);

#endif
