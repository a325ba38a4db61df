// SPDX-License-Identifier: LGPL-2.1-or-later
// FileEx: its three states, the ISO-image path convention, and exclusive creation.
#include "Common/FileEx.h"
#include "support/plugin.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using qtest::Widen;

// Counts the directory's entries, which include "." and ".." and the descriptor that opendir
// itself holds. The number therefore means something only as a difference between two calls. If
// /proc/self/fd cannot be opened, both calls give 0 and the "before + 1" check fails.
int OpenDescriptors() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d)) ++n;
        closedir(d);
    }
    return n;
}

// What every operation answers in one state.
struct Answers {
    int64_t length;
    int seek;
    int64_t pos;
    unsigned int read;
    unsigned int write;
};

// Works only for states without a stream: reads and writes are expected to move nothing. Seek
// comes before GetPos, so the position is the one left by a seek to 0. Flush has no result to
// compare; the call just has to return.
void ExpectAnswers(FileEx& f, const Answers& a) {
    char buf[4] = {'q', 'q', 'q', 'q'};
    EXPECT_EQ(f.GetLength(), a.length);
    EXPECT_EQ(f.Seek(0, SEEK_SET), a.seek);
    EXPECT_EQ(f.GetPos(), a.pos);
    EXPECT_EQ(f.Read(buf, sizeof buf), a.read);
    EXPECT_EQ(f.Write("ab", 2), a.write);
    f.Flush();
    EXPECT_EQ(f.EnableMultiThread(1), 0);
}

TEST(FileEx, StatesAnswerAsDescribed) {
    qtest::ScratchDir dir;
    qtest::WriteFile(dir.file("a.txt"), "0123456789");
    // The two states differ in length, seek result and position. A length of 0 against 1 is what
    // later tests use to tell them apart.
    const Answers closed{0, -1, -1, 0, 0};
    const Answers iso{1, 0, 0, 0, 0};

    // One object goes through all the blocks, so each block starts in the state the one before
    // left behind; moving a block changes what it tests.
    auto f = std::make_unique<FileEx>();
    {
        SCOPED_TRACE("new object");
        ExpectAnswers(*f, closed);
    }
    {
        SCOPED_TRACE("missing file");
        EXPECT_FALSE(f->Open(Widen(dir.file("nope.txt")).c_str(), "rb"));
        ExpectAnswers(*f, closed);
        EXPECT_FALSE(f->Open(nullptr, "rb"));
        ExpectAnswers(*f, closed);
    }
    {
        SCOPED_TRACE("open for reading");
        ASSERT_TRUE(f->Open(Widen(dir.file("a.txt")).c_str(), "rb"));
        EXPECT_EQ(f->GetLength(), 10);
        char buf[4] = {};
        EXPECT_EQ(f->Read(buf, 4), 4u);
        EXPECT_EQ(std::string(buf, 4), "0123");
        EXPECT_EQ(f->GetLength(), 10);  // from the middle: full length, position kept
        EXPECT_EQ(f->GetPos(), 4);
        // In a file of 10 bytes this lands on offset 8, so the next request for 4 bytes gets 2.
        // The last two bytes of buf still hold "23" from the first read, hence the comparison over
        // 2 bytes only.
        EXPECT_EQ(f->Seek(-2, SEEK_END), 0);
        EXPECT_EQ(f->Read(buf, 4), 2u);  // a short count at the end
        EXPECT_EQ(std::string(buf, 2), "89");
        EXPECT_EQ(f->Seek(-1, SEEK_SET), -1);
        EXPECT_EQ(f->Write("x", 1), 0u);  // "rb" stream
    }
    {
        SCOPED_TRACE("closed after open");
        f->Close();
        // A second Close in a row must be harmless.
        f->Close();
        ExpectAnswers(*f, closed);
    }
    {
        SCOPED_TRACE("ISO mode, upper case, no file behind it");
        // The scratch directory holds no disc.ISO, yet Open must succeed: the mode is chosen from
        // the text of the path, not from the disk.
        ASSERT_TRUE(f->Open(Widen(dir.file("disc.ISO:VIDEO_TS/VTS_01")).c_str(), "rb"));
        ExpectAnswers(*f, iso);
    }
    {
        SCOPED_TRACE("closed after ISO mode keeps answering as ISO");
        f->Close();
        ExpectAnswers(*f, iso);
    }
    {
        SCOPED_TRACE("the next Open leaves ISO mode");
        // Even an Open that fails takes the object out of ISO mode, which Close alone did not do.
        EXPECT_FALSE(f->Open(Widen(dir.file("nope.txt")).c_str(), "rb"));
        ExpectAnswers(*f, closed);
    }
}

// The text from the last dot on has to begin with ".iso:" in upper or lower case. "/m/disc.isox:a"
// fails because an x stands where the colon must be.
TEST(FileEx, IsoPathsAreTheTextFromTheLastDot) {
    struct Row {
        const wchar_t* path;
        bool iso;
    };
    const Row rows[] = {
        {L"/m/disc.iso:VIDEO_TS/VTS_01_1", true},
        {L"/m/disc.IsO:x", true},
        {L"disc.iso:", true},
        {L"/m.iso:/member", true},  // no dot in the file name: the directory's counts
        {L"/m/disc.iso", false},
        {L"/m/disc.iso:a.vob", false},  // the last dot is the member's
        {L"/m/disc.isox:a", false},
        {L"/m/noext", false},
    };
    FileEx f;
    for (const Row& row : rows) {
        SCOPED_TRACE(qtest::Narrow(row.path));
        EXPECT_EQ(f.JudgeISOFileW(row.path), row.iso);
    }
    // ".iso" without a colon is an ordinary file.
    qtest::ScratchDir dir;
    qtest::WriteFile(dir.file("plain.iso"), "xyz");
    ASSERT_TRUE(f.Open(Widen(dir.file("plain.iso")).c_str(), "rb"));
    // The real size, 3, shows that a stream was opened; ISO mode would answer 1.
    EXPECT_EQ(f.GetLength(), 3);
}

TEST(FileEx, ASecondOpenClosesTheFirstStream) {
    qtest::ScratchDir dir;
    qtest::WriteFile(dir.file("a"), "aaaa");
    qtest::WriteFile(dir.file("b"), "bb");
    const int before = OpenDescriptors();
    auto f = std::make_unique<FileEx>();
    ASSERT_TRUE(f->Open(Widen(dir.file("a")).c_str(), "rb"));
    ASSERT_TRUE(f->Open(Widen(dir.file("b")).c_str(), "rb"));
    // Two successful Opens may add one descriptor only; a first stream left open would give before
    // + 2.
    EXPECT_EQ(OpenDescriptors(), before + 1);
    EXPECT_EQ(f->GetLength(), 2);
    f.reset();  // the virtual destructor closes
    EXPECT_EQ(OpenDescriptors(), before);
}

TEST(FileEx, WritesAndFlushes) {
    qtest::ScratchDir dir;
    const std::string path = dir.file("out.bin");
    FileEx f;
    ASSERT_TRUE(f.Open(Widen(path).c_str(), "wb"));
    EXPECT_EQ(f.Write("hello", 5), 5u);
    // The stream is still open here, so without the flush the five bytes could sit in its buffer
    // and the separate read below would miss them.
    f.Flush();
    EXPECT_EQ(qtest::ReadFile(path), "hello");
    EXPECT_EQ(f.GetLength(), 5);
}

// WideToUTF8 keeps 2047 bytes. A longer path, cut, would name a different file: here one that
// exists, and that "wb" would have emptied.
TEST(FileEx, APathTooLongForUtf8IsNotOpenedCut) {
    qtest::ScratchDir dir;
    std::string prefix = dir.path();
    // Each round adds 201 bytes and runs only while more than 250 are left, so at least 50 remain
    // and the unsigned subtraction cannot wrap, provided the scratch path itself is shorter than
    // 2047 bytes.
    while (2047 - prefix.size() > 250) {  // file names stay under NAME_MAX
        prefix += "/" + std::string(200, 'd');
        ASSERT_EQ(mkdir(prefix.c_str(), 0700), 0);
    }
    prefix += "/";
    const std::string victim = prefix + std::string(2047 - prefix.size(), 'f');
    ASSERT_EQ(victim.size(), 2047u);
    qtest::WriteFile(victim, "keep me");
    const std::wstring too_long = Widen(victim) + L"\u00e9";  // 2049 bytes

    FileEx f;
    EXPECT_FALSE(f.Open(too_long.c_str(), "wb"));
    EXPECT_FALSE(f.Open(too_long.c_str(), "rb"));
    EXPECT_FALSE(f.CreateExclusive(too_long.c_str()));
    EXPECT_EQ(f.GetLength(), 0);
    EXPECT_EQ(qtest::ReadFile(victim), "keep me");
    ASSERT_TRUE(f.Open(Widen(victim).c_str(), "rb"));  // exactly 2047 bytes still opens
    EXPECT_EQ(f.GetLength(), 7);
}

TEST(FileEx, CreateExclusiveMakesOnlyNewPrivateFiles) {
    qtest::ScratchDir dir;
    const std::string fresh = dir.file("fresh");
    const std::string existing = dir.file("existing");
    const std::string victim = dir.file("victim");
    const std::string link = dir.file("link");
    const std::string dangling = dir.file("dangling");
    qtest::WriteFile(existing, "old");
    qtest::WriteFile(victim, "secret");
    ASSERT_EQ(symlink(victim.c_str(), link.c_str()), 0);
    ASSERT_EQ(symlink(dir.file("not-there").c_str(), dangling.c_str()), 0);

    // With this mask a file created with mode 0666 would end up 0644, so finding 0600 shows that
    // the private mode was asked for. The mask belongs to the whole process.
    const mode_t old_mask = umask(022);
    FileEx f;
    ASSERT_TRUE(f.CreateExclusive(Widen(fresh).c_str()));
    EXPECT_EQ(f.Write("new", 3), 3u);
    f.Close();
    umask(old_mask);
    struct stat st {};
    ASSERT_EQ(stat(fresh.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(qtest::ReadFile(fresh), "new");

    // The last name is the file created a moment ago, so a second exclusive creation of the same
    // path must fail too.
    for (const std::string& taken : {existing, link, dangling, fresh}) {
        SCOPED_TRACE(taken);
        // Cleared so that EEXIST can only come from the call below.
        errno = 0;
        EXPECT_FALSE(f.CreateExclusive(Widen(taken).c_str()));
        EXPECT_EQ(errno, EEXIST);
        EXPECT_EQ(f.Write("x", 1), 0u);
    }
    EXPECT_EQ(qtest::ReadFile(existing), "old");
    EXPECT_EQ(qtest::ReadFile(victim), "secret");
    // Creation through the dangling link would have made its target.
    EXPECT_NE(access(dir.file("not-there").c_str(), F_OK), 0);
    EXPECT_EQ(qtest::ReadFile(fresh), "new");

    EXPECT_FALSE(f.CreateExclusive(Widen(dir.file("d.iso:member")).c_str()));
    EXPECT_EQ(f.GetLength(), 0);  // refused, and not in ISO mode
    EXPECT_FALSE(f.CreateExclusive(Widen(dir.file("no-dir/x")).c_str()));
    EXPECT_EQ(errno, ENOENT);
}

} // namespace
