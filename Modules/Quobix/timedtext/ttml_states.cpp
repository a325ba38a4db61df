// SPDX-License-Identifier: LGPL-2.1-or-later
// From the runs of a TTML document to its display states: one state per distinct interval of
// what shows.
#include "ttml_document.h"
#include "timedtext.h"

#include <set>

namespace {

// The states' text is built per interval from every run showing then: bound that work, which
// grows with cues that overlap many others.
constexpr size_t kMaxComposedRuns = 20000000;
constexpr size_t kMaxStateTextBytes = size_t{64} << 20;

// Sweeps the boundaries of every run: between two neighbouring boundaries the same runs show,
// and they make one state; a state with the text of the one before it extends that one.
bool sweep(const std::vector<TtmlRun>& runs, std::vector<TimedCue>* cues, std::string* reason) {
    const SweepOrder order = sweep_order(runs, {});
    const std::vector<int64_t>& bounds = order.edges;
    const std::vector<int>& by_begin = order.by_begin;
    const std::vector<int>& by_end = order.by_end;
    std::set<int> showing;  // run indexes, which are in document order
    std::vector<const TtmlRun*> active;
    size_t next_begin = 0, next_end = 0, composed = 0, text_bytes = 0;
    for (size_t i = 0; i + 1 < bounds.size(); ++i) {
        int64_t t = bounds[i], next = bounds[i + 1];
        while (next_end < runs.size() && runs[by_end[next_end]].end <= t) showing.erase(by_end[next_end++]);
        while (next_begin < runs.size() && runs[by_begin[next_begin]].begin <= t) showing.insert(by_begin[next_begin++]);
        if (showing.empty()) continue;
        composed += showing.size();
        if (composed > kMaxComposedRuns) {
            *reason = "the document shows too many cues at once";
            return false;
        }
        active.clear();
        for (int r : showing) active.push_back(&runs[r]);
        std::string text = compose_ttml_text(active);
        if (text.empty()) continue;
        if (!cues->empty() && cues->back().end_ticks == t && cues->back().text == text) {
            cues->back().end_ticks = next;
            continue;
        }
        text_bytes += text.size();
        if (text_bytes > kMaxStateTextBytes) {
            *reason = "the document shows too many cues at once";
            return false;
        }
        cues->push_back(TimedCue{t, next, std::move(text)});
    }
    return true;
}

} // namespace

bool ttml_states_of_runs(const std::vector<TtmlRun>& runs, std::vector<TimedCue>* cues, std::string* reason) {
    cues->clear();
    if (!sweep(runs, cues, reason)) {
        cues->clear();
        return false;
    }
    return true;
}

bool ttml_display_states(const TtmlDocument& doc, std::vector<TimedCue>* cues, std::string* reason) {
    cues->clear();
    std::vector<TtmlRun> runs;
    return ttml_runs(doc, &runs, reason) && ttml_states_of_runs(runs, cues, reason);
}

bool parse_ttml_document(const char* data, size_t size, const char* fallback_charset,
                         std::vector<TimedCue>* cues, std::string* reason, const TimedTextLog& log) {
    cues->clear();
    TtmlDocument doc;
    TtmlMessages messages{log, 0};
    return read_ttml_document(data, size, fallback_charset, false, &doc, reason, nullptr, &messages) &&
           ttml_display_states(doc, cues, reason);
}

bool parse_ttml_document_kept(TtmlParser::Kept* kept, const char* data, size_t size, std::string* reason) {
    kept->states.clear();
    return read_ttml_document(data, size, nullptr, false, &kept->doc, reason, &kept->xml, &kept->messages) &&
           ttml_display_states(kept->doc, &kept->states, reason);
}
