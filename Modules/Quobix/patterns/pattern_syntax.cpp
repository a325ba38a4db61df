// SPDX-License-Identifier: LGPL-2.1-or-later
// The exported pattern routines' patterns, read the way libstdc++'s std::regex (GCC 12) reads
// them with ECMAScript | icase, written out for Boost.Regex. The scanner and parser rules
// below mirror libstdc++'s, down to which error a bad pattern gets and where it is noticed;
// Boost only ever sees plain structure (groups, alternatives, quantifiers, anchors, word
// boundaries, back-references), escaped literals and explicit byte sets.
#include "pattern_syntax.h"

#include <algorithm>
#include <bitset>
#include <climits>
#include <cstddef>
#include <cstring>
#include <locale>
#include <map>
#include <regex>
#include <vector>

namespace {

namespace rc = std::regex_constants;
using ByteSet = std::bitset<256>;

constexpr std::size_t kNoAtom = static_cast<std::size_t>(-1);
constexpr const char* kSpecial = "^$\\.*+?()[]{}|";
constexpr const char* kEveryByte = "\\x00-\\x7f\\x80-\\xff";

[[noreturn]] void refuse(rc::error_type code) { throw std::regex_error(code); }

void append_hex(std::string& out, unsigned char byte) {
    static const char kDigits[] = "0123456789abcdef";
    out += "\\x";
    out += kDigits[byte >> 4];
    out += kDigits[byte & 15];
}

class Translator {
public:
    explicit Translator(const char* pattern)
        : pos_(pattern), end_(pattern + std::strlen(pattern)),
          ctype_(std::use_facet<std::ctype<char>>(std::locale())) {}

    std::string run() {
        while (pos_ != end_) {
            const char c = *pos_++;
            if (std::strchr(kSpecial, c) == nullptr || c == ']' || c == '}') {
                literal(c);
                continue;
            }
            switch (c) {
            case '\\': escape(); break;
            case '(': open_group(); break;
            case ')': close_group(); break;
            case '[': bracket(); break;
            case '{': interval(); break;
            case '*':
            case '+':
            case '?': quantifier(std::string(1, c)); break;
            case '.': set_atom("."); break;
            // Boost's "$" never matches inside a repeated group at the end of the text
            // ("(?:$)+" finds nothing); "\z" is the same test without that fault.
            case '$': assertion("\\z"); break;
            default: assertion(std::string(1, c)); break;  // '^', '|'
            }
        }
        if (!groups_.empty()) refuse(rc::error_paren);
        return out_;
    }

private:
    struct Group {
        std::size_t out_start;
        int capture;     // 0 for "(?:", "(?=", "(?!"
        bool lookahead;  // an assertion: nothing may repeat it
    };

    bool is_digit(char c) const { return ctype_.is(std::ctype_base::digit, c); }
    bool is_xdigit(char c) const { return ctype_.is(std::ctype_base::xdigit, c); }
    // Under icase Boost folds the text's byte and both ends of a range before comparing, so
    // only bytes folding leaves alone need listing. That is enough: std's sets under icase
    // hold a letter exactly when they hold its lower case.
    bool folded(int b) const {
        const char c = static_cast<char>(b);
        return ctype_.tolower(c) == c;
    }

    // What std::regex puts in a one-character atom ("[...]", ".", "\d"), asked of std::regex
    // itself: the runs of members it finds among all 256 bytes in order. Compiling the atom
    // alone also gives its errors with std's codes.
    const ByteSet& std_set(const std::string& spelling) {
        auto known = sets_.find(spelling);
        if (known != sets_.end()) return known->second;
        const std::regex runs("(?:" + spelling + ")+", std::regex::ECMAScript | std::regex::icase);
        static const std::string kAllBytes = [] {
            std::string bytes(256, '\0');
            for (int b = 0; b < 256; ++b) bytes[static_cast<std::size_t>(b)] = static_cast<char>(b);
            return bytes;
        }();
        ByteSet members;
        for (std::sregex_iterator it(kAllBytes.begin(), kAllBytes.end(), runs), done; it != done; ++it) {
            const auto first = static_cast<std::size_t>(it->position(0));
            for (std::size_t b = first; b < first + static_cast<std::size_t>(it->length(0)); ++b) members.set(b);
        }
        return sets_.emplace(spelling, members).first->second;
    }

    void begin_atom() {
        atom_start_ = out_.size();
        quantified_ = false;
    }

    void literal(char c) {
        begin_atom();
        const auto byte = static_cast<unsigned char>(c);
        if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
            out_ += c;
        } else {
            append_hex(out_, byte);
        }
    }

    void set_atom(const std::string& spelling) {
        const ByteSet& members = std_set(spelling);
        begin_atom();
        if (members.none()) {
            out_ += std::string("[^") + kEveryByte + "]";
            return;
        }
        if (members.all()) {
            out_ += std::string("[") + kEveryByte + "]";
            return;
        }
        // The shorter list: a negated set of what is left out when most bytes are in.
        const bool negate = members.count() > 128;
        const ByteSet listed = negate ? ~members : members;
        out_ += negate ? "[^" : "[";
        // Runs of listed bytes, unfolded ones skipped, never across 0x7f/0x80 (Boost compares
        // signed chars).
        for (int half = 0; half < 256; half += 128) {
            std::vector<int> run;
            auto flush = [&] {
                if (run.size() > 2) {
                    append_hex(out_, static_cast<unsigned char>(run.front()));
                    out_ += '-';
                    append_hex(out_, static_cast<unsigned char>(run.back()));
                } else {
                    for (int b : run) append_hex(out_, static_cast<unsigned char>(b));
                }
                run.clear();
            };
            for (int b = half; b < half + 128; ++b) {
                if (!folded(b)) continue;
                if (listed[static_cast<std::size_t>(b)]) {
                    run.push_back(b);
                } else {
                    flush();
                }
            }
            flush();
        }
        out_ += ']';
    }

    void assertion(const std::string& spelling) {
        out_ += spelling;
        atom_start_ = kNoAtom;
    }

    // std's parser scans one token ahead: a back-reference or an interval is only checked once
    // the token after it has been scanned, so that token's scanning errors come first.
    void scan_next_token() const {
        if (pos_ == end_) return;
        if (*pos_ == '\\') {
            const char* p = pos_ + 1;
            if (p == end_) refuse(rc::error_escape);
            const char e = *p++;
            int hex = e == 'x' ? 2 : e == 'u' ? 4 : 0;
            if (e == 'c' && p == end_) refuse(rc::error_escape);
            for (; hex > 0; --hex, ++p) {
                if (p == end_ || !is_xdigit(*p)) refuse(rc::error_escape);
            }
        } else if (*pos_ == '(' && pos_ + 1 != end_ && pos_[1] == '?') {
            if (pos_ + 2 == end_ || std::strchr(":=!", pos_[2]) == nullptr) refuse(rc::error_paren);
        }
    }

    // Decimal digits, saturated just above what an int holds.
    static long long decimal(const std::string& digits) {
        long long value = 0;
        for (char d : digits) value = std::min(value * 10 + (d - '0'), static_cast<long long>(INT_MAX) + 1);
        return value;
    }

    void escape() {
        if (pos_ == end_) refuse(rc::error_escape);
        const char e = *pos_++;
        switch (e) {
        case '0': literal('\0'); return;
        case 'f': literal('\f'); return;
        case 'n': literal('\n'); return;
        case 'r': literal('\r'); return;
        case 't': literal('\t'); return;
        case 'v': literal('\v'); return;
        case 'b': assertion("\\b"); return;
        case 'B':
            // Boost's "\B" also fails at either end of the text; ECMAScript's is just "not \b".
            assertion("(?!\\b)");
            return;
        case 'd': case 'D': case 's': case 'S': case 'w': case 'W':
            set_atom(std::string("\\") + e);
            return;
        case 'c':
            // libstdc++ takes "\cX" as the letter X itself, not as a control character.
            if (pos_ == end_) refuse(rc::error_escape);
            literal(*pos_++);
            return;
        case 'x':
        case 'u': {
            int value = 0;
            for (int i = e == 'x' ? 2 : 4; i > 0; --i) {
                if (pos_ == end_ || !is_xdigit(*pos_)) refuse(rc::error_escape);
                const char h = *pos_++;
                value = value * 16 + (is_digit(h) ? h - '0' : ctype_.tolower(h) - 'a' + 10);
            }
            // A "\u" above 0xff keeps its low byte, as std's char matcher does.
            literal(static_cast<char>(value & 0xff));
            return;
        }
        default:
            break;
        }
        if (!is_digit(e)) {
            literal(e);  // any other escaped character stands for itself
            return;
        }
        std::string digits(1, e);
        while (pos_ != end_ && is_digit(*pos_)) digits += *pos_++;
        scan_next_token();
        const long long group = decimal(digits);
        if (group > captures_) refuse(rc::error_backref);
        for (const Group& g : groups_) {
            if (g.capture == group) refuse(rc::error_backref);  // still open
        }
        begin_atom();
        out_ += "\\g{" + std::to_string(group) + "}";
    }

    void open_group() {
        // "(?" is read only as "(?:", "(?=" or "(?!", as std does; Boost's other "(?" forms
        // are refused before Boost sees them.
        if (pos_ != end_ && *pos_ == '?') {
            if (++pos_ == end_) refuse(rc::error_paren);
            const char kind = *pos_++;
            if (std::strchr(":=!", kind) == nullptr) refuse(rc::error_paren);
            groups_.push_back({out_.size(), 0, kind != ':'});
            out_ += std::string("(?") + kind;
        } else {
            groups_.push_back({out_.size(), ++captures_, false});
            out_ += '(';
        }
        atom_start_ = kNoAtom;
    }

    void close_group() {
        // A ')' without its '(' ends std's parse early, which it reports as error_paren.
        if (groups_.empty()) refuse(rc::error_paren);
        const Group group = groups_.back();
        groups_.pop_back();
        // Boost refuses an empty lookahead, which std takes as always true (or always false).
        if (group.lookahead && out_.size() == group.out_start + 3) out_ += "(?:)";
        out_ += ')';
        if (group.lookahead) {
            atom_start_ = kNoAtom;
        } else {
            atom_start_ = group.out_start;
            quantified_ = false;
        }
    }

    void bracket() {
        // Where std's scanner ends the set: the first ']' (even right after '[' or "[^"),
        // "[:", "[." and "[=" running to their closing pair, and escapes with their operands.
        const char* start = pos_ - 1;
        const char* p = pos_;
        if (p != end_ && *p == '^') ++p;
        bool closed = false;
        bool broken = false;
        while (p != end_ && !broken) {
            const char c = *p++;
            if (c == ']') {
                closed = true;
                break;
            }
            if (c == '[') {
                if (p == end_) break;
                const char kind = *p;
                if (kind != '.' && kind != ':' && kind != '=') continue;
                ++p;
                while (p != end_ && *p != kind) ++p;
                if (p == end_ || ++p == end_ || *p++ != ']') broken = true;
            } else if (c == '\\') {
                if (p == end_) break;
                const char e = *p++;
                if (e == 'c') {
                    if (p == end_) break;
                    ++p;
                } else if (e == 'x' || e == 'u') {
                    for (int i = e == 'x' ? 2 : 4; i > 0 && !broken; --i, ++p) {
                        broken = p == end_ || !is_xdigit(*p);
                    }
                } else if (e != '0' && is_digit(e)) {
                    while (p != end_ && is_digit(*p)) ++p;
                }
            }
        }
        if (!closed || broken) {
            // std refuses the set itself: let it say how, on everything from the '['.
            const std::regex rest(std::string(start, end_), std::regex::ECMAScript | std::regex::icase);
            refuse(rc::error_brack);
        }
        pos_ = p;
        set_atom(std::string(start, p));
    }

    void quantifier(const std::string& spelling) {
        // With nothing to repeat std's parser stops at the quantifier and then misses the
        // ')' or the end it expects: error_paren.
        if (atom_start_ == kNoAtom) refuse(rc::error_paren);
        const bool lazy = pos_ != end_ && *pos_ == '?';
        if (lazy) ++pos_;
        repeat(spelling + (lazy ? "?" : ""));
    }

    // std applies a second quantifier to the first one's result ("a**", "a*+", "a{2}{3}");
    // Boost would refuse it or read it as possessive, so the repeated term gets a group.
    void repeat(const std::string& spelling) {
        if (quantified_) {
            out_.insert(atom_start_, "(?:");
            out_ += ')';
        }
        out_ += spelling;
        quantified_ = true;
    }

    enum class BraceToken { kEnd, kCount, kComma, kClose };

    // One token inside "{...}": digits, ',' or '}'; anything else is error_badbrace. At the end
    // of the pattern std's scanner reports the end, not an error, and the parser decides.
    BraceToken brace_token(std::string& digits) {
        if (pos_ == end_) return BraceToken::kEnd;
        const char c = *pos_++;
        if (is_digit(c)) {
            digits.assign(1, c);
            while (pos_ != end_ && is_digit(*pos_)) digits += *pos_++;
            return BraceToken::kCount;
        }
        if (c == ',') return BraceToken::kComma;
        if (c == '}') return BraceToken::kClose;
        refuse(rc::error_badbrace);
    }

    void interval() {
        if (atom_start_ == kNoAtom) refuse(rc::error_paren);
        std::string min_digits;
        std::string max_digits;
        if (brace_token(min_digits) != BraceToken::kCount) refuse(rc::error_badbrace);
        BraceToken next = brace_token(max_digits);
        const long long min = decimal(min_digits);
        long long max = min;
        bool unbounded = false;
        if (next == BraceToken::kComma) {
            max_digits.clear();
            next = brace_token(max_digits);
            if (next == BraceToken::kCount) {
                std::string ignored;
                next = brace_token(ignored);
                max = decimal(max_digits);
            } else {
                unbounded = true;
            }
        }
        if (next != BraceToken::kClose) refuse(rc::error_brace);
        scan_next_token();
        const bool lazy = pos_ != end_ && *pos_ == '?';
        if (lazy) {
            ++pos_;
            scan_next_token();
        }
        // Boost counts repetitions in an int and refuses more. std cut such counts to an int
        // without a word ("a{4294967298}" was "a{2}"); they are refused here too.
        if (min > INT_MAX || (!unbounded && max > INT_MAX)) refuse(rc::error_badbrace);
        if (!unbounded && max < min) refuse(rc::error_badbrace);
        std::string spelling = "{" + std::to_string(min);
        if (unbounded) spelling += ",";
        if (!unbounded && max != min) spelling += "," + std::to_string(max);
        spelling += "}";
        repeat(spelling + (lazy ? "?" : ""));
    }

    const char* pos_;
    const char* const end_;
    const std::ctype<char>& ctype_;
    std::string out_;
    std::vector<Group> groups_;            // open groups, innermost last
    int captures_ = 0;                     // capturing groups opened so far
    std::size_t atom_start_ = kNoAtom;     // where the term a quantifier would repeat begins
    bool quantified_ = false;              // that term carries a quantifier already
    std::map<std::string, ByteSet> sets_;  // sets already asked of std::regex, by spelling
};

} // namespace

std::string ecma_pattern_to_perl(const char* pattern) { return Translator(pattern).run(); }
