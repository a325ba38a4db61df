// Pattern-position routines for callers outside the library: where a case-insensitive
// ECMAScript pattern matches a text, and a copy of the text with a fixed span cut at each
// listed position.
//
// The matching is Boost.Regex's, on the pattern rewritten by ecma_pattern_to_perl: its matcher
// keeps its backtracking on the heap (4 MiB at most, then "out of stack space") instead of
// recursing per character, and gives up on a search that visits too many states. Its state
// limit grows with the square of the pattern's length and holds for one search only, so a
// whole call is bounded here as well, by the bytes the matcher reads.
#include "text.h"
#include "text_pattern_syntax.h"

#include <boost/regex.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <new>
#include <regex>
#include <stdexcept>

namespace {
using Positions = std::vector<std::string::const_iterator>;
namespace rc = std::regex_constants;

// Reads one call may make: about a second of matching, whatever the pattern, plus enough per
// byte of text for any pattern that does not backtrack without end.
constexpr std::uint64_t kBaseReads = 100'000'000;
constexpr std::uint64_t kReadsPerByte = 64;

struct ReadBudget {
    std::uint64_t left;
};

// A pointer into the text that charges every byte read to the call's budget and ends the call
// with error_complexity once it is spent.
class CountedIterator {
public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    CountedIterator() = default;
    CountedIterator(const char* at, ReadBudget* budget) : at_(at), budget_(budget) {}

    const char* get() const { return at_; }

    reference operator*() const {
        spend();
        return *at_;
    }
    reference operator[](difference_type n) const {
        spend();
        return at_[n];
    }
    pointer operator->() const { return at_; }
    CountedIterator& operator++() {
        ++at_;
        return *this;
    }
    CountedIterator operator++(int) {
        CountedIterator old = *this;
        ++at_;
        return old;
    }
    CountedIterator& operator--() {
        --at_;
        return *this;
    }
    CountedIterator operator--(int) {
        CountedIterator old = *this;
        --at_;
        return old;
    }
    CountedIterator& operator+=(difference_type n) {
        at_ += n;
        return *this;
    }
    CountedIterator& operator-=(difference_type n) {
        at_ -= n;
        return *this;
    }
    friend CountedIterator operator+(CountedIterator it, difference_type n) { return it += n; }
    friend CountedIterator operator+(difference_type n, CountedIterator it) { return it += n; }
    friend CountedIterator operator-(CountedIterator it, difference_type n) { return it -= n; }
    friend difference_type operator-(const CountedIterator& a, const CountedIterator& b) {
        return a.at_ - b.at_;
    }
    friend bool operator==(const CountedIterator& a, const CountedIterator& b) { return a.at_ == b.at_; }
    friend bool operator!=(const CountedIterator& a, const CountedIterator& b) { return a.at_ != b.at_; }
    friend bool operator<(const CountedIterator& a, const CountedIterator& b) { return a.at_ < b.at_; }
    friend bool operator>(const CountedIterator& a, const CountedIterator& b) { return a.at_ > b.at_; }
    friend bool operator<=(const CountedIterator& a, const CountedIterator& b) { return a.at_ <= b.at_; }
    friend bool operator>=(const CountedIterator& a, const CountedIterator& b) { return a.at_ >= b.at_; }

private:
    void spend() const {
        if (budget_->left == 0) throw std::regex_error(rc::error_complexity);
        --budget_->left;
    }

    const char* at_ = nullptr;
    ReadBudget* budget_ = nullptr;
};

// Boost's syntax codes under std's names; those std has no name for are read as the nearest.
rc::error_type std_code(boost::regex_constants::error_type code) {
    namespace bc = boost::regex_constants;
    switch (code) {
    case bc::error_collate: return rc::error_collate;
    case bc::error_ctype: return rc::error_ctype;
    case bc::error_escape: return rc::error_escape;
    case bc::error_backref: return rc::error_backref;
    case bc::error_brack: return rc::error_brack;
    case bc::error_paren:
    case bc::error_right_paren:
    case bc::error_perl_extension: return rc::error_paren;
    case bc::error_brace: return rc::error_brace;
    case bc::error_badbrace: return rc::error_badbrace;
    case bc::error_range: return rc::error_range;
    case bc::error_space:
    case bc::error_size: return rc::error_space;
    case bc::error_badrepeat: return rc::error_badrepeat;
    case bc::error_stack: return rc::error_stack;
    default: return rc::error_complexity;  // complexity, and the codes Boost never raises
    }
}

// Boost's matcher reports a runaway search as a plain std::runtime_error carrying the message
// of error_complexity or error_stack; the message is all that tells them apart.
rc::error_type runaway_code(const std::runtime_error& error) {
    const boost::regex_traits<char> traits;
    if (traits.error_string(boost::regex_constants::error_stack) == error.what()) return rc::error_stack;
    return rc::error_complexity;
}

Positions find_positions(std::string& text, const char* pattern) {
    // Compiled on every call.
    const boost::regex re(ecma_pattern_to_perl(pattern), boost::regex::perl | boost::regex::icase);
    ReadBudget budget{kBaseReads + kReadsPerByte * static_cast<std::uint64_t>(text.size())};
    const char* const data = text.data();
    const CountedIterator end(data + text.size(), &budget);
    CountedIterator from(data, &budget);
    boost::match_results<CountedIterator> match;
    Positions positions;
    // No match_prev_avail: each search takes its start as the start of the input, so "^"
    // matches again right where the previous match ended. match_single_line keeps "^" and "$"
    // off the line breaks inside the text, as ECMAScript's do without the multiline flag.
    while (boost::regex_search(from, end, match, re, boost::match_single_line)) {
        const CountedIterator found = match[0].first;
        positions.push_back(text.cbegin() + (found.get() - data));
        if (match[0].second != found) {
            from = match[0].second;
        } else {
            // An empty match would be found again at the same place: step one byte past it,
            // so every position is reported once and the search ends after the text's end.
            if (found == end) break;
            from = found + 1;
        }
    }
    return positions;
}
} // namespace

Positions Findrulestr(std::string& text, const char* pattern) {
    // std::regex_error is the one exception this library lets out: whatever the engine
    // refuses leaves as one, with std's code, after everything allocated has been released.
    try {
        return find_positions(text, pattern);
    } catch (const std::regex_error&) {
        throw;
    } catch (const boost::regex_error& error) {
        throw std::regex_error(std_code(error.code()));
    } catch (const std::bad_alloc&) {
        throw std::regex_error(rc::error_space);
    } catch (const std::runtime_error& error) {
        throw std::regex_error(runaway_code(error));
    } catch (const std::exception&) {
        throw std::regex_error(rc::error_complexity);
    }
}

int copyrulestr(std::string& text, char* dst, Positions positions, int cut) {
    const auto end = text.cend();
    const auto begin = text.cbegin();
    const std::ptrdiff_t cut_bytes = std::max(cut, 0);
    auto read = begin;
    char* out = dst;
    for (const auto pos : positions) {
        // Outside the text: nothing to cut there.
        if (pos < begin || pos > end) continue;
        const auto cut_end = (end - pos) > cut_bytes ? pos + cut_bytes : end;
        if (pos >= read) {
            out = std::copy(read, pos, out);
            read = cut_end;
        } else if (cut_end > read) {
            // Starts inside a span already cut or copied (out of order, or overlapping the
            // previous cut): only what it reaches beyond the reading point can still go.
            read = cut_end;
        }
    }
    out = std::copy(read, end, out);
    return static_cast<int>(out - dst);
}
