// SPDX-License-Identifier: LGPL-2.1-or-later
// Pattern-position routines for callers outside the library: where a case-insensitive
// ECMAScript pattern matches a text, and a copy of the text with a fixed span cut at each
// listed position.
//
// The matching is Boost.Regex's, on the pattern rewritten by ecma_pattern_to_perl. Its matcher
// keeps its backtracking on the heap (4 MiB at most, then "out of stack space") instead of
// recursing per character, and gives up on a search that visits too many states. That limit
// holds for one search only and grows with the square of the pattern's length, so a call, one
// search per match, is given a state budget of its own as well.
#include "patterns.h"
#include "pattern_syntax.h"

#include <boost/regex.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <regex>
#include <stdexcept>

namespace {
using Positions = std::vector<std::string::const_iterator>;
using TextIterator = std::string::const_iterator;
namespace rc = std::regex_constants;

// States one call may visit: some 0.2 s of matching whatever the text, and ten times what
// ordinary patterns need per byte of text (tags, a word list, even "x*": 3 at most).
constexpr std::ptrdiff_t kBaseStates = 20'000'000;
constexpr std::ptrdiff_t kStatesPerByte = 32;

// The allocator of the match results, which carries the call's state budget to the matcher.
// Being a type of our own it also makes the matcher an instantiation of our own: the one
// compiled into the Boost library (for std::allocator) is left alone, and one member of ours
// can be specialised below.
template <class T>
struct BudgetAllocator {
    using value_type = T;

    BudgetAllocator() = default;
    explicit BudgetAllocator(std::ptrdiff_t* left) : states_left(left) {}
    template <class U>
    BudgetAllocator(const BudgetAllocator<U>& other) : states_left(other.states_left) {}

    T* allocate(std::size_t n) { return std::allocator<T>().allocate(n); }
    void deallocate(T* p, std::size_t n) { std::allocator<T>().deallocate(p, n); }
    template <class U>
    bool operator==(const BudgetAllocator<U>&) const { return true; }
    template <class U>
    bool operator!=(const BudgetAllocator<U>&) const { return false; }

    std::ptrdiff_t* states_left = nullptr;
};

using Match = boost::match_results<TextIterator, BudgetAllocator<boost::sub_match<TextIterator>>>;
} // namespace

namespace boost {
namespace BOOST_REGEX_DETAIL_NS {
// One search, limited to what is left of the call's budget and charged with the states it
// visited; past the limit the matcher raises error_complexity as for its own limit.
template <>
bool perl_matcher<TextIterator, Match::allocator_type, regex_traits<char>>::find() {
    std::ptrdiff_t* left = m_result.get_allocator().states_left;
    if (left == nullptr) return find_imp();
    max_state_count = (std::max)(std::ptrdiff_t{0}, (std::min)(max_state_count, *left));
    const bool found = find_imp();
    *left -= state_count;
    return found;
}
} // namespace BOOST_REGEX_DETAIL_NS
} // namespace boost

namespace {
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
    std::ptrdiff_t states_left = kBaseStates + kStatesPerByte * static_cast<std::ptrdiff_t>(text.size());
    Match match{Match::allocator_type(&states_left)};
    const auto end = text.cend();
    auto from = text.cbegin();
    Positions positions;
    // No match_prev_avail: each search takes its start as the start of the input, so "^"
    // matches again right where the previous match ended. match_single_line keeps "^" off the
    // line breaks inside the text, as ECMAScript's does without the multiline flag.
    while (boost::regex_search(from, end, match, re, boost::match_single_line)) {
        const auto found = match[0].first;
        positions.push_back(found);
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
