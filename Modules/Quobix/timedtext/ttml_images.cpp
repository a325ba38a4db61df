// SPDX-License-Identifier: LGPL-2.1-or-later
// The images of a TTML document (IMSC's image profile): what each reference names, where its
// region places it, and the display states of the images that show together.
#include "ttml_document.h"
#include "timedtext.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <set>

namespace {

// Placements built over every state: bounds the work of images that overlap many others.
constexpr size_t kMaxShownPlacements = 20000000;

// Gives -1 for '=' and white space as well, so decode_base64 has to deal with those before it asks
// for a value.
int base64_value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Base64 with white space anywhere and '=' padding at the end; false for any other byte.
bool decode_base64(std::string_view text, std::string* out) {
    out->clear();
    out->reserve(text.size() / 4 * 3);
    uint32_t bits = 0;
    int count = 0;
    bool padded = false;
    for (char c : text) {
        if (is_xml_space(c)) continue;
        if (c == '=') {
            padded = true;
            continue;
        }
        const int v = base64_value(c);
        // Once a '=' has been seen only white space and further '=' may follow, so "TQ==TQ==" is
        // refused.
        if (v < 0 || padded) return false;
        bits = (bits << 6) | static_cast<uint32_t>(v);
        // Four characters of 6 bits make 24 bits, written out as three bytes, high byte first:
        // "TWFu" is 19, 22, 5, 46, which gives 0x4D616E, "Man".
        if (++count == 4) {
            out->push_back(static_cast<char>(bits >> 16));
            out->push_back(static_cast<char>(bits >> 8));
            out->push_back(static_cast<char>(bits));
            bits = 0;
            count = 0;
        }
    }
    // One leftover character holds 6 bits, too few for a byte. Two hold 12 bits, of which the low
    // 4 are dropped; three hold 18, of which the low 2 are. "TQ==" leaves 19 and 16, so bits is
    // 1232, and 1232 >> 4 is 77, 'M'. The '=' signs are not counted: "TQ" decodes alike.
    if (count == 1) return false;
    if (count == 2) out->push_back(static_cast<char>(bits >> 4));
    if (count == 3) {
        out->push_back(static_cast<char>(bits >> 10));
        out->push_back(static_cast<char>(bits >> 2));
    }
    return true;
}

// Two lengths of tts:origin or tts:extent: "10px 20px" or "5% 80%" (percent true).
bool read_lengths(std::string_view text, double* a, double* b, bool* percent) {
    // sscanf needs a terminated string, which a view into the document's buffer is not.
    const std::string s(text);
    // Three characters and the terminating zero, matching the width 3 in the format.
    char unit_a[4] = {}, unit_b[4] = {};
    if (std::sscanf(s.c_str(), " %lf%3[a-z%] %lf%3[a-z%]", a, unit_a, b, unit_b) != 4) return false;
    const std::string ua(unit_a), ub(unit_b);
    // Both lengths must share a unit, since one percent flag covers the pair: "10px 5%" is
    // refused.
    if (ua != ub || (ua != "px" && ua != "%")) return false;
    *percent = ua == "%";
    // %lf also accepts "inf" and "nan", which must not reach the arithmetic on positions.
    return std::isfinite(*a) && std::isfinite(*b);
}

} // namespace

bool ttml_document_pictures(const TtmlDocument& doc, TimedPictures* pictures, std::string* reason) {
    std::vector<TtmlRun> text_runs;
    std::vector<TtmlImageRun> runs;
    *pictures = TimedPictures{};
    return ttml_runs(doc, &text_runs, reason, &runs) && ttml_pictures_of_runs(doc, runs, pictures, reason);
}

// The runs must come from this same doc: their refs are offsets into its strings and their regions
// indexes into its nodes.
bool ttml_pictures_of_runs(const TtmlDocument& doc, const std::vector<TtmlImageRun>& runs, TimedPictures* pictures,
                           std::string* reason) {
    *pictures = TimedPictures{};

    double root_w = 0, root_h = 0;
    bool root_percent = true;
    const bool root_sized = !doc.nodes.empty() &&
                            read_lengths(doc.str(doc.nodes[0].extent), &root_w, &root_h, &root_percent) &&
                            !root_percent;

    // Each reference once; one that names nothing the document holds is left out (-1).
    std::map<std::string_view, int> images_by_ref;
    std::vector<TimedImagePlacement> placement_of(runs.size());
    for (size_t i = 0; i < runs.size(); ++i) {
        // The map's keys are views into doc.strings, so the document must stay unchanged while the
        // map lives.
        const std::string_view ref = doc.str(runs[i].ref);
        auto known = images_by_ref.find(ref);
        if (known == images_by_ref.end()) {
            TimedImage image;
            bool found = false;
            if (!ref.empty() && ref[0] == '#') {
                for (const TtmlEmbeddedImage& e : doc.embedded) {
                    // The first element with the id decides: if its data does not decode, or
                    // decodes to nothing, later ones with the same id are not tried.
                    if (doc.str(e.id) != ref.substr(1)) continue;
                    found = decode_base64(doc.str(e.base64), &image.png) && !image.png.empty();
                    break;
                }
            } else if (!ref.empty()) {
                image.file = std::string(ref);
                found = true;
            }
            int index = -1;
            if (found) {
                index = static_cast<int>(pictures->images.size());
                pictures->images.push_back(std::move(image));
            }
            known = images_by_ref.emplace(ref, index).first;
        }
        TimedImagePlacement& at = placement_of[i];
        at.image = known->second;
        at.x = at.y = 0;
        double x = 0, y = 0;
        bool percent = false;
        if (runs[i].region != kTtmlNone && read_lengths(doc.str(doc.nodes[runs[i].region].origin), &x, &y, &percent)) {
            // With a root of "1920px 1080px", an origin of "10% 80%" becomes 192, 864. Without a
            // pixel size for the root, a percentage leaves the image at 0, 0.
            if (percent && root_sized) {
                x = x * root_w / 100;
                y = y * root_h / 100;
            }
            if (!percent || root_sized) {
                // Clamping to 0 to 1000000 before rounding keeps the value within what lround can
                // return.
                at.x = static_cast<int64_t>(std::lround(std::max(0.0, std::min(x, 1e6))));
                at.y = static_cast<int64_t>(std::lround(std::max(0.0, std::min(y, 1e6))));
            }
        }
    }

    // Between two neighbouring edges the same images show: one state, in document order.
    const SweepOrder order = sweep_order(runs, {});
    // Indexes of the runs showing now. The set iterates in ascending order, which is document
    // order, so later images end up on top.
    std::set<int> showing;
    size_t next_begin = 0, next_end = 0, placed = 0;
    for (size_t e = 0; e + 1 < order.edges.size(); ++e) {
        // Runs ending at t leave and those beginning at t join, as ends are exclusive. Images over
        // [0, 10) and [5, 15) give the edges 0, 5, 10, 15 and three states: the first, both, the
        // second.
        const int64_t t = order.edges[e], next = order.edges[e + 1];
        while (next_end < runs.size() && runs[order.by_end[next_end]].end <= t) showing.erase(order.by_end[next_end++]);
        while (next_begin < runs.size() && runs[order.by_begin[next_begin]].begin <= t)
            showing.insert(order.by_begin[next_begin++]);
        TimedPictureState state;
        state.begin_ticks = t;
        state.end_ticks = next;
        for (int r : showing)
            if (placement_of[r].image >= 0) state.shown.push_back(placement_of[r]);
        // A gap makes no state, which is why the merge below also compares times.
        if (state.shown.empty()) continue;
        // Counted before merging, so the bound holds for the work done and not just for the states
        // kept.
        placed += state.shown.size();
        if (placed > kMaxShownPlacements) {
            *reason = "the document shows too many images at once";
            *pictures = TimedPictures{};
            return false;
        }
        std::vector<TimedPictureState>& states = pictures->states;
        auto same = [&](const TimedPictureState& a) {
            if (a.shown.size() != state.shown.size()) return false;
            for (size_t k = 0; k < a.shown.size(); ++k)
                if (a.shown[k].image != state.shown[k].image || a.shown[k].x != state.shown[k].x ||
                    a.shown[k].y != state.shown[k].y)
                    return false;
            return true;
        };
        // An edge that changes nothing visible, such as that of a run whose reference was not
        // found, extends the previous state instead of splitting it.
        if (!states.empty() && states.back().end_ticks == t && same(states.back())) states.back().end_ticks = next;
        else states.push_back(std::move(state));
    }
    return true;
}
