// SPDX-License-Identifier: LGPL-2.1-or-later
// Host-side controls of the logging library that ships with the plug-in (libVelk_Log.so in the
// plug-in folder). The plug-in never calls these; a host does, to direct log lines and to
// choose the temporary directory. They live in the library the plug-in loaded: a host that
// dlopens the plug-in reaches them with dlsym on dlopen("<plug-in folder>/libVelk_Log.so",
// RTLD_NOW | RTLD_NOLOAD) after loading it, or links that library (-lVelk_Log with the plug-in
// folder on its run path) so the plug-in binds to the same copy.
//
// By default every entry goes to stderr, each ending with a line end. A host that reads the
// lines sets a sink; one that does not want them calls VelkLogSetQuiet(1), which formats
// nothing (a sink that drops entries still pays for formatting each one).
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

// Drops every entry, unformatted (1), or restores delivery to the sink (0).
void VelkLogSetQuiet(int quiet);

// Sets the directory GetAppTmpPath reports; null or "" restores the default, a private
// per-user directory (mode 0700) under $TMPDIR or /tmp. Paths over 1023 characters are refused
// with -1; otherwise returns 0. The directory is not created or checked.
int VelkLogSetTmpPath(const wchar_t* path);

#ifdef __cplusplus
}
#endif

#endif
