// SPDX-License-Identifier: LGPL-2.1-or-later
// The wide/narrow string layer: how wide paths and names become the UTF-8 strings that stdio,
// FFmpeg and iconv take, and back.
#ifndef QUOBIX_COMMON_STRCONV_H
#define QUOBIX_COMMON_STRCONV_H

#include <cstddef>

// Size of every scratch buffer that receives WideToUTF8 output, as the callers allocate it.
constexpr size_t kNarrowScratchBytes = 8192;
// Path fields and path buffers, in wchar_t, terminator included.
constexpr size_t kPathBufferChars = 1024;

// Wide to UTF-8 through WideToUTF8 into dst (kNarrowScratchBytes, zero-filled here first).
void WideToNarrowPath(const wchar_t* src, char* dst);

// UTF-8 (NUL-terminated) to wide into dst, which holds dst_chars wchar_t and is zero-filled
// here first. At most dst_chars - 1 characters are written, so dst always stays terminated;
// undecodable bytes end the conversion early.
void NarrowToWide(const char* src, wchar_t* dst, size_t dst_chars);

#endif
