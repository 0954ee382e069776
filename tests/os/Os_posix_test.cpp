// POSIX meanings of the seam: locks, special files, names that are not UTF-8.
#include "TempDirTest.h"
#include "os/Files.h"
#include "os/Text.h"

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <string>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace rivanome::os
{
namespace
{

class OsPosix : public test::TempDirTest
{
};

TEST_F(OsPosix, LockedFileIsNotWritable)
{
    const std::wstring path = WriteFile(L"held.xml", "x");
    const int fd = ::open(WideToUtf8(path).c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    EXPECT_FALSE(CanOpenForWrite(path));
    EXPECT_FALSE(CanOpenForRead(path));
    ::flock(fd, LOCK_UN);
    ASSERT_EQ(::flock(fd, LOCK_SH), 0);
    EXPECT_FALSE(CanOpenForWrite(path));
    EXPECT_TRUE(CanOpenForRead(path));
    ::close(fd);
    EXPECT_TRUE(CanOpenForWrite(path));
}

TEST_F(OsPosix, FifoIsNeverOpened)
{
    // Opening a FIFO's end, even only for a moment, hangs up or wakes the process at its other end.
    const std::wstring fifo = PathOf(L"pipe.xml");
    ASSERT_EQ(::mkfifo(WideToUtf8(fifo).c_str(), 0644), 0);
    const int reader = ::open(WideToUtf8(fifo).c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    const int watch = ::inotify_init1(IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, WideToUtf8(fifo).c_str(), IN_OPEN), 0);

    EXPECT_TRUE(FileExists(fifo));
    EXPECT_FALSE(CanOpenForWrite(fifo));
    EXPECT_FALSE(CanOpenForRead(fifo));
    TReadStream stream;
    std::error_code ec;
    EXPECT_FALSE(stream.Open(fifo, ec));
    EXPECT_TRUE(ec);

    char events[256];
    EXPECT_LT(::read(watch, events, sizeof events), 0) << "the FIFO was opened";
    pollfd hangUp{reader, POLLIN, 0};
    EXPECT_EQ(::poll(&hangUp, 1, 0), 0) << "the reader saw a writer come and go";
    ::close(watch);
    ::close(reader);
}

TEST_F(OsPosix, NamesThatAreNotUtf8CanBeOpenedAndMoved)
{
    const std::wstring odd = Dir() + Utf8ToWide("fattura\xE9\xFF.xml");
    const int fd = ::open(WideToUtf8(odd).c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "abc", 3), 3);
    ::close(fd);

    EXPECT_TRUE(FileExists(odd));
    EXPECT_TRUE(CanOpenForWrite(odd));
    TReadStream stream;
    std::error_code ec;
    ASSERT_TRUE(stream.Open(odd, ec));
    char buffer[4] = {};
    EXPECT_EQ(stream.ReadAt(0, buffer, 4, ec), 3);
    stream.Close();

    const std::wstring target = Dir() + Utf8ToWide("nuovo\xE9.xml");
    ASSERT_TRUE(MoveFileNoReplace(odd, target, ec)) << ec.message();
    struct stat st = {};
    EXPECT_EQ(::stat((WideToUtf8(Dir()) + "nuovo\xE9.xml").c_str(), &st), 0);
}

TEST_F(OsPosix, ExclusiveOpenHoldsTheFileWhileItReads)
{
    const std::wstring path = WriteFile(L"a.xml", "0123456789");
    TReadStream stream;
    bool readable = false;
    ASSERT_TRUE(stream.OpenExclusive(path, readable));
    EXPECT_TRUE(readable);
    EXPECT_FALSE(CanOpenForWrite(path)) << "no other writer while the head is read";
    EXPECT_FALSE(CanOpenForRead(path));
    char buffer[16] = {};
    std::error_code ec;
    EXPECT_EQ(stream.ReadAt(2, buffer, sizeof buffer, ec), 8);
    EXPECT_EQ(std::string(buffer, 8), "23456789");
    stream.Close();
    EXPECT_TRUE(CanOpenForWrite(path));

    // Refused where the write probe is refused, and never opened when it is no regular file.
    const std::wstring readOnly = WriteFile(L"ro.xml", "x");
    SetReadOnly(readOnly, true);
    const std::wstring fifo = PathOf(L"pipe.xml");
    ASSERT_EQ(::mkfifo(WideToUtf8(fifo).c_str(), 0644), 0);
    for (const std::wstring& refused : {readOnly, fifo, PathOf(L"missing.xml"), std::wstring()}) {
        EXPECT_FALSE(stream.OpenExclusive(refused, readable));
        EXPECT_FALSE(stream.IsOpen());
    }
}

// The order that lost invoices on shares without the no-replace flag: a run moves by a name whose file was
// swapped, and a reservation is renamed over after another program put a file in its place.
TEST_F(OsPosix, MovesNeverTakeAnotherFileNorReplaceWhatTookAReservationsPlace)
{
    // The held file moved away and an empty file in its place: the move refuses and nothing moves.
    const std::wstring held = WriteFile(L"T_001.xml", "X");
    TReadStream stream;
    bool readable = false;
    ASSERT_TRUE(stream.OpenExclusive(held, readable));
    ASSERT_EQ(::rename(WideToUtf8(held).c_str(), WideToUtf8(PathOf(L"T_002.xml")).c_str()), 0);
    WriteFile(L"T_001.xml", "");
    std::error_code ec;
    EXPECT_FALSE(stream.MoveNoReplace(held, PathOf(L"T_003.xml"), ec));
    EXPECT_EQ(ec, FileSwappedError());
    EXPECT_EQ(test::ReadBytes(PathOf(L"T_002.xml")), "X");
    EXPECT_EQ(ListNames(), L"T_001.xml|T_002.xml");
    stream.Close();

    // While the reservation waits for its rename: another run's probe leaves it alone; another program moves
    // it away and puts F2 under the name. The rename then must not replace F2.
    const std::wstring a = WriteFile(L"a.xml", "Y");
    const std::wstring target = PathOf(L"T.xml");
    const auto meanwhile = [&] {
        TReadStream probe;
        bool probeReadable = false;
        EXPECT_FALSE(probe.OpenExclusive(target, probeReadable)) << "the reservation is held";
        ASSERT_EQ(::rename(WideToUtf8(target).c_str(), WideToUtf8(PathOf(L"moved.xml")).c_str()), 0);
        WriteFile(L"T.xml", "F2");
    };
    EXPECT_FALSE(MoveFileByReservation(a, target, ec, meanwhile));
    EXPECT_EQ(ec, FileSwappedError());
    EXPECT_EQ(test::ReadBytes(target), "F2");
    EXPECT_EQ(test::ReadBytes(a), "Y");

    // Undisturbed, the reservation way moves the held file.
    ASSERT_TRUE(stream.OpenExclusive(a, readable));
    EXPECT_TRUE(MoveFileByReservation(a, PathOf(L"U.xml"), ec, [] {})) << ec.message();
    EXPECT_EQ(test::ReadBytes(PathOf(L"U.xml")), "Y");
}

// A move by name is judged by what the names hold afterwards: a share's lost reply is a move done, and a file
// another program put under the name between the check and the move goes back where it was.
TEST_F(OsPosix, MoveIsJudgedByTheNamesAfterwards)
{
    struct Case
    {
        const char* what;
        std::function<void(const std::string& from, const std::string& to)> meanwhile;
        bool moved;
        std::string atFrom; // what the source name holds afterwards ("" for nothing)
    };
    const std::vector<Case> cases = {
        {"the rename done, its reply lost",
         [](const std::string& from, const std::string& to) { ASSERT_EQ(::rename(from.c_str(), to.c_str()), 0); }, true,
         ""},
        {"another file put in its place",
         [this](const std::string& from, const std::string&) {
             ASSERT_EQ(::rename(WideToUtf8(WriteFile(L"other.xml", "O")).c_str(), from.c_str()), 0);
         },
         false, "O"},
        {"a link put in its place",
         [](const std::string& from, const std::string&) {
             ASSERT_EQ(::unlink(from.c_str()), 0);
             ASSERT_EQ(::symlink("/etc/hostname", from.c_str()), 0);
         },
         false, "link"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::wstring from = WriteFile(L"a.xml", "X");
        const std::wstring to = PathOf(L"T.xml");
        TReadStream stream;
        bool readable = false;
        ASSERT_TRUE(stream.OpenExclusive(from, readable));
        std::error_code ec;
        ASSERT_TRUE(stream.NameHoldsFile(from, ec));
        c.meanwhile(WideToUtf8(from), WideToUtf8(to));
        EXPECT_EQ(stream.MoveCheckedNoReplace(from, to, ec), c.moved) << ec.message();
        EXPECT_EQ(ec, c.moved ? std::error_code() : FileSwappedError());
        struct stat st = {};
        if (c.atFrom == "link") {
            EXPECT_TRUE(::lstat(WideToUtf8(from).c_str(), &st) == 0 && S_ISLNK(st.st_mode));
        } else {
            EXPECT_EQ(test::ReadBytes(from), c.atFrom);
        }
        EXPECT_EQ(::lstat(WideToUtf8(to).c_str(), &st) == 0, c.moved) << "nothing else is left under the new name";
        stream.Close();
        TearDown();
        SetUp();
    }
    // A link is never taken for the file it points to.
    ASSERT_EQ(::symlink(WideToUtf8(WriteFile(L"target.xml", "X")).c_str(), WideToUtf8(PathOf(L"link.xml")).c_str()), 0);
    TReadStream stream;
    bool readable = false;
    EXPECT_FALSE(stream.OpenExclusive(PathOf(L"link.xml"), readable));
}

TEST_F(OsPosix, FailedMoveOverTheReservationRemovesOnlyTheReservation)
{
    // A move to another file system fails after the target name was reserved.
    const std::string shm = "/dev/shm";
    struct stat here = {};
    struct stat there = {};
    if (::stat(WideToUtf8(Dir()).c_str(), &here) != 0 || ::stat(shm.c_str(), &there) != 0 ||
        here.st_dev == there.st_dev)
        GTEST_SKIP() << "needs /dev/shm on a file system of its own";
    const std::string source = shm + "/rivanome_reservation_" + std::to_string(::getpid()) + ".xml";
    const int fd = ::open(source.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "abc", 3), 3);
    ::close(fd);
    std::error_code ec;
    EXPECT_FALSE(MoveFileByReservation(Utf8ToWide(source), PathOf(L"target.xml"), ec));
    EXPECT_EQ(ec, std::errc::cross_device_link);
    EXPECT_EQ(ListNames(), L"");
    EXPECT_EQ(test::ReadBytes(Utf8ToWide(source)), "abc");
    ::unlink(source.c_str());
}

TEST_F(OsPosix, AppendFileThatCannotGrowFailsWithAnErrorNotASignal)
{
    // The file size limit stands in for a full disk. The writer must say so and keep every record it said
    // it wrote.
    const std::wstring path = PathOf(L"journal.txt");
    constexpr rlim_t kLimit = 100000;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_DFL); // the writer itself must keep the signal from ending the process
        const struct rlimit limit = {kLimit, kLimit};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        TAppendFile file;
        std::error_code ec;
        if (!file.Create(path, "", ec))
            ::_exit(2);
        for (int i = 0; i < 10000; ++i) {
            const std::string record = std::to_string(i) + std::string(50, 'x') + "\n";
            if (!file.Append(record, ec))
                ::_exit(ec == std::errc::file_too_large ? 0 : 3); // records 0..i-1 are in
        }
        ::_exit(4);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    ASSERT_EQ(WEXITSTATUS(status), 0);
    const std::string bytes = test::ReadBytes(path);
    EXPECT_EQ(bytes.size(), kLimit);
    std::string expected;
    for (int i = 0; expected.size() < kLimit; ++i)
        expected += std::to_string(i) + std::string(50, 'x') + "\n";
    EXPECT_EQ(bytes, expected.substr(0, kLimit));
}

TEST(OsPosixPaths, DelimiterIsSlash)
{
    EXPECT_EQ(PathDelimiters(), L"/");
    EXPECT_EQ(PathDelimiter(), L'/');
}

} // namespace
} // namespace rivanome::os
