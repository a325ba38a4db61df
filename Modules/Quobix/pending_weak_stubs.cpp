// TEMPORARY: weak stand-ins for routines that are being written in parallel, so the plug-in
// links meanwhile. Each real definition overrides its stand-in; this file goes once all exist.
#include "charset.h"
#include "record.h"
#include "text.h"

#define QUOBIX_PENDING __attribute__((weak))

QUOBIX_PENDING void ConvertTextEncodingToUTF8(wchar_t*, wchar_t*, char*) {}
QUOBIX_PENDING int DetectTextCharEnc(demux_plugin_s*) { return 0; }
QUOBIX_PENDING void checktextdatacharenc(char*, int, char*) {}
QUOBIX_PENDING int IsUserNeedFile(const wchar_t*, const wchar_t*) { return 0; }
QUOBIX_PENDING void UpperStr(wchar_t*) {}
QUOBIX_PENDING void CreateTempSubtileFileW(wchar_t*, wchar_t*) {}
QUOBIX_PENDING bool IsTextStream(const AVCodecContext*, AVCodecID) { return false; }
QUOBIX_PENDING int isTextSubTitle(AVCodecID) { return 0; }
QUOBIX_PENDING void SetStreamCodecInfo(demux_plugin_s*, AVCodecID) {}
QUOBIX_PENDING void StripTags(const char*, char*, int) {}
QUOBIX_PENDING void removeeffect(const char*, char*, int) {}
QUOBIX_PENDING unsigned int funparseassExtradata(const char*) { return 9; }
QUOBIX_PENDING char* parseassfun(void*, char* line) { return line; }
QUOBIX_PENDING std::vector<std::string::const_iterator> Findrulestr(std::string&, const char*) { return {}; }
QUOBIX_PENDING int copyrulestr(std::string&, char*, std::vector<std::string::const_iterator>, int) { return 0; }
