// SPDX-License-Identifier: LGPL-2.1-or-later
// Character-set detection: which set a subtitle text uses, asked of uchardet over the bytes of a
// whole file or of a stream's first packets.
#include "charset.h"
#include "charset_shared.h"
#include "record.h"

#include "Common/strconv.h"
#include "HostApi/VelkLog.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include <strings.h>
#include <uchardet/uchardet.h>

namespace {

struct DeleteDetector {
    void operator()(uchardet_t d) const { uchardet_delete(d); }
};
using DetectorPtr = std::unique_ptr<uchardet, DeleteDetector>;

// True when data is well-formed UTF-8 with at least one multi-byte sequence. Seven-bit text
// (ASCII, but also ISO-2022-JP or HZ) does not count: uchardet tells those apart.
bool is_multibyte_utf8(const char* data, size_t len) {
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    return std::any_of(p, p + len, [](unsigned char b) { return b >= 0x80; }) && is_valid_utf8(data, len);
}

// uchardet's answer for len bytes of data: a name, or null or "" for none. Valid until the
// detector goes.
const char* detector_answer(const DetectorPtr& detector, const char* data, size_t len) {
    if (!detector) return nullptr;
    uchardet_handle_data(detector.get(), data, len);
    uchardet_data_end(detector.get());
    return uchardet_get_charset(detector.get());
}

} // namespace

bool detect_wide_set(const char* data, size_t len, char* out) {
    DetectorPtr detector(uchardet_new());
    const char* name = detector_answer(detector, data, len);
    if (!name || !*name || resume_step(name) == 1) return false;
    const size_t n = strnlen(name, kCharencBytes - 1);
    std::memcpy(out, name, n);
    out[n] = '\0';
    return true;
}

void name_charset(const char* data, size_t len, char* out) {
    // uchardet 0.0.7 sometimes takes valid UTF-8 for a single-byte set (an English paragraph
    // with "km²" comes back as ISO-8859-13), and converting from that garbles every non-ASCII
    // character. Well-formed multi-byte UTF-8 is all but never anything else.
    if (is_multibyte_utf8(data, len)) {
        std::strcpy(out, kUtf8);
        return;
    }
    DetectorPtr detector(uchardet_new());
    const char* name = detector_answer(detector, data, len);
    // 0.0.7 answers "ASCII" for pure ASCII text where older releases answered "". ASCII is a
    // subset of UTF-8; naming it would make later non-ASCII text undecodable.
    if (name && strcasecmp(name, "ASCII") == 0) name = kUtf8;
    // Japanese subtitles are written in Windows' code page 932. glibc's SHIFT_JIS reads 0x5C as
    // the yen sign and 0x7E as an overline, so every "\N" and override tag of a script would
    // turn into text; CP932 reads the same letters and keeps ASCII as it is.
    if (name && strcasecmp(name, "SHIFT_JIS") == 0) name = "CP932";
    if (!name || !*name) {
        // No answer (0.0.7 has none for many short texts in Windows code pages). Taken as UTF-8,
        // bytes that are not would lose every non-ASCII character; the set of the user's own
        // language is the likeliest one.
        name = kUtf8;
        if (!is_valid_utf8(data, len)) {
            const char* locale = "";
            name = legacy_charset_of_user(&locale);
            wchar_t wide_locale[kCharencBytes];
            wchar_t wide_name[kCharencBytes];
            NarrowToWide(locale, wide_locale, kCharencBytes);
            NarrowToWide(name, wide_name, kCharencBytes);
            VelkLogEx(L"[Quobix]Charset not detected, set of the user's locale \"%ls\" :%ls \n", wide_locale,
                      wide_name);
        }
    }
    const size_t n = strnlen(name, kCharencBytes - 1);
    std::memcpy(out, name, n);
    out[n] = '\0';
}

void checktextdatacharenc(char* data, int len, char* out) {
    name_charset(data, len > 0 ? static_cast<size_t>(len) : 0, out);
}
