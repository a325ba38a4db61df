// SPDX-License-Identifier: LGPL-2.1-or-later
// The temporary UTF-8 copy of a stand-alone text subtitle file: its name in the host's
// temporary directory, and the conversion from the file's own character set.
#include "bytes_ptr.h"
#include "charset.h"
#include "charset_shared.h"
#include "record.h"
#include "timedtext.h"

#include "Common/FileEx.h"
#include "Common/strconv.h"
#include "Common/utf.h"
#include "HostApi/VelkLog.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <memory>
#include <new>
#include <string>

#include <sys/time.h>

namespace {

// The narrow path buffer holds 1024 bytes: the directory, "/", at most seven characters of
// number ("-999999"), a four-byte extension and the terminator.
constexpr size_t kMaxDirBytes = 1011;
// Names drawn for the copy before giving up when every one of them is taken already.
constexpr int kCreateTries = 16;
// Largest source that is converted: the output (three bytes per input byte at most, but for
// values iconv lets through that need repairing) and the count handed to the writer stay
// within 32 bits.
constexpr int64_t kMaxSourceBytes = INT_MAX / 4;
constexpr size_t kLogNameChars = 2048;

using Bytes = BytesPtr;

struct TextFileRow {
    const wchar_t* extension; // upper-case, as IsUserNeedFile compares
    TextFileKind kind;
    const char* copy_extension;
    bool by_content; // the extension names other files too: the kind only when the content says so
};

// One row per extension that gets a temporary copy. FFmpeg's WebVTT demuxer knows ".vtt";
// ".webvtt" would not fit the four bytes the copy's path has room for. FFmpeg reads no TTML
// document: their copy is written as SubRip.
constexpr TextFileRow kTextFileRows[] = {
    {L"SRT", TextFileKind::SubRip, ".srt", false},
    {L"SSA", TextFileKind::Ssa, ".ssa", false},
    {L"ASS", TextFileKind::Ass, ".ass", false},
    {L"VTT", TextFileKind::WebVtt, ".vtt", false},
    {L"WEBVTT", TextFileKind::WebVtt, ".vtt", false},
    {L"TTML", TextFileKind::Ttml, ".srt", false},
    {L"DFXP", TextFileKind::Ttml, ".srt", false},
    {L"XML", TextFileKind::Ttml, ".srt", true},
};

// Enough for the prolog, comments and root start tag of any real document.
constexpr size_t kSniffBytes = 64 * 1024;

const TextFileRow* text_file_row(const wchar_t* path) {
    for (const TextFileRow& row : kTextFileRows) {
        if (IsUserNeedFile(path, row.extension)) return &row;
    }
    return nullptr;
}

// The type its extension names, the content unread.
TextFileType type_by_extension(const wchar_t* path) {
    const TextFileRow* row = text_file_row(path);
    return row ? TextFileType{row->kind, row->copy_extension} : TextFileType{TextFileKind::None, ""};
}

// The copy of a TTML document: its cues as SubRip. The document names its own set; charenc
// (the user's, else the detected one) serves only one that names none and is not UTF-8.
void write_ttml_copy(FileEx& writer, const char* data, size_t bytes, const char* charenc) {
    std::string subrip;
    std::string reason;
    TimedTextLog log;
    log.write = log_xml_message;
    if (!ttml_to_subrip(data, bytes, charenc, &subrip, &reason, log)) {
        VelkLogEx(L"[Quobix]TTML document refused: %s \n", reason.c_str());
        return; // the copy stays empty, and nothing opens it
    }
    if (subrip.size() > UINT_MAX) return;
    writer.Write(subrip.data(), static_cast<unsigned int>(subrip.size()));
}

bool starts_as_ttml_document(const wchar_t* path) {
    FileEx file;
    if (!file.Open(path, "rb")) return false;
    std::string head(kSniffBytes, '\0');
    const unsigned int got = file.Read(&head[0], static_cast<unsigned int>(head.size()));
    return is_ttml_document(head.data(), got);
}

// The converter of the copy, closed when the copy is written.
class Converter {
public:
    explicit Converter(const char* from) : ok_(open_set_converter(from, conv_)) {}
    ~Converter() { close_set_converter(conv_); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    bool ok() const { return ok_; }
    const SetConverter& get() const { return conv_; }

private:
    SetConverter conv_;
    bool ok_;
};

// The generator's r (0 to 2^31 - 1) scaled into -999999..0, in the order of the original
// arithmetic: the name is 0 only when r is.
int name_number(int r) {
    const double scaled = static_cast<double>(r) * (-1.0 / 2147483648.0);
    return static_cast<int>(scaled * 1000000.0);
}

// Writes <temporary directory>/<number from r><extension> into out (kPathChars); extension
// has at most four bytes (".srt"). Leaves out empty when the directory's UTF-8 form does not
// fit the narrow path buffer: a cut directory would put the copy somewhere else.
void compose_copy_path(wchar_t* out, const char* extension, int r) {
    wchar_t dir[kPathChars] = {};
    alignas(wchar_t) char work[kNarrowScratch] = {};
    char path[kPathChars] = {};
    GetAppTmpPath(dir);
    dir[kPathChars - 1] = L'\0';
    WideToUTF8(dir, work);
    const size_t dir_bytes = std::strlen(work);
    if (dir_bytes > kMaxDirBytes) {
        out[0] = L'\0';
        return;
    }
    std::memcpy(path, work, dir_bytes);
    path[dir_bytes] = '/';  // even after a directory that ends in one
    std::snprintf(path + dir_bytes + 1, sizeof path - dir_bytes - 1, "%d%s", name_number(r), extension);

    std::memset(work, 0, sizeof work);
    const auto* begin = reinterpret_cast<const unsigned char*>(path);
    auto* target = reinterpret_cast<unsigned int*>(work);
    ConvertUTF8toUTF32(begin, begin + std::strlen(path) + 1, target, target + (kNarrowScratch / 4 - 1),
                       lenientConversion);
    std::wcscpy(out, reinterpret_cast<const wchar_t*>(work));
}

// Creates the copy at out, exclusively and private to the user. The name is predictable and
// the directory may be shared, so a file or link found there is never written through: a
// further number from the generator names the next try (reseeding could repeat the last one).
// When every try is taken, out is cleared, so that nobody goes on to read or remove a file
// that is not ours.
void create_copy(FileEx& writer, wchar_t* out, const char* extension) {
    for (int tries = 1;; ++tries) {
        if (writer.CreateExclusive(out)) return;
        // Any other failure (a directory we may not write) leaves the copy unmade, as "wb" would.
        if (errno != EEXIST) return;
        if (tries == kCreateTries) break;
        compose_copy_path(out, extension, std::rand());
    }
    std::wmemset(out, 0, kPathChars);
}

// A fresh copy path for src with the given extension, the generator seeded anew.
void draw_copy_path(wchar_t* out, const wchar_t* src, const char* extension) {
    timeval tv{};
    gettimeofday(&tv, nullptr);
    // Seeded from where the caller keeps src and the time, so instances started in the same
    // second still draw apart.
    const uint32_t seed = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(src)) +
                          static_cast<uint32_t>(std::time(nullptr)) + static_cast<uint32_t>(tv.tv_usec);
    std::srand(seed);
    compose_copy_path(out, extension, std::rand());
}

} // namespace

void log_xml_message(void*, const char* line) {
    // One wide character per byte at most, the terminator, and the one NarrowToWide keeps free.
    std::wstring wide(std::strlen(line) + 2, L'\0');
    NarrowToWide(line, &wide[0], wide.size());
    VelkLogEx(L"[Quobix]libxml2: %ls \n", wide.c_str());
}

void UpperStr(wchar_t* s) {
    for (; *s; ++s) {
        if (*s >= L'a' && *s <= L'z') *s -= 0x20;
    }
}

TextFileType text_file_type(const wchar_t* path) {
    const TextFileRow* row = text_file_row(path);
    if (!row || (row->by_content && !starts_as_ttml_document(path))) return {TextFileKind::None, ""};
    return {row->kind, row->copy_extension};
}

int IsUserNeedFile(const wchar_t* path, const wchar_t* ext) {
    const wchar_t* dot = std::wcsrchr(path, L'.');
    if (!dot) return 0;
    const wchar_t* tail = dot + 1;
    // The buffer takes 1023 characters; a longer extension equals none of the short ones.
    if (std::wcslen(tail) >= static_cast<size_t>(kPathChars)) return 0;
    wchar_t upper[kPathChars] = {};
    for (size_t i = 0; tail[i]; ++i) {
        const wchar_t c = tail[i];
        upper[i] = (c >= L'a' && c <= L'z') ? c - 0x20 : c;
    }
    if (!ext) return 0;
    return std::wcscmp(upper, ext) == 0 ? 1 : 0;
}

void CreateTempSubtileFileW(wchar_t* out, wchar_t* src) {
    draw_copy_path(out, src, type_by_extension(src).copy_extension);
}

void ConvertTextEncodingToUTF8(wchar_t* src, wchar_t* out, char* charenc) {
    copy_text_file(src, out, charenc, type_by_extension(src));
}

void copy_text_file(const wchar_t* src, wchar_t* out, char* charenc, const TextFileType& type) {
    wchar_t logged_name[kLogNameChars] = {};
    draw_copy_path(out, src, type.copy_extension);
    if (out[0] == L'\0' || std::wcscmp(out, src) == 0) return;

    // Declared so that they go in this order: reader, writer, input, output.
    Bytes output;
    Bytes input;
    std::unique_ptr<FileEx> writer;
    // Until the copy exists its name is only a guess: forget it, so that nobody goes on to open
    // or remove a file of that name that is not ours.
    auto no_copy = [out] { std::wmemset(out, 0, kPathChars); };
    std::unique_ptr<FileEx> reader(new (std::nothrow) FileEx);
    if (!reader || !reader->Open(src, "rb")) return no_copy();

    const int64_t length = reader->GetLength();
    if (length < 0 || length > kMaxSourceBytes) return no_copy();
    const size_t in_bytes = static_cast<size_t>(length);
    input.reset(static_cast<char*>(std::calloc(in_bytes + 5, 1)));
    if (!input) return no_copy();
    // After a short read the rest stays zero and is converted as NUL bytes.
    reader->Read(input.get(), static_cast<unsigned int>(in_bytes));

    writer.reset(new (std::nothrow) FileEx);
    if (!writer) return no_copy();
    create_copy(*writer, out, type.copy_extension);

    if (charenc[0] == '\0') {
        checktextdatacharenc(input.get(), static_cast<int>(in_bytes), charenc);
        const auto* name = reinterpret_cast<const unsigned char*>(charenc);
        auto* target = reinterpret_cast<unsigned int*>(logged_name);
        ConvertUTF8toUTF32(name, name + std::strlen(charenc) + 1, target, target + (kLogNameChars - 1),
                           lenientConversion);
        VelkLogEx(L"ConvertTextEncodingToUTF8 Check Text Enc =%ls \n", logged_name);
    }

    const TextFileKind kind = type.kind;
    if (kind == TextFileKind::Ttml) return write_ttml_copy(*writer, input.get(), in_bytes, charenc);

    // UTF-8 is checked and repaired without iconv; every other set goes through it.
    Converter converter(charenc);
    if (!converter.ok()) {
        VelkLogEx(L"ConvertTextEncodingToUTF8 open conv Failed \n");
        return;  // the copy stays, empty
    }
    Utf8Buffer buf{nullptr, 0};
    const Converted converted = convert_to_utf8(converter.get(), input.get(), in_bytes, buf, 0);
    output.reset(buf.data);
    if (converted.damaged) VelkLogEx(L"ConvertTextEncodingToUTF8 conv Failed \n");
    if (!output) return;
    // The fixes work on the converted text: a CR or a block keyword is ASCII in UTF-8 only.
    size_t bytes = lone_cr_to_lf(output.get(), converted.bytes);
    if (kind == TextFileKind::WebVtt) bytes = drop_webvtt_style_blocks(output.get(), bytes);
    if (kind == TextFileKind::Ass || kind == TextFileKind::Ssa) {
        Utf8Buffer reordered{nullptr, 0};
        size_t reordered_bytes = 0;
        const bool changed = ass_events_in_ffmpeg_order(output.get(), bytes, reordered, reordered_bytes);
        Bytes held(reordered.data);
        if (changed) {
            output = std::move(held);
            bytes = reordered_bytes;
        }
    }
    if (bytes > UINT_MAX) return;  // the copy stays empty rather than cut
    if (bytes > 0) writer->Write(output.get(), static_cast<unsigned int>(bytes));
}
