// SPDX-License-Identifier: LGPL-2.1-or-later
// The two calls of the host's logging library (libVelk_Log.so) that the plug-in uses.
//
// A host receives the plug-in's log lines in one of three ways: through the logging library
// that ships with the plug-in and its host-side calls (Host/Velk_Log/VelkLogHost.h: a sink,
// or silence), through a libVelk_Log.so of its own loaded before the plug-in, or by defining
// VelkLogEx (and GetAppTmpPath) in its executable, which works only when the executable
// exports them to the plug-in: link it with -rdynamic (CMake: ENABLE_EXPORTS).
#ifndef QUOBIX_HOSTAPI_VELKLOG_H
#define QUOBIX_HOSTAPI_VELKLOG_H

#include <wchar.h>

#ifdef __cplusplus
extern "C" {
#endif

// Writes one log entry. format is a wide printf-style string; the plug-in uses "%d" (32-bit
// int), "%ls" (wide string) and "%lf" (double) and carries its own line ends. The result is a
// count the plug-in never reads.
int VelkLogEx(const wchar_t* format, ...);

// Stores the application's temporary directory into path: a zero-filled buffer of 1024
// wchar_t, no size passed. At most 1023 characters plus the terminator are written; nothing
// is written when no directory can be had. The result is not read.
int GetAppTmpPath(wchar_t* path);

#ifdef __cplusplus
}
#endif

#endif
