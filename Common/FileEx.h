// SPDX-License-Identifier: LGPL-2.1-or-later
// A stdio stream opened by a wide path. Paths go to fopen in their UTF-8 form. A path whose
// text from its last dot begins with ".iso:" (any letter case) names a member of a disc image:
// such a path is remembered but not opened ("ISO mode").
//
// States: Closed (no stream, no path), Open (stream and path), ISO mode (path only). Open
// always returns to Closed first. Close keeps the ISO flag, so an object closed after ISO mode
// keeps answering as in ISO mode (GetLength 1, Seek and GetPos 0) until the next Open.
//
// Objects are made on the heap and deleted through the virtual destructor, which closes.
#ifndef QUOBIX_COMMON_FILEEX_H
#define QUOBIX_COMMON_FILEEX_H

#include <cstdint>
#include <cstdio>

class FileEx {
public:
    FileEx();
    virtual ~FileEx();
    FileEx(const FileEx&) = delete;
    FileEx& operator=(const FileEx&) = delete;

    // Closes what the object held, then opens path with the stdio mode (passed to fopen as it
    // is) or enters ISO mode. False for a null path, for a path whose UTF-8 form is longer
    // than WideToUTF8's 2047 bytes (cut, it would name another file) or when fopen fails; the
    // object is then Closed.
    virtual bool Open(const wchar_t* path, const char* mode);
    // Closes the stream and frees the path; safe when nothing is open.
    virtual void Close();
    virtual void Flush();
    // Bytes transferred, up to size; 0 without a stream. Short counts do not tell the end of
    // the file from an error.
    virtual unsigned int Write(const void* data, unsigned int size);
    virtual unsigned int Read(void* data, unsigned int size);
    // Length in bytes, position unchanged. 1 in ISO mode, 0 without a stream.
    virtual int64_t GetLength();
    // whence is SEEK_SET, SEEK_CUR or SEEK_END. 0 or -1 as fseeko answers; 0 in ISO mode;
    // -1 without a stream.
    virtual int Seek(long long offset, int whence);
    // ftello's answer; 0 in ISO mode; -1 without a stream.
    virtual int64_t GetPos();
    // Accepted and ignored; always 0.
    virtual int EnableMultiThread(signed char enable);

    // True when path's text from its last dot starts with ".iso:" in any letter case.
    bool JudgeISOFileW(const wchar_t* path);

    // Like Open(path, "wb"), but only for a file that does not exist yet: it is created with
    // mode 0600, and an existing file or symbolic link at path is left untouched (false, errno
    // EEXIST). ISO-image paths and paths too long for WideToUTF8 are refused (errno EINVAL).
    // On failure the object is Closed and not in ISO mode.
    bool CreateExclusive(const wchar_t* path);

private:
    // Keeps a copy of path as the opened one; false when there is no memory for it.
    bool keep_path(const wchar_t* path);

    FILE* fp;
    wchar_t* path_copy;
    bool is_iso;
};

#endif
