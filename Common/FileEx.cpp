// SPDX-License-Identifier: LGPL-2.1-or-later
#include "FileEx.h"

#include "strconv.h"
#include "utf.h"

#include <cerrno>
#include <cstring>
#include <cwchar>
#include <new>

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

// Wraps a stdio stream opened by a wide path. Both opening methods first close what is held, test
// the path with JudgeISOFileW, and set the stream pointer only after every other step has
// succeeded, so a failure leaves nothing half open. Transfers need that pointer and return 0
// without it; the length and position calls answer for ISO mode before they look at it.
FileEx::FileEx() : fp(nullptr), path_copy(nullptr), is_iso(false) {}

// Called directly, not through the table: a derived part is already gone here.
FileEx::~FileEx() { FileEx::Close(); }

bool FileEx::JudgeISOFileW(const wchar_t* path) {
    // Only the part from the last dot counts: for "/d/film.ISO:1" it is ".ISO:1", whose first five
    // characters match in any letter case.
    const wchar_t* dot = std::wcsrchr(path, L'.');
    if (!dot) return false;
    char tail[kNarrowScratchBytes];
    WideToNarrowPath(dot, tail);
    return strncasecmp(tail, ".iso:", 5) == 0;
}

// Overwrites path_copy without freeing it, so callers must have run Close first.
bool FileEx::keep_path(const wchar_t* path) {
    const size_t chars = std::wcslen(path) + 1;
    path_copy = new (std::nothrow) wchar_t[chars];
    if (!path_copy) return false;
    std::wmemcpy(path_copy, path, chars);
    return true;
}

bool FileEx::Open(const wchar_t* path, const char* mode) {
    Close();
    if (!path) return false;
    if (JudgeISOFileW(path)) {
        if (!keep_path(path)) return false;
        is_iso = true;
        return true;
    }
    // Cleared before the length check, so a refused path also ends ISO mode.
    is_iso = false;
    // WideToUTF8 cuts at 2047 bytes; a cut path names some other file, so it is not opened.
    if (!WideFitsUTF8Limit(path)) return false;
    char narrow[kNarrowScratchBytes];
    WideToNarrowPath(path, narrow);
    FILE* f = std::fopen(narrow, mode);
    if (!f) return false;
    // The stream is still a local here; Close would not see it.
    if (!keep_path(path)) {
        std::fclose(f);
        return false;
    }
    fp = f;
    return true;
}

bool FileEx::CreateExclusive(const wchar_t* path) {
    Close();
    is_iso = false;
    if (!path || JudgeISOFileW(path) || !WideFitsUTF8Limit(path)) {
        errno = EINVAL;
        return false;
    }
    char narrow[kNarrowScratchBytes];
    WideToNarrowPath(path, narrow);
    // O_EXCL also refuses a symbolic link at path, dangling or not: nothing is written through it.
    const int fd = open(narrow, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    FILE* f = fdopen(fd, "wb");
    if (!f || !keep_path(path)) {
        // Picked before the cleanup calls, which may change errno. With a stream in hand the
        // failure was keep_path's, and a nothrow new need not set errno, hence ENOMEM.
        const int err = f ? ENOMEM : errno;
        // fclose also closes fd; after a failed fdopen the descriptor is still ours to close.
        if (f) {
            std::fclose(f);
        } else {
            close(fd);
        }
        unlink(narrow); // ours: created just now
        errno = err;
        return false;
    }
    fp = f;
    return true;
}

void FileEx::Close() {
    if (fp) {
        std::fclose(fp);
        // Cleared so that a second Close, such as the destructor's, does nothing.
        fp = nullptr;
    }
    delete[] path_copy;
    path_copy = nullptr;
}

void FileEx::Flush() {
    if (fp) std::fflush(fp);
}

unsigned int FileEx::Write(const void* data, unsigned int size) {
    if (!fp) return 0;
    return static_cast<unsigned int>(std::fwrite(data, 1, size, fp));
}

unsigned int FileEx::Read(void* data, unsigned int size) {
    if (!fp) return 0;
    return static_cast<unsigned int>(std::fread(data, 1, size, fp));
}

int64_t FileEx::GetLength() {
    if (is_iso) return 1;
    if (!fp) return 0;
    const off_t pos = ftello(fp);
    fseeko(fp, 0, SEEK_END);
    const off_t length = ftello(fp);
    fseeko(fp, pos, SEEK_SET);
    return length;
}

int FileEx::Seek(long long offset, int whence) {
    if (is_iso) return 0;
    if (!fp) return -1;
    return fseeko(fp, static_cast<off_t>(offset), whence);
}

int64_t FileEx::GetPos() {
    if (is_iso) return 0;
    if (!fp) return -1;
    return ftello(fp);
}

int FileEx::EnableMultiThread(signed char) { return 0; }
