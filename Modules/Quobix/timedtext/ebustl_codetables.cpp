// SPDX-License-Identifier: LGPL-2.1-or-later
// The character code tables of EBU-STL text fields, read from glibc's iconv tables once per
// process: ISO/IEC 6937 for table 00 (with its non-spacing diacritics before the base letter)
// and ISO 8859-5/-6/-7/-8 for tables 01-04.
#include "ebustl_text.h"

#include <iconv.h>

#include <cstring>

namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD"; // U+FFFD
constexpr uint8_t kFirstDiacritic = 0xC0;

const char* const kSetNames[] = {"ISO6937", "ISO-8859-5", "ISO-8859-6", "ISO-8859-7", "ISO-8859-8"};
constexpr int kTableCount = sizeof kSetNames / sizeof kSetNames[0];

// The combining marks of 6937's diacritics 0xC1-0xCF, for a base that has no precomposed form.
// 0xC9 is the umlaut of older editions (a diaeresis); 0xCC the non-spacing underline.
const char* const kCombiningMarks[16] = {
    "",             "\xCC\x80", "\xCC\x81", "\xCC\x82", "\xCC\x83", "\xCC\x84", "\xCC\x86", "\xCC\x87",
    "\xCC\x88",     "\xCC\x88", "\xCC\x8A", "\xCC\xA7", "\xCC\xB2", "\xCC\x8B", "\xCC\xA8", "\xCC\x8C",
};

class Converter {
public:
    explicit Converter(const char* from) : cd_(iconv_open("UTF-8", from)) {}
    ~Converter() {
        if (ok()) iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // The bytes as one UTF-8 string; empty when the set does not define them in full.
    std::string convert(const char* in, size_t in_size) {
        char out[16];
        char* src = const_cast<char*>(in);
        char* dst = out;
        size_t src_left = in_size;
        size_t dst_left = sizeof out;
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd_, &src, &src_left, &dst, &dst_left) == static_cast<size_t>(-1) || src_left != 0) return {};
        if (iconv(cd_, nullptr, nullptr, &dst, &dst_left) == static_cast<size_t>(-1)) return {};
        return std::string(out, static_cast<size_t>(dst - out));
    }

private:
    iconv_t cd_;
};

void fill_singles(EbuStlCodeTable* table, Converter* conv) {
    for (unsigned b = 0; b < 256; ++b) {
        if (!ebustl_is_character_code(b)) continue;
        if (b < 0x80) {
            table->single[b] = std::string(1, static_cast<char>(b));
            continue;
        }
        const char byte = static_cast<char>(b);
        std::string utf8 = conv && conv->ok() ? conv->convert(&byte, 1) : std::string();
        table->single[b] = utf8.empty() ? std::string(kReplacement) : utf8;
    }
}

// 6937 places each diacritic before its letter: glibc turns the pair into the precomposed
// character where Unicode has one and refuses the others, which keep the base and the mark.
void fill_diacritics(EbuStlCodeTable* table, Converter* conv) {
    table->diacritics = true;
    for (unsigned d = kFirstDiacritic + 1; d < kFirstDiacritic + 16; ++d) {
        const unsigned mark = d - kFirstDiacritic;
        table->single[d].clear();
        table->marks[mark] = kCombiningMarks[mark];
        for (unsigned base = 0x20; base < 0x80; ++base) {
            const char pair[2] = {static_cast<char>(d), static_cast<char>(base)};
            std::string utf8 = conv->ok() ? conv->convert(pair, 2) : std::string();
            if (utf8.empty()) utf8 = table->single[base] + kCombiningMarks[mark];
            table->composed[mark][base - 0x20] = utf8;
        }
    }
    // Tech 3264's table 00 follows the 1983 edition here, where glibc's has gaps: '$' at 0xA4,
    // '#' at 0xA6.
    table->single[0xA4] = "$";
    table->single[0xA6] = "#";
}

struct Tables {
    EbuStlCodeTable table[kTableCount];
    Tables() {
        for (int i = 0; i < kTableCount; ++i) {
            Converter conv(kSetNames[i]);
            fill_singles(&table[i], &conv);
            if (i == 0) fill_diacritics(&table[i], &conv);
        }
    }
};

} // namespace

const EbuStlCodeTable* ebustl_code_table(int cct) {
    if (cct < 0 || cct >= kTableCount) return nullptr;
    static const Tables tables; // built once; C++ makes the first use thread-safe
    return &tables.table[cct];
}
