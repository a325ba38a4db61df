// SPDX-License-Identifier: LGPL-2.1-or-later
// The legacy set of the user's language: the best guess for a subtitle text that the detector
// could not name and that is not UTF-8. Subtitle files in legacy sets are written in the
// Windows code page of their language, so the table names those.
#include "charset_shared.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr const char* kWesternSet = "WINDOWS-1252";

struct LanguageRow {
    const char* language;  // ISO 639 code as a locale name begins
    const char* charset;
};

constexpr LanguageRow kLanguageRows[] = {
    {"ru", "WINDOWS-1251"}, {"uk", "WINDOWS-1251"}, {"bg", "WINDOWS-1251"}, {"be", "WINDOWS-1251"},
    {"mk", "WINDOWS-1251"}, {"sr", "WINDOWS-1251"},
    {"cs", "WINDOWS-1250"}, {"pl", "WINDOWS-1250"}, {"hu", "WINDOWS-1250"}, {"sk", "WINDOWS-1250"},
    {"sl", "WINDOWS-1250"}, {"hr", "WINDOWS-1250"}, {"bs", "WINDOWS-1250"}, {"ro", "WINDOWS-1250"},
    {"el", "WINDOWS-1253"},
    {"tr", "WINDOWS-1254"},
    {"he", "WINDOWS-1255"},
    {"ar", "WINDOWS-1256"}, {"fa", "WINDOWS-1256"},
    {"lt", "WINDOWS-1257"}, {"lv", "WINDOWS-1257"}, {"et", "WINDOWS-1257"},
    {"vi", "WINDOWS-1258"},
    {"th", "WINDOWS-874"},
    {"ka", "GEORGIAN-PS"},
    // Windows' Japanese code page. glibc's SHIFT_JIS reads 0x5C as the yen sign and 0x7E as an
    // overline, which would turn every "\N" and override tag of a script into text.
    {"ja", "CP932"},
    {"ko", "CP949"},
    {"zh", "GB18030"},
};

// The first of LC_ALL, LC_CTYPE and LANG that is set and not empty, as setlocale would take it.
const char* user_locale() {
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value) return value;
    }
    return "";
}

// "sr_RS.UTF-8@latin": language "sr", territory "RS", modifier "latin".
struct LocaleName {
    std::string language, territory, modifier;
};

LocaleName split(const char* locale) {
    LocaleName name;
    const char* p = locale;
    while (*p && *p != '_' && *p != '.' && *p != '@') name.language.push_back(*p++);
    if (*p == '_') {
        ++p;
        while (*p && *p != '.' && *p != '@') name.territory.push_back(*p++);
    }
    while (*p && *p != '@') ++p;
    if (*p == '@') name.modifier = p + 1;
    return name;
}

} // namespace

const char* legacy_charset_of_user(const char** locale) {
    const char* value = user_locale();
    if (locale) *locale = value;
    const LocaleName name = split(value);
    // Traditional Chinese is written in Big5; Serbian in Latin letters in Central European.
    if (name.language == "zh" && (name.territory == "TW" || name.territory == "HK")) return "BIG5";
    if (name.language == "sr" && name.modifier == "latin") return "WINDOWS-1250";
    for (const LanguageRow& row : kLanguageRows) {
        if (name.language == row.language) return row.charset;
    }
    return kWesternSet;
}
