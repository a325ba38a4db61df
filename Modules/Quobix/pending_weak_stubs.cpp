// TEMPORARY: weak stand-ins for routines that are being written in parallel, so the plug-in
// links meanwhile. Each real definition overrides its stand-in; this file goes once all exist.
#include "charset.h"
#include "record.h"

#define QUOBIX_PENDING __attribute__((weak))

QUOBIX_PENDING void ConvertTextEncodingToUTF8(wchar_t*, wchar_t*, char*) {}
QUOBIX_PENDING int DetectTextCharEnc(demux_plugin_s*) { return 0; }
QUOBIX_PENDING void checktextdatacharenc(char*, int, char*) {}
QUOBIX_PENDING int IsUserNeedFile(const wchar_t*, const wchar_t*) { return 0; }
QUOBIX_PENDING void UpperStr(wchar_t*) {}
QUOBIX_PENDING void CreateTempSubtileFileW(wchar_t*, wchar_t*) {}
