// SPDX-License-Identifier: LGPL-2.1-or-later
// The exported internal routines by their linker names, for dlsym, with their types.
#ifndef QUOBIX_TESTS_SUPPORT_SYMBOLS_H
#define QUOBIX_TESTS_SUPPORT_SYMBOLS_H

#include <cstdint>
#include <string>
#include <vector>
#include <wchar.h>

// The constants hold mangled C++ names, and an alias after all but the first gives the function
// pointer type to cast the looked-up address to. Nothing ties the two together at build time. A
// mangled name encodes parameter types but not the return type, so a changed parameter makes the
// lookup fail, while a wrong return type in an alias goes unnoticed. The structs are only pointed
// at, so declaring them is enough.
struct demux_plugin_s;
struct AVPacket;

namespace qtest::sym {

using Positions = std::vector<std::string::const_iterator>;

// No pointer type goes with this one: its parameter is an FFmpeg enum, which cannot be
// forward-declared without a fixed underlying type.
constexpr const char* kIsTextSubTitle = "_Z14isTextSubTitle9AVCodecID";
constexpr const char* kFunparseassExtradata = "_Z20funparseassExtradataPKc";
using FunparseassExtradataFn = unsigned int (*)(const char*);
constexpr const char* kParseassfun = "_Z11parseassfunPvPc";
using ParseassfunFn = char* (*)(void*, char*);
constexpr const char* kRemoveeffect = "_Z12removeeffectPKcPci";
using RemoveeffectFn = void (*)(const char*, char*, int);
// The __cxx11 part is libstdc++'s newer string ABI; a build with the older one would export a
// different name.
constexpr const char* kFindrulestr = "_Z11FindrulestrRNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEEPKc";
using FindrulestrFn = Positions (*)(std::string&, const char*);
constexpr const char* kCopyrulestr = "_Z11copyrulestrRNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEEPcSt6vectorIN9__gnu_cxx17__normal_iteratorIPKcS4_EESaISC_EEi";
using CopyrulestrFn = int (*)(std::string&, char*, Positions, int);
constexpr const char* kUpperStr = "_Z8UpperStrPw";
using UpperStrFn = void (*)(wchar_t*);
constexpr const char* kDetectTextCharEnc = "_Z17DetectTextCharEncP14demux_plugin_s";
using DetectTextCharEncFn = int (*)(demux_plugin_s*);
constexpr const char* kChecktextdatacharenc = "_Z20checktextdatacharencPciS_";
using ChecktextdatacharencFn = void (*)(char*, int, char*);
constexpr const char* kIsUserNeedFile = "_Z14IsUserNeedFilePKwS0_";
using IsUserNeedFileFn = int (*)(const wchar_t*, const wchar_t*);
constexpr const char* kCreateTempSubtileFileW = "_Z22CreateTempSubtileFileWPwS_";
using CreateTempSubtileFileWFn = void (*)(wchar_t*, wchar_t*);
constexpr const char* kConvertTextEncodingToUTF8 = "_Z25ConvertTextEncodingToUTF8PwS_Pc";
using ConvertTextEncodingToUTF8Fn = void (*)(wchar_t*, wchar_t*, char*);
constexpr const char* kSeekFile = "_Z8SeekFileP14demux_plugin_si";
using SeekFileFn = void (*)(demux_plugin_s*, int);
constexpr const char* kGetSubtileFrame = "_Z15GetSubtileFrameP14demux_plugin_sP8AVPacket";
using GetSubtileFrameFn = int (*)(demux_plugin_s*, AVPacket*);
// The l stands for long, which int64_t is on 64-bit Linux; where it is long long the name would
// differ.
constexpr const char* kForwardToSeekTime = "_Z17ForwardToSeekTimeP14demux_plugin_slP8AVPacket";
using ForwardToSeekTimeFn = int (*)(demux_plugin_s*, int64_t, AVPacket*);

} // namespace qtest::sym

#endif
