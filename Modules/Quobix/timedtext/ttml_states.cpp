// SPDX-License-Identifier: LGPL-2.1-or-later
// From a built TTML document to its display states: times resolved through the time
// containers, styles through references, regions and inheritance, then one state per
// distinct interval of what shows.
#include "ttml_document.h"
#include "timedtext.h"

#include <algorithm>
#include <map>
#include <set>

namespace {

// The states' text is built per interval from every run showing then: bound that work, which
// grows with cues that overlap many others.
constexpr size_t kMaxComposedRuns = 20000000;
constexpr size_t kMaxStateTextBytes = size_t{64} << 20;

int64_t add_time(int64_t a, int64_t b) {
    return (a == kTimedTextUnbounded || b == kTimedTextUnbounded) ? kTimedTextUnbounded : a + b;
}

TtmlStyle over(TtmlStyle base, const TtmlStyle& top) {
    if (top.italic >= 0) base.italic = top.italic;
    if (top.bold >= 0) base.bold = top.bold;
    if (top.hidden >= 0) base.hidden = top.hidden;
    if (top.display_none >= 0) base.display_none = top.display_none;
    if (top.ruby_skipped >= 0) base.ruby_skipped = top.ruby_skipped;
    return base;
}

std::vector<std::string> split_ids(const std::string& refs) {
    std::vector<std::string> ids;
    size_t i = 0;
    while (i < refs.size()) {
        while (i < refs.size() && (refs[i] == ' ' || refs[i] == '\t' || refs[i] == '\n' || refs[i] == '\r')) ++i;
        size_t j = i;
        while (j < refs.size() && !(refs[j] == ' ' || refs[j] == '\t' || refs[j] == '\n' || refs[j] == '\r')) ++j;
        if (j > i) ids.emplace_back(refs, i, j - i);
        i = j;
    }
    return ids;
}

struct Resolver {
    const TtmlDocument& doc;
    std::map<std::string, int> styles, regions;
    std::vector<TtmlStyle> style_cache;
    std::vector<uint8_t> style_state;  // 0 unseen, 1 resolving (a cycle when met again), 2 done
    std::vector<int64_t> begin, end;
    std::vector<TtmlRun> runs;

    explicit Resolver(const TtmlDocument& d)
        : doc(d), style_cache(d.nodes.size()), style_state(d.nodes.size()), begin(d.nodes.size()),
          end(d.nodes.size()) {
        for (size_t i = 0; i < d.nodes.size(); ++i) {
            const TtmlNode& n = d.nodes[i];
            if (n.id.empty()) continue;
            if (n.kind == TtmlKind::Style) styles.emplace(n.id, static_cast<int>(i));
            else if (n.kind == TtmlKind::Region) regions.emplace(n.id, static_cast<int>(i));
        }
    }

    // Referenced styles in the order named, each with the styles it references beneath it.
    TtmlStyle referenced(const std::string& refs) {
        TtmlStyle s;
        for (const std::string& id : split_ids(refs)) {
            auto it = styles.find(id);
            if (it != styles.end()) s = over(s, style_of(it->second));
        }
        return s;
    }

    TtmlStyle style_of(int index) {
        if (style_state[index] == 2) return style_cache[index];
        if (style_state[index] == 1) return TtmlStyle{};
        style_state[index] = 1;
        const TtmlNode& n = doc.nodes[index];
        TtmlStyle s = over(referenced(n.style_refs), n.style);
        style_state[index] = 2;
        return style_cache[index] = s;
    }

    // A region's own styles: its references, the style elements inside it, its attributes.
    TtmlStyle region_style(int index) {
        const TtmlNode& r = doc.nodes[index];
        TtmlStyle s = referenced(r.style_refs);
        for (int c = r.first_child; c != kTtmlNone; c = doc.nodes[c].next_sibling)
            if (doc.nodes[c].kind == TtmlKind::Style) s = over(s, style_of(c));
        return over(s, r.style);
    }

    bool is_leaf(const TtmlNode& n) const {
        if (n.kind == TtmlKind::Text || n.kind == TtmlKind::Br) return true;
        if (n.kind != TtmlKind::Span) return false;
        for (int c = n.first_child; c != kTtmlNone; c = doc.nodes[c].next_sibling)
            if (doc.nodes[c].kind != TtmlKind::Text) return false;
        return true;
    }

    // Stores the node's begin and its end as its own timing gives it (not yet clipped to the
    // parent's), and returns that end. ref is where its begin and end count from: the parent's
    // begin in a par container, the previous sibling's end in a seq one.
    int64_t resolve_times(int index, int64_t ref, bool parent_seq) {
        const TtmlNode& n = doc.nodes[index];
        int64_t b = add_time(ref, n.begin == kTtmlNoTime ? 0 : n.begin);
        bool has_end = false;
        int64_t e = kTimedTextUnbounded;
        if (n.end != kTtmlNoTime) {
            e = add_time(ref, n.end);
            has_end = true;
        }
        if (n.dur != kTtmlNoTime) {
            e = has_end ? std::min(e, add_time(b, n.dur)) : add_time(b, n.dur);
            has_end = true;
        }
        // Implicit ends: text (and a span of text only) lasts as long as a par parent allows
        // and not at all in a seq; containers end with their last child.
        int64_t implicit = b;
        if (n.seq) {
            int64_t r = b;
            for (int c = n.first_child; c != kTtmlNone; c = doc.nodes[c].next_sibling) r = resolve_times(c, r, true);
            implicit = r;
        } else {
            for (int c = n.first_child; c != kTtmlNone; c = doc.nodes[c].next_sibling)
                implicit = std::max(implicit, resolve_times(c, b, false));
        }
        if (is_leaf(n)) implicit = parent_seq ? b : kTimedTextUnbounded;
        int64_t own_end = has_end ? e : implicit;
        begin[index] = b;
        end[index] = std::max(own_end, b);
        return end[index];
    }

    struct Context {
        int64_t lo = 0, hi = kTimedTextUnbounded;
        bool italic = false, bold = false, hidden = false, preserve = false;
        const std::string* region = nullptr;
        int paragraph = kTtmlNone;
    };

    void collect_runs(int index, Context ctx) {
        const TtmlNode& n = doc.nodes[index];
        ctx.lo = std::max(ctx.lo, begin[index]);
        ctx.hi = std::min(ctx.hi, end[index]);
        if (ctx.lo >= ctx.hi) return;
        TtmlStyle inherited;
        if (!n.region.empty() && (!ctx.region || *ctx.region != n.region)) {
            ctx.region = &n.region;
            // Content shows only while its region is active and inherits the region's styles.
            // Content naming a region the document lacks still shows (peers do the same).
            auto it = regions.find(n.region);
            if (it != regions.end()) {
                const TtmlNode& r = doc.nodes[it->second];
                int64_t rb = r.begin == kTtmlNoTime ? 0 : r.begin;
                int64_t re = r.end == kTtmlNoTime ? kTimedTextUnbounded : r.end;
                if (r.dur != kTtmlNoTime) re = std::min(re, add_time(rb, r.dur));
                ctx.lo = std::max(ctx.lo, rb);
                ctx.hi = std::min(ctx.hi, re);
                if (ctx.lo >= ctx.hi) return;
                inherited = region_style(it->second);
            }
        }
        TtmlStyle s = over(over(inherited, referenced(n.style_refs)), n.style);
        if (s.display_none == 1 || s.ruby_skipped == 1) return;
        if (s.italic >= 0) ctx.italic = s.italic;
        if (s.bold >= 0) ctx.bold = s.bold;
        if (s.hidden >= 0) ctx.hidden = s.hidden;
        if (n.preserve >= 0) ctx.preserve = n.preserve;
        if (n.kind == TtmlKind::P) ctx.paragraph = index;
        if ((n.kind == TtmlKind::Text && !ctx.hidden) || n.kind == TtmlKind::Br) {
            if (ctx.paragraph == kTtmlNone) return;
            TtmlRun run;
            run.begin = ctx.lo;
            run.end = ctx.hi;
            run.paragraph = ctx.paragraph;
            run.italic = ctx.italic;
            run.bold = ctx.bold;
            run.preserve = ctx.preserve;
            run.line_break = n.kind == TtmlKind::Br;
            run.text = run.line_break ? nullptr : &n.text;
            runs.push_back(run);
            return;
        }
        for (int c = n.first_child; c != kTtmlNone; c = doc.nodes[c].next_sibling) collect_runs(c, ctx);
    }
};

// Sweeps the boundaries of every run: between two neighbouring boundaries the same runs show,
// and they make one state; a state with the text of the one before it extends that one.
bool sweep(const std::vector<TtmlRun>& runs, std::vector<TimedCue>* cues, std::string* reason) {
    std::vector<int> by_begin(runs.size()), by_end(runs.size());
    std::vector<int64_t> bounds;
    bounds.reserve(2 * runs.size());
    for (size_t i = 0; i < runs.size(); ++i) {
        by_begin[i] = by_end[i] = static_cast<int>(i);
        bounds.push_back(runs[i].begin);
        bounds.push_back(runs[i].end);
    }
    std::sort(bounds.begin(), bounds.end());
    bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());
    std::stable_sort(by_begin.begin(), by_begin.end(), [&](int a, int b) { return runs[a].begin < runs[b].begin; });
    std::stable_sort(by_end.begin(), by_end.end(), [&](int a, int b) { return runs[a].end < runs[b].end; });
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

bool ttml_display_states(const TtmlDocument& doc, std::vector<TimedCue>* cues, std::string* reason) {
    cues->clear();
    Resolver resolver(doc);
    if (doc.nodes.empty()) return true;
    const TtmlNode& root = doc.nodes[0];
    for (int c = root.first_child; c != kTtmlNone; c = doc.nodes[c].next_sibling) {
        if (doc.nodes[c].kind != TtmlKind::Body) continue;
        resolver.resolve_times(c, 0, false);
        resolver.collect_runs(c, Resolver::Context{});
        break;
    }
    if (!sweep(resolver.runs, cues, reason)) {
        cues->clear();
        return false;
    }
    return true;
}

bool parse_ttml_document(const char* data, size_t size, const char* fallback_charset,
                         std::vector<TimedCue>* cues, std::string* reason) {
    cues->clear();
    TtmlDocument doc;
    return read_ttml_document(data, size, fallback_charset, false, &doc, reason) &&
           ttml_display_states(doc, cues, reason);
}

bool parse_ttml_document_kept(TtmlParser::Kept* kept, const char* data, size_t size, std::string* reason) {
    kept->states.clear();
    return read_ttml_document(data, size, nullptr, false, &kept->doc, reason, &kept->xml) &&
           ttml_display_states(kept->doc, &kept->states, reason);
}
