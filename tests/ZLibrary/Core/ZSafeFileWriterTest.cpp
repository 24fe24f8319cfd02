// Writing a file that replaces another: the target changes only at commit,
// and every failure (a full disk, a refused folder, a link at the temporary
// name, a failed move) leaves it as it was with no temporary behind.
#include "ZLibrary/Core/ZCrtErrorException.h"
#include "ZLibrary/Core/ZFileException.h"
#include "ZLibrary/Core/ZSafeFileWriter.h"
#include "ZLibrary/Core/ZWFile.h"
#include "tests/ZLibrary/Core/FileTestHelpers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QStringList>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using kyfiletest::exists_on_disk;
using kyfiletest::loc;
using kyfiletest::pattern_bytes;
using kyfiletest::read_bytes;
using kyfiletest::write_bytes;

namespace {

class ZSafeFileWriterTest : public kyfiletest::ScratchFolderTest
{
protected:
    // The names in the scratch folder, sorted.
    QStringList entries() const
    {
        return QDir(QString::fromStdString(scratch.path()))
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    }

    // The system's error number of a failing call, 0 when it succeeds.
    static int error_of(const std::function<void()>& f)
    {
        try {
            f();
        } catch (const ZCrtErrorException& e) {
            return e.error_id;
        }
        return 0;
    }
};

bool is_link(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

void put_all(int fd, const std::string& bytes)
{
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
}

}  // namespace

TEST_F(ZSafeFileWriterTest, TheTargetChangesOnlyAtCommit)
{
    // Each way a writer hands the bytes over: the stdio stream (libjpeg,
    // libpng), a duplicate descriptor closed before commit (libtiff), a file
    // stream on a duplicate (ZWFile), the descriptor itself.
    struct Case
    {
        const char* name;
        std::function<void(ZSafeFileWriter&, const std::string&)> write;
    };
    const Case cases[] = {
        {"stream",
         [](ZSafeFileWriter& w, const std::string& b) {
             ASSERT_EQ(std::fwrite(b.data(), 1, b.size(), w.inq_stream()), b.size());
         }},
        {"duplicate",
         [](ZSafeFileWriter& w, const std::string& b) {
             const int fd = w.get_dup_fd();
             ASSERT_NE(fd, w.inq_fd());
             put_all(fd, b);
             ::close(fd);
         }},
        {"file stream",
         [](ZSafeFileWriter& w, const std::string& b) {
             ZWFile out;
             out.adopt_open(w.get_dup_fd(), w.inq_write_location());
             out.put(reinterpret_cast<const unsigned char*>(b.data()), int(b.size()));
             out.close(true);
         }},
        {"descriptor", [](ZSafeFileWriter& w, const std::string& b) { put_all(w.inq_fd(), b); }},
    };
    const std::string target = path("photo.jpg");
    const std::string fresh = pattern_bytes(100000, 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_bytes(target, "old picture");
        ZSafeFileWriter w(loc(target));
        w.open();
        EXPECT_FALSE(w.inq_is_direct());
        EXPECT_EQ(kyfiletest::u8(w.inq_write_location().inq_path()), target + "+");
        c.write(w, fresh);
        EXPECT_EQ(read_bytes(target), "old picture");
        w.commit();
        EXPECT_FALSE(w.is_open());
        EXPECT_EQ(read_bytes(target), fresh);
        EXPECT_EQ(entries(), QStringList{"photo.jpg"});
    }
}

TEST_F(ZSafeFileWriterTest, WithoutCommitNothingChanges)
{
    for (const bool existed : {true, false}) {
        SCOPED_TRACE(existed ? "existing target" : "missing target");
        const std::string target = path("t.png");
        ::unlink(target.c_str());
        if (existed)
            write_bytes(target, "kept");
        {
            ZSafeFileWriter w(loc(target));
            w.open();
            std::fputs("half a picture", w.inq_stream());
            std::fflush(w.inq_stream());
            EXPECT_TRUE(exists_on_disk(target + "+"));
        }
        EXPECT_EQ(exists_on_disk(target), existed);
        if (existed) {
            EXPECT_EQ(read_bytes(target), "kept");
        }
        EXPECT_FALSE(exists_on_disk(target + "+"));
    }
}

TEST_F(ZSafeFileWriterTest, MissingTargetAppearsAtCommit)
{
    const std::string target = path("new.tif");
    ZSafeFileWriter w(loc(target));
    w.open();
    std::fputs("fresh", w.inq_stream());
    EXPECT_FALSE(exists_on_disk(target));
    w.commit();
    EXPECT_EQ(read_bytes(target), "fresh");
    EXPECT_EQ(entries(), QStringList{"new.tif"});
}

// The disk fills half-way through the new file: the old one survives.
TEST_F(ZSafeFileWriterTest, AWriteThatFailsPartWayKeepsTheTarget)
{
    const std::string target = path("t.jpg");
    const std::string old = pattern_bytes(50000, 1);
    write_bytes(target, old);
    // The bytes fail when commit flushes the stream, or when the caller
    // writes them (the writer then dies uncommitted).
    for (const bool at_commit : {true, false}) {
        SCOPED_TRACE(at_commit ? "at commit" : "while writing");
        const int result = kyfiletest::run_with_file_size_limit(20000, [&] {
            static char buffer[65536];
            const std::string fresh = pattern_bytes(30000, 2);
            ZSafeFileWriter w(loc(target));
            try {
                w.open();
                if (at_commit) {
                    std::setvbuf(w.inq_stream(), buffer, _IOFBF, sizeof(buffer));
                    std::fwrite(fresh.data(), 1, fresh.size(), w.inq_stream());
                } else {
                    for (size_t done = 0; done < fresh.size();) {
                        const ssize_t n = ::write(w.inq_fd(), fresh.data() + done, fresh.size() - done);
                        if (n < 0)
                            return errno;
                        done += size_t(n);
                    }
                }
                w.commit();
            } catch (const ZException&) {
                return w.inq_error();
            }
            return 0;
        });
        EXPECT_EQ(result, EFBIG);
        EXPECT_EQ(read_bytes(target), old);
        EXPECT_EQ(entries(), QStringList{"t.jpg"});
    }
}

TEST_F(ZSafeFileWriterTest, AFolderWithoutWritePermissionChangesNothing)
{
    const std::string target = path("t.jpg");
    write_bytes(target, "kept");
    ASSERT_EQ(::chmod(scratch.path().c_str(), 0555), 0);
    int err = 0;
    {
        kyfiletest::UnprivilegedFileAccess guard;
        const bool enforced = guard.active(scratch.path());
        if (!enforced)
            ::chmod(scratch.path().c_str(), 0755);
        KYTEST_REQUIRE(enforced, "permissions cannot be enforced here");
        ZSafeFileWriter w(loc(target));
        err = error_of([&] { w.open(); });
        EXPECT_EQ(w.inq_error(), err);
    }
    ::chmod(scratch.path().c_str(), 0755);
    EXPECT_EQ(err, EACCES);
    EXPECT_EQ(read_bytes(target), "kept");
    EXPECT_EQ(entries(), QStringList{"t.jpg"});
}

TEST_F(ZSafeFileWriterTest, WhatStandsAtTheTemporaryNameIsNeverFollowed)
{
    const std::string target = path("t.jpg");
    write_bytes(target, "kept");
    write_bytes(path("victim"), "victim bytes");
    struct Case
    {
        const char* name;
        std::function<void(const std::string&)> make;
    };
    const Case cases[] = {
        {"link to a file", [&](const std::string& p) { ASSERT_EQ(::symlink(path("victim").c_str(), p.c_str()), 0); }},
        {"dangling link",
         [&](const std::string& p) { ASSERT_EQ(::symlink(path("nowhere").c_str(), p.c_str()), 0); }},
        {"folder", [](const std::string& p) { ASSERT_EQ(::mkdir(p.c_str(), 0755), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string plus = target + "+";
        c.make(plus);
        ZSafeFileWriter w(loc(target));
        EXPECT_EQ(error_of([&] { w.open(); }), EEXIST);
        EXPECT_FALSE(w.is_open());
        EXPECT_EQ(read_bytes(target), "kept");
        EXPECT_EQ(read_bytes(path("victim")), "victim bytes");
        EXPECT_FALSE(exists_on_disk(path("nowhere")));
        EXPECT_TRUE(exists_on_disk(plus));
        ::unlink(plus.c_str());
        ::rmdir(plus.c_str());
    }
}

TEST_F(ZSafeFileWriterTest, ARegularFileLeftAtTheTemporaryNameIsReplaced)
{
    const std::string target = path("t.jpg");
    // Left read-only, or unreadable so that its lock cannot be looked at.
    for (const mode_t mode : {mode_t(0444), mode_t(0)}) {
        SCOPED_TRACE(mode);
        write_bytes(target, "old");
        write_bytes(target + "+", "left by a crash");
        ASSERT_EQ(::chmod((target + "+").c_str(), mode), 0);
        ZSafeFileWriter w(loc(target));
        w.open();
        std::fputs("new", w.inq_stream());
        w.commit();
        EXPECT_EQ(read_bytes(target), "new");
        EXPECT_EQ(entries(), QStringList{"t.jpg"});
    }
}

// A writer killed part-way leaves its temporary, and its lock goes with the
// process: the next writer of the target takes the name.
TEST_F(ZSafeFileWriterTest, TheTemporaryOfAWriterThatDiedIsReplaced)
{
    const std::string target = path("autosave.kyw");
    write_bytes(target, "old");
    std::fflush(stdout);
    std::fflush(stderr);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ZSafeFileWriter w(loc(target));
        w.open();
        ::write(w.inq_fd(), "half", 4);
        ::write(ready[1], "x", 1);
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    char got = 0;
    ASSERT_EQ(::read(ready[0], &got, 1), 1);
    ::close(ready[0]);
    // While the child lives its temporary is not taken.
    {
        ZSafeFileWriter w(loc(target));
        EXPECT_EQ(error_of([&] { w.open(); }), EBUSY);
        EXPECT_EQ(read_bytes(target + "+"), "half");
    }
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_EQ(read_bytes(target + "+"), "half");
    ZSafeFileWriter w(loc(target));
    w.open();
    std::fputs("new", w.inq_stream());
    w.commit();
    EXPECT_EQ(read_bytes(target), "new");
    EXPECT_EQ(entries(), QStringList{"autosave.kyw"});
}

TEST_F(ZSafeFileWriterTest, TheNewFileKeepsThePermissionsOfTheOldOne)
{
    const std::string target = path("private.jpg");
    write_bytes(target, "old");
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    ZSafeFileWriter w(loc(target));
    w.open();
    std::fputs("new", w.inq_stream());
    w.commit();
    struct stat st;
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(read_bytes(target), "new");
}

// A link at the target is replaced by the new file, as ZWFile's create does;
// the file it pointed to stays as it was.
TEST_F(ZSafeFileWriterTest, ALinkAtTheTargetIsReplaced)
{
    write_bytes(path("real.jpg"), "real");
    ASSERT_EQ(::symlink(path("real.jpg").c_str(), path("link.jpg").c_str()), 0);
    ZSafeFileWriter w(loc(path("link.jpg")));
    w.open();
    EXPECT_FALSE(w.inq_is_direct());
    std::fputs("new", w.inq_stream());
    w.commit();
    EXPECT_FALSE(is_link(path("link.jpg")));
    EXPECT_EQ(read_bytes(path("link.jpg")), "new");
    EXPECT_EQ(read_bytes(path("real.jpg")), "real");
}

TEST_F(ZSafeFileWriterTest, AFailedMoveRemovesTheTemporary)
{
    // The target's name is taken by a folder after the file was opened.
    const std::string target = path("t.jpg");
    ZSafeFileWriter w(loc(target));
    w.open();
    std::fputs("new", w.inq_stream());
    ASSERT_EQ(::mkdir(target.c_str(), 0755), 0);
    write_bytes(target + "/inside", "x");
    try {
        w.commit();
        FAIL() << "no exception";
    } catch (const ZFileException& e) {
        EXPECT_EQ(e.error_id, int(ZFileException::rename_failed));
        EXPECT_EQ(kyfiletest::u8(e.location.inq_path()), target + "+");
    }
    EXPECT_NE(w.inq_error(), 0);
    EXPECT_EQ(entries(), QStringList{"t.jpg"});
    EXPECT_EQ(read_bytes(target + "/inside"), "x");
}

TEST_F(ZSafeFileWriterTest, APipeIsWrittenDirectly)
{
    const std::string fifo = path("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    {
        ZSafeFileWriter w(loc(fifo));
        w.open();
        EXPECT_TRUE(w.inq_is_direct());
        EXPECT_EQ(kyfiletest::u8(w.inq_write_location().inq_path()), fifo);
        std::fputs("through the pipe", w.inq_stream());
        w.commit();
    }
    char got[64] = {0};
    EXPECT_EQ(::read(reader, got, sizeof(got) - 1), ssize_t(16));
    ::close(reader);
    EXPECT_STREQ(got, "through the pipe");
    struct stat st;
    ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(entries(), QStringList{"pipe"});
}

TEST_F(ZSafeFileWriterTest, ADeviceIsWrittenDirectlyAndItsErrorsReported)
{
    KYTEST_REQUIRE(exists_on_disk("/dev/full") && exists_on_disk("/dev/null"), "no /dev/full or /dev/null");
    {
        ZSafeFileWriter w(loc("/dev/null"));
        w.open();
        EXPECT_TRUE(w.inq_is_direct());
        std::fputs("gone", w.inq_stream());
        w.commit();
    }
    ZSafeFileWriter w(loc("/dev/full"));
    w.open();
    std::fputs("no room", w.inq_stream());
    EXPECT_EQ(error_of([&] { w.commit(); }), ENOSPC);
    for (const char* device : {"/dev/null", "/dev/full"}) {
        struct stat st;
        ASSERT_EQ(::lstat(device, &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode)) << device;
        EXPECT_FALSE(exists_on_disk(std::string(device) + "+")) << device;
    }
}

namespace {

// One step of a writer in an interleaving of two.
enum class Step { open, first_half, second_half, finish };

// Every order of two writers' four steps in which the first opens first.
std::vector<std::vector<int>> orders_of_two()
{
    std::vector<std::vector<int>> orders;
    std::vector<int> order;
    std::function<void(int, int)> grow = [&](int a, int b) {
        if (a == 4 && b == 4) {
            orders.push_back(order);
            return;
        }
        for (int w = 0; w < 2; ++w) {
            int& done = w == 0 ? a : b;
            if (done == 4 || (order.empty() && w == 1))
                continue;
            order.push_back(w);
            ++done;
            grow(a, b);
            --done;
            order.pop_back();
        }
    };
    grow(0, 0);
    return orders;
}

}  // namespace

// The second of two writers of one target in an interleaving: another
// ZSafeFileWriter, or a writer that takes the temporary's name without
// looking for a lock (as a copy of the program from before the lock did)
// and moves its file over the target itself.
class SecondWriter
{
public:
    SecondWriter(const std::string& target, bool locks) : target(target), locks(locks) {}
    ~SecondWriter()
    {
        if (fd >= 0)
            ::close(fd);
    }

    // False when the open is refused (EBUSY for a writer still at work).
    bool open(int* err)
    {
        if (locks) {
            writer = std::make_unique<ZSafeFileWriter>(loc(target));
            try {
                writer->open();
            } catch (const ZCrtErrorException& e) {
                *err = e.error_id;
                writer.reset();
                return false;
            }
            return true;
        }
        ::unlink((target + "+").c_str());
        fd = ::open((target + "+").c_str(), O_RDWR | O_CREAT | O_EXCL, 0644);
        *err = fd >= 0 ? 0 : errno;
        return fd >= 0;
    }
    void write(const std::string& bytes)
    {
        const int to = locks ? writer->inq_fd() : fd;
        put_all(to, bytes);
    }
    // Commits or gives up; true when the file replaced the target.
    bool finish(bool commit)
    {
        if (locks) {
            bool done = false;
            if (commit) {
                writer->commit();
                done = true;
            }
            writer.reset();
            return done;
        }
        ::close(fd);
        fd = -1;
        if (!commit) {
            ::unlink((target + "+").c_str());
            return false;
        }
        return ::rename((target + "+").c_str(), target.c_str()) == 0;
    }

private:
    std::string target;
    bool locks;
    std::unique_ptr<ZSafeFileWriter> writer;
    int fd = -1;
};

// Two writers of one target (two copies of the program autosaving, a save
// beside an autosave), in every order of their steps and with each ending
// by a commit or by giving up: the target is only ever the old file or one
// writer's whole file, and no temporary stays behind. While the first is at
// work, a second ZSafeFileWriter cannot open; a second writer that takes
// the name anyway makes the first fail at commit, its own file untouched.
TEST_F(ZSafeFileWriterTest, TwoWritersOfOneTargetInEveryOrder)
{
    const std::string target = path("project.kyw");
    const std::string old = "old project";
    const std::string bytes[2] = {pattern_bytes(200000, 11), pattern_bytes(150000, 22)};
    const std::vector<std::vector<int>> orders = orders_of_two();
    ASSERT_EQ(orders.size(), 35u);  // 8 choose 4, halved by the first open
    int cases = 0;
    for (const bool second_locks : {true, false}) {
        for (const std::vector<int>& order : orders) {
            for (int ends = 0; ends < 4; ++ends) {
                const bool commits[2] = {(ends & 1) == 0, (ends & 2) == 0};
                std::string label = second_locks ? "two safe writers, " : "a writer without the lock second, ";
                for (int w : order)
                    label += w == 0 ? 'A' : 'B';
                label += commits[0] ? ", A commits" : ", A gives up";
                label += commits[1] ? ", B commits" : ", B gives up";
                SCOPED_TRACE(label);
                write_bytes(target, old);

                std::unique_ptr<ZSafeFileWriter> first;
                SecondWriter second(target, second_locks);
                int steps[2] = {0, 0};
                bool first_at_work = false;
                bool first_overtaken = false;
                bool second_refused = false;
                std::string expected = old;
                for (size_t at = 0; at < order.size(); ++at) {
                    const int w = order[at];
                    const std::string& mine = bytes[w];
                    const size_t half = mine.size() / 2;
                    const Step step = Step(steps[w]++);
                    if (w == 1 && second_refused)
                        continue;
                    if (step == Step::open) {
                        if (w == 0) {
                            first = std::make_unique<ZSafeFileWriter>(loc(target));
                            first->open();
                            first_at_work = true;
                        } else {
                            int err = 0;
                            const bool opened = second.open(&err);
                            // Refused exactly while the first is at work,
                            // unless the second does not look.
                            const bool should_open = !second_locks || !first_at_work;
                            EXPECT_EQ(opened, should_open);
                            if (!opened) {
                                EXPECT_EQ(err, EBUSY);
                                second_refused = true;
                            }
                            if (opened && first_at_work)
                                first_overtaken = true;
                        }
                    } else if (step != Step::finish) {
                        const std::string piece =
                            step == Step::first_half ? mine.substr(0, half) : mine.substr(half);
                        if (w == 0) {
                            FILE* f = first->inq_stream();
                            ASSERT_EQ(std::fwrite(piece.data(), 1, piece.size(), f), piece.size());
                            ASSERT_EQ(std::fflush(f), 0);
                        } else {
                            second.write(piece);
                        }
                    } else if (w == 0) {
                        bool succeeded = false;
                        if (commits[0]) {
                            try {
                                first->commit();
                                succeeded = true;
                            } catch (const ZFileException& e) {
                                EXPECT_EQ(e.error_id, int(ZFileException::rename_failed));
                                EXPECT_EQ(kyfiletest::u8(e.location.inq_path()), target + "+");
                                EXPECT_EQ(first->inq_error(), EBUSY);
                            }
                            EXPECT_EQ(succeeded, !first_overtaken);
                        }
                        first.reset();
                        first_at_work = false;
                        if (succeeded)
                            expected = mine;
                    } else {
                        // Nothing takes the second writer's file: the
                        // first, giving way, leaves it where it is.
                        const bool moved = second.finish(commits[1]);
                        EXPECT_EQ(moved, commits[1]);
                        if (moved)
                            expected = mine;
                    }
                    // Never a half file nor a mix: the target is whole
                    // after every step, and what the last commit made.
                    const std::string now = read_bytes(target);
                    ASSERT_TRUE(now == expected) << "after step " << at << ": " << now.size() << " bytes";
                }
                EXPECT_EQ(entries(), QStringList{"project.kyw"});
                ++cases;
            }
        }
    }
    EXPECT_EQ(cases, 280);
}

// Two processes saving one target over and over while a third reads it:
// every read finds one writer's whole file (a header of writer and round,
// then that round's bytes), before, between and after the saves. Which
// saves give way depends on the timing: each child counts its own.
TEST_F(ZSafeFileWriterTest, TwoProcessesSavingOneTargetNeverLeaveAPartFile)
{
    const std::string target = path("autosave.kyw");
    constexpr size_t body_bytes = 96 * 1024;
    constexpr int rounds = 60;
    auto contents = [&](int writer, int round) {
        char header[32];
        std::snprintf(header, sizeof header, "w%d r%04d\n", writer, round);
        return std::string(header) + pattern_bytes(body_bytes, unsigned(writer * 1000 + round + 1));
    };
    write_bytes(target, contents(9, 0));

    std::fflush(stdout);
    std::fflush(stderr);
    pid_t children[2];
    for (int w = 0; w < 2; ++w) {
        children[w] = ::fork();
        ASSERT_GE(children[w], 0);
        if (children[w] == 0) {
            int saved = 0;
            for (int r = 1; r <= rounds; ++r) {
                const std::string mine = contents(w, r);
                try {
                    ZSafeFileWriter writer(loc(target));
                    writer.open();
                    // Written in pieces with pauses, so that the other
                    // writer's open and commit fall in the middle of this
                    // one; every fourth save is given up half-way, as a
                    // failing encoder would.
                    const bool given_up = r % 4 == 0;
                    for (size_t at = 0; at < mine.size(); at += 8192) {
                        if (given_up && at >= mine.size() / 2)
                            break;
                        const size_t n = std::min<size_t>(8192, mine.size() - at);
                        if (::write(writer.inq_fd(), mine.data() + at, n) != ssize_t(n))
                            ::_exit(200);
                        ::usleep(300);
                    }
                    if (given_up)
                        continue;
                    writer.commit();
                    ++saved;
                } catch (const ZException&) {
                }
            }
            ::_exit(saved);
        }
    }

    // Read until both children are gone.
    int reads = 0;
    int bad_reads = 0;
    std::string first_bad;
    int finished = 0;
    int statuses[2] = {0, 0};
    bool done[2] = {false, false};
    while (finished < 2) {
        const std::string now = read_bytes(target);
        int writer = -1;
        int round = -1;
        if (std::sscanf(now.c_str(), "w%d r%d\n", &writer, &round) != 2 || now != contents(writer, round)) {
            if (bad_reads++ == 0)
                first_bad = now.substr(0, now.find('\n')) + " (" + std::to_string(now.size()) + " bytes)";
        }
        ++reads;
        for (int w = 0; w < 2; ++w) {
            if (!done[w] && ::waitpid(children[w], &statuses[w], WNOHANG) == children[w]) {
                done[w] = true;
                ++finished;
            }
        }
    }
    for (int w = 0; w < 2; ++w) {
        ASSERT_TRUE(WIFEXITED(statuses[w])) << "writer " << w;
        EXPECT_LE(WEXITSTATUS(statuses[w]), rounds) << "writer " << w << " (200: a write failed)";
        std::printf("writer %d saved %d of %d times\n", w, WEXITSTATUS(statuses[w]), rounds);
    }
    EXPECT_EQ(bad_reads, 0) << "of " << reads << " reads; the first: " << first_bad;
    const std::string last = read_bytes(target);
    int writer = -1;
    int round = -1;
    ASSERT_EQ(std::sscanf(last.c_str(), "w%d r%d\n", &writer, &round), 2);
    EXPECT_EQ(last, contents(writer, round));
    EXPECT_EQ(entries(), QStringList{"autosave.kyw"});
}
