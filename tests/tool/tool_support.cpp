// SPDX-License-Identifier: LGPL-2.1-or-later
#include "tool_support.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>

namespace tooltest {
namespace {

// Reads fd until EOF (a pseudo-terminal's master reports EIO once the child has gone).
bool drain(int fd, std::string* into) {
    // Does one read per call, so the poll loop in RunTool can alternate between the tool's two
    // streams. True means the descriptor is still worth polling.
    char buf[4096];
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) {
        into->append(buf, static_cast<size_t>(n));
        return true;
    }
    // A read of 0 is EOF and ends the stream, as does an error such as EIO. An interrupted read
    // returns true so that the caller polls again.
    return n < 0 && errno == EINTR;
}

// Returns what follows the first `fields` commas, leaving later commas alone: with 8 fields,
// "0,0,Default,,0,0,0,,Hello, you" gives "Hello, you". Too few commas give an empty string.
std::string after_fields(const char* ass, int fields) {
    const char* p = ass;
    for (int i = 0; i < fields && p; ++i) {
        p = std::strchr(p, ',');
        if (p) ++p;
    }
    return p ? std::string(p) : std::string();
}

}  // namespace

std::vector<std::string> ToolResult::err_lines() const { return SplitLines(err); }

// Blank lines are kept, since ParseSrt relies on them to end a cue, but a final newline adds no
// extra line: "a\r\n\nb\n" gives "a", "" and "b".
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// Runs the tool in a child process and collects stdout and stderr until both end. If a pipe or
// terminal cannot be set up, or the child is ended by a signal, exit_code keeps the value
// ToolResult starts with.
ToolResult RunTool(const std::vector<std::string>& args, const RunOptions& options) {
    ToolResult result;
    // The -1 values mark descriptors that the chosen stderr mode never opens; the child's closing
    // loop skips them.
    int out_pipe[2], err_pipe[2] = {-1, -1};
    int master = -1, slave = -1;
    if (pipe(out_pipe) != 0) return result;
    if (options.stderr_on_terminal) {
        if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return result;
    } else if (pipe(err_pipe) != 0) {
        return result;
    }
    // The pointers refer to strings owned by options and args, which outlive the call. execv needs
    // the null pointer at the end.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(options.tool.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    const pid_t pid = fork();
    if (pid == 0) {
        const int err_fd = options.stderr_on_terminal ? slave : err_pipe[1];
        dup2(out_pipe[1], STDOUT_FILENO);
        dup2(err_fd, STDERR_FILENO);
        // Without a stdin_path the tool reads EOF at once instead of waiting on the test runner's
        // input. Opening before chdir means a relative stdin_path is resolved against the caller's
        // directory, not options.cwd.
        const int in = open(options.stdin_path.empty() ? "/dev/null" : options.stdin_path.c_str(), O_RDONLY);
        if (in >= 0) dup2(in, STDIN_FILENO);
        // _exit leaves the test process's exit handlers and buffered output, both copied by fork,
        // untouched. 126 stands for a failed chdir and 127 for a failed execv.
        if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
        // The standard descriptors already hold duplicates, so the originals are closed before the
        // tool starts. The comparison spares descriptors 0 to 2 as well as skipping the -1
        // entries.
        for (int fd : {out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1], master, slave}) {
            if (fd > STDERR_FILENO) close(fd);
        }
        execv(argv[0], argv.data());
        _exit(127);
    }
    // The parent has to give up its own copies of the writing ends; while one is open, the reads
    // below would never see the end of the stream.
    close(out_pipe[1]);
    int err_read = options.stderr_on_terminal ? master : err_pipe[0];
    if (options.stderr_on_terminal) {
        close(slave);
    } else {
        close(err_pipe[1]);
    }
    int out_read = out_pipe[0];
    // Both streams are read side by side. Reading one to its end first could hang, with the tool
    // blocked on a full buffer of the other.
    while (out_read >= 0 || err_read >= 0) {
        // poll ignores negative descriptors, so a finished stream can stay in the array as -1.
        pollfd fds[2] = {{out_read, POLLIN, 0}, {err_read, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        // A hangup can arrive with output still buffered, so it leads to another read; the
        // descriptor is closed only once drain reports the end.
        if (out_read >= 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) && !drain(out_read, &result.out)) {
            close(out_read);
            out_read = -1;
        }
        if (err_read >= 0 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) && !drain(err_read, &result.err)) {
            close(err_read);
            err_read = -1;
        }
    }
    int status = 0;
    if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
    return result;
}

// Reads a subtitle stream through FFmpeg alone, giving tests a reference independent of the tool.
// A negative stream picks the one FFmpeg rates best. Problems are recorded as test failures and
// return an empty list, so callers should still check the size.
std::vector<Cue> ReadCues(const std::string& path, int stream) {
    std::vector<Cue> cues;
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) {
        ADD_FAILURE() << "FFmpeg cannot open " << path;
        return cues;
    }
    avformat_find_stream_info(fmt, nullptr);
    if (stream < 0) stream = av_find_best_stream(fmt, AVMEDIA_TYPE_SUBTITLE, -1, -1, nullptr, 0);
    if (stream < 0 || stream >= static_cast<int>(fmt->nb_streams)) {
        ADD_FAILURE() << path << " has no subtitle stream " << stream;
        avformat_close_input(&fmt);
        return cues;
    }
    const AVStream* st = fmt->streams[stream];
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    AVCodecContext* dec = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(dec, st->codecpar);
    dec->pkt_timebase = st->time_base;
    if (!codec || avcodec_open2(dec, codec, nullptr) < 0) {
        ADD_FAILURE() << "no decoder for stream " << stream << " of " << path;
    } else {
        AVPacket* pkt = av_packet_alloc();
        const AVRational ms{1, 1000};
        while (av_read_frame(fmt, pkt) >= 0) {
            if (pkt->stream_index == stream) {
                AVSubtitle sub{};
                int got = 0;
                if (avcodec_decode_subtitle2(dec, &sub, &got, pkt) >= 0 && got) {
                    Cue cue;
                    // Times come from the packet, not from the decoded subtitle, and are converted
                    // from the stream's time base: at 1/90000, a pts of 90000 becomes 1000 ms.
                    cue.start_ms = av_rescale_q(pkt->pts, st->time_base, ms);
                    cue.end_ms = cue.start_ms + av_rescale_q(pkt->duration, st->time_base, ms);
                    for (unsigned i = 0; i < sub.num_rects; ++i) {
                        // FFmpeg's decoders put eight comma-separated fields before the text of an
                        // ASS event. Rectangles without ASS text add nothing, but the cue is still
                        // counted.
                        if (sub.rects[i]->ass) cue.text += after_fields(sub.rects[i]->ass, 8);
                    }
                    cues.push_back(cue);
                    avsubtitle_free(&sub);
                }
            }
            // av_read_frame hands over a new reference each time, so packets of other streams have
            // to be released too.
            av_packet_unref(pkt);
        }
        av_packet_free(&pkt);
    }
    avcodec_free_context(&dec);
    avformat_close_input(&fmt);
    return cues;
}

std::optional<Picture> DecodePng(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_PNG);
    AVCodecContext* dec = avcodec_alloc_context3(codec);
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    std::optional<Picture> picture;
    // av_new_packet allocates the padding that FFmpeg's decoders may read past the end of the
    // data, which the string's own buffer does not promise.
    if (avcodec_open2(dec, codec, nullptr) >= 0 && av_new_packet(pkt, static_cast<int>(bytes.size())) >= 0) {
        std::memcpy(pkt->data, bytes.data(), bytes.size());
        if (avcodec_send_packet(dec, pkt) >= 0 && avcodec_receive_frame(dec, frame) >= 0) {
            Picture p;
            p.width = frame->width;
            p.height = frame->height;
            // Rows are packed without padding, four bytes a pixel: a 3 by 2 picture takes 24
            // bytes.
            p.rgba.resize(static_cast<size_t>(p.width) * p.height * 4);
            // Source and target sizes are equal, so this converts the pixel format without
            // scaling.
            SwsContext* sws = sws_getContext(p.width, p.height, static_cast<AVPixelFormat>(frame->format), p.width,
                                             p.height, AV_PIX_FMT_RGBA, SWS_POINT, nullptr, nullptr, nullptr);
            if (sws) {
                uint8_t* dst[4] = {p.rgba.data(), nullptr, nullptr, nullptr};
                const int dst_linesize[4] = {p.width * 4, 0, 0, 0};
                sws_scale(sws, frame->data, frame->linesize, 0, p.height, dst, dst_linesize);
                sws_freeContext(sws);
                // Set only after the conversion, so a failure at an earlier step returns nullopt.
                picture = std::move(p);
            }
        }
    }
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&dec);
    return picture;
}

namespace {

// A reader for the flat objects the tool writes; anything else is refused.
class JsonReader {
public:
    // Keeps a reference only, so the string has to outlive the reader.
    explicit JsonReader(const std::string& s) : s_(s) {}

    // Accepts one object whose values are strings or integers; nested objects, arrays, true and
    // null fail in number(). Only blanks may follow the closing brace.
    bool object(JsonObject* out) {
        skip();
        if (!eat('{')) return false;
        skip();
        if (eat('}')) return end();
        for (;;) {
            std::string key;
            JsonValue value;
            skip();
            if (!string(&key)) return false;
            skip();
            if (!eat(':')) return false;
            skip();
            if (peek() == '"') {
                value.is_string = true;
                if (!string(&value.str)) return false;
            } else if (!number(&value.num)) {
                return false;
            }
            // A repeated key is refused, not overwritten: {"a": 1, "a": 2} fails.
            if (out->count(key)) return false;
            (*out)[key] = value;
            skip();
            if (eat('}')) return end();
            if (!eat(',')) return false;
        }
    }

private:
    // Yields '\0' past the end, so the callers need no bounds check of their own.
    char peek() const { return i_ < s_.size() ? s_[i_] : '\0'; }
    bool eat(char c) {
        if (peek() != c) return false;
        ++i_;
        return true;
    }
    void skip() {
        while (peek() == ' ' || peek() == '\t') ++i_;
    }
    bool end() {
        skip();
        return i_ == s_.size();
    }
    // Reads integers only. For 1.5 it stops after the 1, and object() then refuses the point.
    bool number(int64_t* out) {
        const size_t from = i_;
        if (peek() == '-') ++i_;
        while (std::isdigit(static_cast<unsigned char>(peek()))) ++i_;
        if (i_ == from || (i_ == from + 1 && s_[from] == '-')) return false;
        *out = std::stoll(s_.substr(from, i_ - from));
        return true;
    }
    // Encodes one code point as UTF-8: 0xE9 becomes the bytes C3 A9.
    static void put_utf8(std::string* out, uint32_t c) {
        if (c < 0x80) {
            out->push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out->push_back(static_cast<char>(0xC0 | (c >> 6)));
            out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out->push_back(static_cast<char>(0xE0 | (c >> 12)));
            out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out->push_back(static_cast<char>(0xF0 | (c >> 18)));
            out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    bool string(std::string* out) {
        if (!eat('"')) return false;
        for (;;) {
            if (i_ >= s_.size()) return false;
            const char c = s_[i_++];
            if (c == '"') return true;
            // JSON requires control characters inside strings to be escaped.
            if (static_cast<unsigned char>(c) < 0x20) return false;
            if (c != '\\') {
                out->push_back(c);
                continue;
            }
            // After a backslash that ends the input this is '\0', which the default case refuses.
            const char e = peek();
            ++i_;
            switch (e) {
            case '"': out->push_back('"'); break;
            case '\\': out->push_back('\\'); break;
            case '/': out->push_back('/'); break;
            case 'b': out->push_back('\b'); break;
            case 'f': out->push_back('\f'); break;
            case 'n': out->push_back('\n'); break;
            case 'r': out->push_back('\r'); break;
            case 't': out->push_back('\t'); break;
            case 'u': {
                if (i_ + 4 > s_.size()) return false;
                const std::string hex = s_.substr(i_, 4);
                // Checked beforehand because stoul would also take leading spaces, a sign or a 0x
                // prefix.
                if (hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return false;
                i_ += 4;
                put_utf8(out, static_cast<uint32_t>(std::stoul(hex, nullptr, 16)));
                break;
            }
            default: return false;
            }
        }
    }
    const std::string& s_;
    size_t i_ = 0;
};

}  // namespace

std::optional<JsonObject> ParseJsonObject(const std::string& line) {
    JsonObject obj;
    if (!JsonReader(line).object(&obj)) return std::nullopt;
    return obj;
}

// Checks the layout while parsing: numbers counting up from 1, a time line, text, then a blank
// line. Most deviations are recorded as failures and parsing goes on, so one bad cue does not hide
// the rest.
std::vector<SrtCue> ParseSrt(const std::string& text) {
    static const std::regex kTimes(R"(\d{2}:\d{2}:\d{2},\d{3} --> \d{2}:\d{2}:\d{2},\d{3})");
    std::vector<SrtCue> cues;
    const std::vector<std::string> lines = SplitLines(text);
    size_t i = 0;
    while (i < lines.size()) {
        SrtCue cue;
        EXPECT_EQ(lines[i], std::to_string(cues.size() + 1)) << "cue number at line " << i + 1;
        cue.number = std::atoi(lines[i].c_str());
        ++i;
        if (i >= lines.size()) {
            ADD_FAILURE() << "cue " << cue.number << " ends after its number";
            break;
        }
        EXPECT_TRUE(std::regex_match(lines[i], kTimes)) << "time line " << i + 1 << ": " << lines[i];
        cue.times = lines[i++];
        while (i < lines.size() && !lines[i].empty()) cue.lines.push_back(lines[i++]);
        // Text ending in a single newline fails here, because SplitLines then yields no blank last
        // line.
        EXPECT_LT(i, lines.size()) << "cue " << cue.number << " is not followed by a blank line";
        ++i;
        cues.push_back(cue);
    }
    return cues;
}

// Splits at runs of whitespace, so column padding does not matter.
std::vector<std::string> Words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// Expects two lines from --list, the second describing the stream in five words. The ASSERT checks
// guard the indexing after them and leave only this function, so the calling test carries on.
void ExpectListedAsOneTextStream(const std::string& path, const std::string& codec) {
    const ToolResult list = RunTool({"--list", path});
    ASSERT_EQ(list.exit_code, 0) << list.err;
    const std::vector<std::string> lines = SplitLines(list.out);
    ASSERT_EQ(lines.size(), 2u) << list.out;
    const std::vector<std::string> words = Words(lines[1]);
    ASSERT_EQ(words.size(), 5u) << lines[1];
    EXPECT_EQ(words[1], "subtitle");
    EXPECT_EQ(words[2], codec);
    EXPECT_EQ(words[4], "text");
}

}  // namespace tooltest
