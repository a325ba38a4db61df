// SPDX-License-Identifier: LGPL-2.1-or-later
// EBU-STL files: the GSI block's frame rate, code table and programme start, then the TTI
// blocks joined into subtitles (extension blocks), cumulative sets and comments, into cues.
#include "ebustl.h"
#include "ebustl_text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr int64_t kTicksPerSecond = 10000000;

// GSI fields (offset, length).
constexpr size_t kDfcAt = 3;      // disk format code "STLnn.01"
constexpr size_t kDscAt = 11;     // display standard code
constexpr size_t kCctAt = 12;     // character code table "00".."04"
constexpr size_t kTnbAt = 238;    // total number of TTI blocks, 5 digits
constexpr size_t kTcpAt = 256;    // time code start of programme "HHMMSSFF"

// TTI fields.
constexpr size_t kSgnAt = 0, kSnAt = 1, kEbnAt = 3, kCsAt = 4, kTciAt = 5, kTcoAt = 9, kCfAt = 15, kTfAt = 16;
constexpr uint8_t kLastBlock = 0xFF;
constexpr uint8_t kUserData = 0xFE;
constexpr uint8_t kFirstReserved = 0xF0;

enum Cumulative : uint8_t { kNotCumulative = 0, kFirstInSet = 1, kInSet = 2, kLastInSet = 3 };

// A time code rate: labels frames per time-code second; ntsc stretches each by 1001/1000.
struct Rate {
    int labels = 25;
    bool ntsc = false;
};

struct Gsi {
    Rate rate;
    const EbuStlCodeTable* table = nullptr;
    bool teletext = false;
    int64_t programme_start = 0;  // TCP in ticks
};

// A time code as hours, minutes, seconds, frames.
struct TimeCode {
    uint8_t h, m, s, f;
};

bool digits(const uint8_t* p, size_t n, int* value) {
    int v = 0;
    for (size_t i = 0; i < n; ++i) {
        if (p[i] < '0' || p[i] > '9') return false;
        v = v * 10 + (p[i] - '0');
    }
    *value = v;
    return true;
}

bool valid(const TimeCode& tc, const Rate& rate) { return tc.h < 24 && tc.m < 60 && tc.s < 60 && tc.f < rate.labels; }

int64_t to_ticks(const TimeCode& tc, const Rate& rate) {
    const int64_t frames = ((int64_t{tc.h} * 60 + tc.m) * 60 + tc.s) * rate.labels + tc.f;
    const int64_t per_1000 = rate.ntsc ? 1001 : 1000;
    return frames * kTicksPerSecond * per_1000 / (int64_t{rate.labels} * 1000);
}

// "STLnn.01": nn frames per second. Tech 3264 has 25 and 30 (30 is taken as 30 exactly, as it
// says); 23 and 29 stand for 23.976 and 29.97, whose time codes count 24 and 30 frames.
bool read_rate(const uint8_t* gsi, Rate* rate) {
    int nn = 0;
    if (!digits(gsi + kDfcAt + 3, 2, &nn) || nn == 0) return false;
    rate->ntsc = nn == 23 || nn == 29;
    rate->labels = rate->ntsc ? nn + 1 : nn;
    return true;
}

std::string block_label(size_t block) { return "TTI block " + std::to_string(block + 1); }

bool read_gsi(const uint8_t* data, size_t size, Gsi* gsi, EbuStlParse* out) {
    if (!LooksLikeEbuStl(data, size)) {
        out->problems.push_back("not an EBU-STL file (no disk format code STLnn.01)");
        return false;
    }
    if (size < kEbuStlGsiBytes) {
        out->problems.push_back("GSI block cut short (" + std::to_string(size) + " of 1024 bytes)");
        return false;
    }
    if (!read_rate(data, &gsi->rate)) {
        out->problems.push_back("disk format code names no frame rate");
        return false;
    }
    int cct = 0;
    if (!digits(data + kCctAt, 2, &cct) || !(gsi->table = ebustl_code_table(cct))) {
        out->problems.push_back("unknown character code table: read as Latin (00)");
        gsi->table = ebustl_code_table(0);
    }
    gsi->teletext = data[kDscAt] == '1' || data[kDscAt] == '2';
    int hh = 0, mm = 0, ss = 0, ff = 0;
    const uint8_t* tcp = data + kTcpAt;
    const bool readable =
        digits(tcp, 2, &hh) && digits(tcp + 2, 2, &mm) && digits(tcp + 4, 2, &ss) && digits(tcp + 6, 2, &ff);
    const TimeCode start{uint8_t(hh), uint8_t(mm), uint8_t(ss), uint8_t(ff)};
    if (readable && valid(start, gsi->rate)) {
        gsi->programme_start = to_ticks(start, gsi->rate);
    } else {
        out->problems.push_back("start-of-programme time code (TCP) unreadable: times taken from 00:00:00:00");
    }
    return true;
}

// How many whole TTI blocks to read: those the file holds, with a problem for a cut block and
// for a block count past the end.
size_t block_count(const uint8_t* data, size_t size, EbuStlParse* out) {
    const size_t body = size - kEbuStlGsiBytes;
    const size_t blocks = body / kEbuStlTtiBytes;
    if (body % kEbuStlTtiBytes != 0)
        out->problems.push_back(block_label(blocks) + " cut short (" + std::to_string(body % kEbuStlTtiBytes) +
                                " of 128 bytes): left out");
    // A cut block is one of those the count names: the count is then not past the end.
    const size_t present = blocks + (body % kEbuStlTtiBytes != 0 ? 1 : 0);
    int named = 0;
    if (digits(data + kTnbAt, 5, &named) && static_cast<size_t>(named) > present)
        out->problems.push_back("the GSI names " + std::to_string(named) + " TTI blocks, the file holds " +
                                std::to_string(blocks));
    return blocks;
}

// A subtitle as its blocks give it, times absolute.
struct Subtitle {
    int64_t in = 0, out = 0;
    uint8_t cumulative = kNotCumulative;
    std::string text;
};

// Joins the blocks of each subtitle (same group and number, extension numbers 0, 1, ... and
// the last one 0xFF) and decodes them.
class SubtitleReader {
public:
    SubtitleReader(const Gsi& gsi, EbuStlParse* out) : gsi_(gsi), out_(out) {}

    void add_block(const uint8_t* b, size_t index) {
        const uint8_t ebn = b[kEbnAt];
        if (ebn == kUserData || (ebn >= kFirstReserved && ebn != kLastBlock)) return;
        const uint16_t sn = static_cast<uint16_t>(b[kSnAt] | (b[kSnAt + 1] << 8));
        if (open_ && (b[kSgnAt] != sgn_ || sn != sn_ || (ebn != kLastBlock && ebn != last_ebn_ + 1))) {
            problem("subtitle " + std::to_string(sn_) + " lacks its last extension block: left out");
            open_ = false;
        }
        if (!open_) start(b, sn, index);
        field_.insert(field_.end(), b + kTfAt, b + kEbuStlTtiBytes);
        last_ebn_ = ebn;
        if (ebn == kLastBlock) finish();
    }

    void end_of_file() {
        if (open_) problem("subtitle " + std::to_string(sn_) + " lacks its last extension block: left out");
        open_ = false;
    }

    std::vector<Subtitle>& subtitles() { return subtitles_; }

private:
    void problem(const std::string& what) { out_->problems.push_back(block_label(first_block_) + ": " + what); }

    void start(const uint8_t* b, uint16_t sn, size_t index) {
        open_ = true;
        sgn_ = b[kSgnAt];
        sn_ = sn;
        first_block_ = index;
        field_.clear();
        damage_.clear();
        const TimeCode in{b[kTciAt], b[kTciAt + 1], b[kTciAt + 2], b[kTciAt + 3]};
        const TimeCode out{b[kTcoAt], b[kTcoAt + 1], b[kTcoAt + 2], b[kTcoAt + 3]};
        comment_ = b[kCfAt] == 1;
        cumulative_ = b[kCsAt];
        if (!valid(in, gsi_.rate) || !valid(out, gsi_.rate)) damage_ = "time code out of range";
        else if (b[kCsAt] > kLastInSet) damage_ = "unknown cumulative status " + std::to_string(b[kCsAt]);
        else if (b[kCfAt] > 1) damage_ = "unknown comment flag " + std::to_string(b[kCfAt]);
        if (damage_.empty()) {
            in_ = to_ticks(in, gsi_.rate);
            out_ticks_ = to_ticks(out, gsi_.rate);
        }
    }

    void finish() {
        open_ = false;
        if (!damage_.empty()) return problem("subtitle " + std::to_string(sn_) + " damaged (" + damage_ + "): left out");
        if (comment_) return;
        if (out_ticks_ <= in_) return problem("subtitle " + std::to_string(sn_) + " ends before it starts: left out");
        Subtitle s;
        s.in = in_;
        s.out = out_ticks_;
        s.cumulative = cumulative_;
        s.text = ebustl_text_markup(field_.data(), field_.size(), *gsi_.table, gsi_.teletext);
        // A subtitle without text still ends a cumulative set's build-up; alone it shows nothing.
        if (!s.text.empty() || s.cumulative != kNotCumulative) subtitles_.push_back(std::move(s));
    }

    const Gsi& gsi_;
    EbuStlParse* out_;
    bool open_ = false;
    uint8_t sgn_ = 0;
    uint16_t sn_ = 0;
    unsigned last_ebn_ = 0;
    size_t first_block_ = 0;
    bool comment_ = false;
    uint8_t cumulative_ = kNotCumulative;
    int64_t in_ = 0, out_ticks_ = 0;
    std::string damage_;
    std::vector<uint8_t> field_;
    std::vector<Subtitle> subtitles_;
};

void add_cue(std::vector<TimedCue>* cues, int64_t begin, int64_t end, const std::string& text) {
    if (end > begin && !text.empty()) cues->push_back(TimedCue{begin, end, text});
}

// Each subtitle of a cumulative set is added to what shows: member k shows the texts of the
// first k members from its own time code in to the next member's (the last to its time code
// out, when the whole set goes).
void add_set(std::vector<TimedCue>* cues, const std::vector<Subtitle>& set) {
    std::string shown;
    for (size_t k = 0; k < set.size(); ++k) {
        if (!set[k].text.empty()) shown += (shown.empty() ? "" : "\n") + set[k].text;
        const int64_t end = k + 1 < set.size() ? std::min(set[k].out, set[k + 1].in) : set[k].out;
        add_cue(cues, set[k].in, end, shown);
    }
}

std::vector<TimedCue> display_states(const std::vector<Subtitle>& subtitles) {
    std::vector<TimedCue> cues;
    std::vector<Subtitle> set;
    for (const Subtitle& s : subtitles) {
        const bool joins = !set.empty() && (s.cumulative == kInSet || s.cumulative == kLastInSet);
        if (!joins && !set.empty()) {
            add_set(&cues, set); // a set that never saw its last member ends where it stands
            set.clear();
        }
        if (joins || s.cumulative == kFirstInSet || s.cumulative == kInSet) {
            set.push_back(s);
            if (s.cumulative == kLastInSet) {
                add_set(&cues, set);
                set.clear();
            }
            continue;
        }
        add_cue(&cues, s.in, s.out, s.text);
    }
    if (!set.empty()) add_set(&cues, set);
    return cues;
}

// Times count from the start of programme (TCP). A TCP after every subtitle is taken for a
// wrong one (the subtitles were timed from zero): the times then stay as they are.
void measure_from_programme_start(std::vector<TimedCue>* cues, int64_t programme_start, EbuStlParse* out) {
    if (cues->empty() || programme_start == 0) return;
    const bool any_after = std::any_of(cues->begin(), cues->end(),
                                       [&](const TimedCue& c) { return c.end_ticks > programme_start; });
    if (!any_after) {
        out->problems.push_back("every subtitle ends before the start-of-programme time code (TCP): times taken "
                                "from 00:00:00:00");
        return;
    }
    size_t dropped = 0;
    std::vector<TimedCue> kept;
    kept.reserve(cues->size());
    for (TimedCue& c : *cues) {
        if (c.end_ticks <= programme_start) {
            ++dropped;
            continue;
        }
        c.begin_ticks = std::max<int64_t>(0, c.begin_ticks - programme_start);
        c.end_ticks -= programme_start;
        kept.push_back(std::move(c));
    }
    if (dropped)
        out->problems.push_back(std::to_string(dropped) + " subtitles end before the start-of-programme time code "
                                "(TCP): left out");
    *cues = std::move(kept);
}

} // namespace

bool LooksLikeEbuStl(const uint8_t* data, size_t size) {
    if (!data || size < kDfcAt + 8) return false;
    const uint8_t* dfc = data + kDfcAt;
    int nn = 0;
    return std::memcmp(dfc, "STL", 3) == 0 && digits(dfc + 3, 2, &nn) && std::memcmp(dfc + 5, ".01", 3) == 0;
}

EbuStlParse ParseEbuStl(const uint8_t* data, size_t size) {
    EbuStlParse out;
    Gsi gsi;
    if (!read_gsi(data, size, &gsi, &out)) return out;
    const size_t blocks = block_count(data, size, &out);
    SubtitleReader reader(gsi, &out);
    for (size_t i = 0; i < blocks; ++i) reader.add_block(data + kEbuStlGsiBytes + i * kEbuStlTtiBytes, i);
    reader.end_of_file();
    out.cues = display_states(reader.subtitles());
    measure_from_programme_start(&out.cues, gsi.programme_start, &out);
    std::stable_sort(out.cues.begin(), out.cues.end(),
                     [](const TimedCue& a, const TimedCue& b) { return a.begin_ticks < b.begin_ticks; });
    out.ok = true;
    return out;
}
