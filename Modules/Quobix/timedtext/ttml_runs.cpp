// SPDX-License-Identifier: LGPL-2.1-or-later
// From a built TTML document to the runs of text that show: times resolved through the time
// containers, styles through references, regions, inheritance, initial values and set
// animations, each run with the interval over which it shows styled alike.
#include "ttml_document.h"

#include <algorithm>
#include <map>

namespace {

// Set animations cut an element's interval into pieces, each of which its content is styled
// for again. Without them the styling visits each node once, looks at each as a child once
// and makes at most one run of each text and line break (a text node lies next to an element,
// or is its parent's last child), so these bounds are reached only by animations: the work
// (visits, children looked at, sets weighed) and the runs made.
constexpr size_t kMaxStyleWork = 40000000;
constexpr size_t kMaxRuns = 3 * kTtmlMaxElements;

int64_t add_time(int64_t a, int64_t b) {
    return (a == kTimedTextUnbounded || b == kTimedTextUnbounded) ? kTimedTextUnbounded : a + b;
}

TtmlStyle over(TtmlStyle base, const TtmlStyle& top) {
    if (top.italic >= 0) base.italic = top.italic;
    if (top.bold >= 0) base.bold = top.bold;
    if (top.hidden >= 0) base.hidden = top.hidden;
    if (top.display_none >= 0) base.display_none = top.display_none;
    if (top.ruby >= 0) base.ruby = top.ruby;
    return base;
}

bool all_white(std::string_view text) {
    for (char c : text)
        if (!is_xml_space(c)) return false;
    return true;
}

std::vector<std::string_view> split_ids(std::string_view refs) {
    std::vector<std::string_view> ids;
    size_t i = 0;
    while (i < refs.size()) {
        while (i < refs.size() && is_xml_space(refs[i])) ++i;
        size_t j = i;
        while (j < refs.size() && !is_xml_space(refs[j])) ++j;
        if (j > i) ids.push_back(refs.substr(i, j - i));
        i = j;
    }
    return ids;
}

// The interval an element's own begin, end and dur give it, counted from ref: false when it
// names no end (begin is then set alone).
bool explicit_interval(const TtmlNode& n, int64_t ref, int64_t* b, int64_t* e) {
    *b = add_time(ref, n.begin == kTtmlNoTime ? 0 : n.begin);
    bool has_end = false;
    *e = kTimedTextUnbounded;
    if (n.end != kTtmlNoTime) {
        *e = add_time(ref, n.end);
        has_end = true;
    }
    if (n.dur != kTtmlNoTime) {
        *e = has_end ? std::min(*e, add_time(*b, n.dur)) : add_time(*b, n.dur);
        has_end = true;
    }
    return has_end;
}

// A set's styles over [begin, end). Under the element's own styles (a set on its region) or
// over them (its own sets, those it names in animate).
struct Animation {
    int64_t begin, end;
    TtmlStyle style;
    bool over_element;
};

using IdMap = std::map<std::string, int, std::less<>>;

struct Resolver {
    const TtmlDocument& doc;
    IdMap styles, regions, sets;
    TtmlStyle initial;  // <initial> values, for what nothing else specifies
    std::vector<TtmlStyle> style_cache;
    std::vector<uint8_t> style_state;  // 0 unseen, 1 resolving (a cycle when met again), 2 done
    std::vector<int64_t> begin, end;
    std::vector<TtmlRun> runs;
    std::vector<TtmlImageRun>* images = nullptr;  // null: images are not looked for
    size_t work = 0;
    bool too_many_pieces = false;

    // Counts work against kMaxStyleWork; false once past it.
    bool spend(size_t steps) {
        work += steps;
        if (work > kMaxStyleWork) too_many_pieces = true;
        return !too_many_pieces;
    }

    explicit Resolver(const TtmlDocument& d)
        : doc(d), style_cache(d.nodes.size()), style_state(d.nodes.size()), begin(d.nodes.size()),
          end(d.nodes.size()) {
        for (size_t i = 0; i < d.nodes.size(); ++i) {
            const TtmlNode& n = d.nodes[i];
            const bool in_styling = n.parent != kTtmlNone && d.nodes[n.parent].kind == TtmlKind::Styling;
            if (n.kind == TtmlKind::Initial && in_styling) initial = over(initial, n.style);
            if (n.id.size == 0) continue;
            IdMap* ids = nullptr;
            if (n.kind == TtmlKind::Style) ids = &styles;
            else if (n.kind == TtmlKind::Region) ids = &regions;
            else if (n.kind == TtmlKind::Set && n.parent != kTtmlNone && d.nodes[n.parent].kind == TtmlKind::Animation)
                ids = &sets;
            if (ids) ids->emplace(std::string(d.str(n.id)), static_cast<int>(i));
        }
    }

    // Referenced styles in the order named, each with the styles it references beneath it.
    TtmlStyle referenced(TtmlString refs) {
        TtmlStyle s;
        if (refs.size == 0) return s;
        for (std::string_view id : split_ids(doc.str(refs))) {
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

    // Text, a line break, a set, and a span of text (and sets) only: what lasts as long as a par
    // parent allows and not at all in a seq.
    bool is_leaf(const TtmlNode& n) const {
        if (n.kind == TtmlKind::Text || n.kind == TtmlKind::Br || n.kind == TtmlKind::Set || n.kind == TtmlKind::Image)
            return true;
        if (n.kind != TtmlKind::Span) return false;
        for (int c = n.first_child; c != kTtmlNone; c = doc.nodes[c].next_sibling)
            if (doc.nodes[c].kind != TtmlKind::Text && doc.nodes[c].kind != TtmlKind::Set) return false;
        return true;
    }

    // Stores the node's begin and its end as its own timing gives it (not yet clipped to the
    // parent's), and returns that end. ref is where its begin and end count from: the parent's
    // begin in a par container, the previous sibling's end in a seq one. A set is timed as any
    // other child of the element it sits in.
    int64_t resolve_times(int index, int64_t ref, bool parent_seq) {
        const TtmlNode& n = doc.nodes[index];
        int64_t b, e;
        const bool has_end = explicit_interval(n, ref, &b, &e);
        // Implicit ends: leaves last as long as a par parent allows and not at all in a seq;
        // containers end with their last child.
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
        bool ruby_container = false;  // of the element whose children these are
        TtmlString region{0, 0};
        bool has_region = false;
        int paragraph = kTtmlNone;
    };

    // A region's interval: content shows only while its region is active.
    void region_interval(const TtmlNode& r, int64_t* b, int64_t* e) const {
        explicit_interval(r, 0, b, e);
    }

    void add_animation(std::vector<Animation>* out, const TtmlNode& set, int64_t b, int64_t e, bool over_element,
                       const Context& ctx) {
        if (set.style.empty()) return;  // it sets nothing that decides what shows
        b = std::max(b, ctx.lo);
        e = std::min(e, ctx.hi);
        if (b < e) out->push_back({b, e, set.style, over_element});
    }

    // The sets that style index over ctx's interval: its region's (when it takes one there),
    // those it names in animate (timed from its begin, as its children are), its own.
    void animations_of(int index, int region, const Context& ctx, std::vector<Animation>* out) {
        const TtmlNode& n = doc.nodes[index];
        if (region != kTtmlNone && doc.nodes[region].has_sets) {
            const TtmlNode& r = doc.nodes[region];
            int64_t rb, re;
            region_interval(r, &rb, &re);
            for (int c = r.first_child; c != kTtmlNone; c = doc.nodes[c].next_sibling) {
                const TtmlNode& set = doc.nodes[c];
                if (set.kind != TtmlKind::Set) continue;
                int64_t b, e;
                explicit_interval(set, rb, &b, &e);
                add_animation(out, set, b, std::min(e, re), false, ctx);
            }
        }
        if (n.animate.size != 0) {
            for (std::string_view id : split_ids(doc.str(n.animate))) {
                auto it = sets.find(id);
                if (it == sets.end()) continue;
                const TtmlNode& set = doc.nodes[it->second];
                int64_t b, e;
                explicit_interval(set, begin[index], &b, &e);
                add_animation(out, set, b, e, true, ctx);
            }
        }
        if (!n.has_sets) return;
        for (int c = n.first_child; c != kTtmlNone && spend(1); c = doc.nodes[c].next_sibling)
            if (doc.nodes[c].kind == TtmlKind::Set) add_animation(out, doc.nodes[c], begin[c], end[c], true, ctx);
    }

    // A stretch of an element's interval over which it is styled alike.
    struct Piece {
        int64_t lo, hi;
        TtmlStyle style;
    };

    // Cuts [ctx.lo, ctx.hi) at every edge of the animations, each piece styled by the sets
    // active over it (in the order listed: the later wins); neighbours styled alike stay one.
    bool cut_into_pieces(const std::vector<Animation>& animations, const TtmlStyle& inherited, const TtmlStyle& own,
                         const Context& ctx, std::vector<Piece>* pieces_out) {
        const size_t n = animations.size();
        const SweepOrder order = sweep_order(animations, {ctx.lo, ctx.hi});
        const std::vector<int64_t>& edges = order.edges;
        const std::vector<int>& by_begin = order.by_begin;
        const std::vector<int>& by_end = order.by_end;
        std::vector<int> active;  // in the order listed
        size_t next_begin = 0, next_end = 0;
        for (size_t i = 0; i + 1 < edges.size(); ++i) {
            const int64_t lo = edges[i], hi = edges[i + 1];
            while (next_end < n && animations[by_end[next_end]].end <= lo) {
                const int gone = by_end[next_end++];
                active.erase(std::lower_bound(active.begin(), active.end(), gone));
            }
            while (next_begin < n && animations[by_begin[next_begin]].begin <= lo) {
                const int come = by_begin[next_begin++];
                active.insert(std::lower_bound(active.begin(), active.end(), come), come);
            }
            if (!spend(active.size() + 1)) return false;
            TtmlStyle under = inherited, top;
            for (int a : active) {
                if (animations[a].over_element) top = over(top, animations[a].style);
                else under = over(under, animations[a].style);
            }
            const TtmlStyle style = over(over(under, own), top);
            if (!pieces_out->empty() && pieces_out->back().hi == lo && pieces_out->back().style == style)
                pieces_out->back().hi = hi;
            else
                pieces_out->push_back({lo, hi, style});
        }
        return true;
    }

    void collect_runs(int index, Context ctx) {
        const TtmlNode& n = doc.nodes[index];
        if (n.kind == TtmlKind::Set) return;  // it styles its parent and shows nothing itself
        ctx.lo = std::max(ctx.lo, begin[index]);
        ctx.hi = std::min(ctx.hi, end[index]);
        if (ctx.lo >= ctx.hi) return;
        if (!spend(1)) return;
        TtmlStyle inherited;
        int region = kTtmlNone;
        if (n.region.size != 0 && (!ctx.has_region || doc.str(ctx.region) != doc.str(n.region))) {
            ctx.region = n.region;
            ctx.has_region = true;
            // Content shows only while its region is active and inherits the region's styles.
            // Content naming a region the document lacks still shows (peers do the same).
            auto it = regions.find(doc.str(n.region));
            if (it != regions.end()) {
                int64_t rb, re;
                region_interval(doc.nodes[it->second], &rb, &re);
                ctx.lo = std::max(ctx.lo, rb);
                ctx.hi = std::min(ctx.hi, re);
                if (ctx.lo >= ctx.hi) return;
                region = it->second;
                inherited = region_style(region);
            }
        }
        const TtmlStyle own = over(referenced(n.style_refs), n.style);
        std::vector<Animation> animations;
        if (n.has_sets || n.animate.size != 0 || (region != kTtmlNone && doc.nodes[region].has_sets))
            animations_of(index, region, ctx, &animations);
        if (animations.empty()) {
            Context c = ctx;
            if (styled(index, over(inherited, own), &c)) show_children(index, &c, 1);
            return;
        }
        std::vector<Piece> cut;
        if (!cut_into_pieces(animations, inherited, own, ctx, &cut)) {
            too_many_pieces = true;
            return;
        }
        std::vector<Context> shown;
        shown.reserve(cut.size());
        for (const Piece& piece : cut) {
            Context c = ctx;
            c.lo = piece.lo;
            c.hi = piece.hi;
            if (styled(index, piece.style, &c)) shown.push_back(c);
        }
        if (!shown.empty()) show_children(index, shown.data(), shown.size());
    }

    // The element (or text) as styled by s over ctx's interval: false when it does not show,
    // else its run is out (text, a line break) or ctx is what its children inherit.
    bool styled(int index, TtmlStyle s, Context* ctx) {
        const TtmlNode& n = doc.nodes[index];
        // tts:display is not inherited: an element that says nothing takes the initial value.
        if (s.display_none < 0) s.display_none = initial.display_none;
        if (s.display_none == 1 || s.ruby == kRubyAnnotation) return false;
        if (s.italic >= 0) ctx->italic = s.italic;
        if (s.bold >= 0) ctx->bold = s.bold;
        if (s.hidden >= 0) ctx->hidden = s.hidden;
        if (n.preserve >= 0) ctx->preserve = n.preserve;
        // Between the bases and annotations of a ruby container there is only white space for
        // the layout; as text it would part a base from what follows it.
        ctx->ruby_container = s.ruby == kRubyContainer;
        if (n.kind == TtmlKind::P) ctx->paragraph = index;
        if (n.image.size != 0 && images && !ctx->hidden) {
            TtmlImageRun image;
            image.begin = ctx->lo;
            image.end = ctx->hi;
            image.ref = n.image;
            if (ctx->has_region) {
                auto it = regions.find(doc.str(ctx->region));
                if (it != regions.end()) image.region = it->second;
            }
            if (images->size() == kMaxRuns) too_many_pieces = true;
            else images->push_back(image);
        }
        if (n.kind == TtmlKind::Image) return false;
        if ((n.kind == TtmlKind::Text && !ctx->hidden) || n.kind == TtmlKind::Br) {
            if (ctx->paragraph == kTtmlNone) return false;
            TtmlRun run;
            run.begin = ctx->lo;
            run.end = ctx->hi;
            run.paragraph = ctx->paragraph;
            run.italic = ctx->italic;
            run.bold = ctx->bold;
            run.preserve = ctx->preserve;
            run.line_break = n.kind == TtmlKind::Br;
            if (!run.line_break) run.text = doc.str(n.text);
            if (runs.size() == kMaxRuns) too_many_pieces = true;
            else runs.push_back(run);
            return false;
        }
        return n.kind != TtmlKind::Text;
    }

    // Each child in document order, for each piece of its parent (in time order) that it
    // overlaps: a child is never looked at for the pieces it has no part in.
    void show_children(int index, const Context* shown, size_t count) {
        for (int c = doc.nodes[index].first_child; c != kTtmlNone && spend(1); c = doc.nodes[c].next_sibling) {
            const TtmlNode& child = doc.nodes[c];
            const Context* piece = count == 1 ? shown
                                              : std::upper_bound(shown, shown + count, begin[c],
                                                                 [](int64_t t, const Context& p) { return t < p.hi; });
            for (; piece != shown + count && piece->lo < end[c]; ++piece) {
                if (piece->ruby_container && child.kind == TtmlKind::Text && all_white(doc.str(child.text))) continue;
                collect_runs(c, *piece);
            }
        }
    }

    // What the root passes down before any element says otherwise: the initial values of the
    // inherited styles and the root's xml:space.
    Context root_context() const {
        Context ctx;
        ctx.italic = initial.italic == 1;
        ctx.bold = initial.bold == 1;
        ctx.hidden = initial.hidden == 1;
        ctx.preserve = !doc.nodes.empty() && doc.nodes[0].preserve == 1;
        return ctx;
    }
};

} // namespace

bool ttml_runs(const TtmlDocument& doc, std::vector<TtmlRun>* runs, std::string* reason,
               std::vector<TtmlImageRun>* images) {
    runs->clear();
    if (images) images->clear();
    if (doc.nodes.empty()) return true;
    Resolver resolver(doc);
    resolver.images = images;
    const TtmlNode& root = doc.nodes[0];
    for (int c = root.first_child; c != kTtmlNone; c = doc.nodes[c].next_sibling) {
        if (doc.nodes[c].kind != TtmlKind::Body) continue;
        resolver.resolve_times(c, 0, false);
        resolver.collect_runs(c, resolver.root_context());
        break;
    }
    if (resolver.too_many_pieces) {
        *reason = "the document's set animations cut its text into too many pieces";
        return false;
    }
    *runs = std::move(resolver.runs);
    return true;
}
