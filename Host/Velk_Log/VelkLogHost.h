// SPDX-License-Identifier: LGPL-2.1-or-later
// Host-side controls of the stand-in logging library. The plug-in never calls these; a host
// (our tools and tests) does, to direct log lines and to choose the temporary directory.
#ifndef VELK_LOG_HOST_H
#define VELK_LOG_HOST_H

#include <wchar.h>

#ifdef __cplusplus
extern "C" {
#endif

// Receives every entry: the format exactly as the caller passed it and the formatted text.
// Both strings are valid only during the call.
typedef void (*VelkLogSink)(const wchar_t* format, const wchar_t* text, void* user);

// Directs entries to sink (null restores the default: the formatted text on stderr).
void VelkLogSetSink(VelkLogSink sink, void* user);

// Drops every entry (1) or restores delivery to the sink (0).
void VelkLogSetQuiet(int quiet);

// Sets the directory GetAppTmpPath reports; null or "" restores the default, a private
// per-user directory (mode 0700) under $TMPDIR or /tmp. Paths over 1023 characters are refused
// with -1; otherwise returns 0. The directory is not created or checked.
int VelkLogSetTmpPath(const wchar_t* path);

#ifdef __cplusplus
}
#endif

#endif
