#include "TempDirTest.h"
#include "cli/CapturingConsole.h"
#include "cli/RunCli.h"
#include "os/Os.h"
#include "support/Invoices.h"

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

namespace rivanome::cli
{
namespace
{

TEST(RunCliPosix, ReadErrorEndsTheRunWithStatus3)
{
    // A regular file whose every read fails: this process's memory at address 0 is never mapped (EIO).
    const std::wstring unreadable = L"/proc/self/mem";
    if (!os::CanOpenForWrite(unreadable))
        GTEST_SKIP() << "/proc/self/mem cannot be opened here";
    test::TCapturingConsole console;
    EXPECT_EQ(RunCli({unreadable}, console), kExitError);
    EXPECT_TRUE(console.Out.empty()) << "no log line, no summary";
    EXPECT_EQ(console.Err, L"rivanome-cli: " + os::ErrorText(std::make_error_code(std::errc::io_error)) + L".\n");
}

// The process's own console, except that the output is kept off the test's and a signal arrives (count
// times) as the first line is written.
class TSignalledConsole final : public TSystemConsole
{
public:
    TSignalledConsole(int signal, int count) : fSignal(signal), fCount(count) {}

    void WriteOutputLine(std::wstring_view) override
    {
        for (; fCount > 0; --fCount)
            std::raise(fSignal);
    }
    void WriteErrorText(std::wstring_view) override {}

private:
    int fSignal;
    int fCount;
};

class RunCliSignalTest : public test::TempDirTest
{
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        for (const char* numero : {"1", "2"}) {
            test::TInvoice invoice;
            invoice.Numero = numero;
            WriteFile(L"f" + os::Utf8ToWide(numero) + L".xml", test::InvoiceXml(invoice));
        }
    }

    // Runs the CLI on the test folder in a child process that receives the signal(s).
    void RunInChild(int signal, int count) const
    {
        TSignalledConsole console(signal, count);
        std::_Exit(RunCli({Dir()}, console));
    }
};

TEST_F(RunCliSignalTest, FirstSignalStopsBetweenFilesSecondEndsAtOnce)
{
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal == SIGINT ? "SIGINT" : "SIGTERM");
        EXPECT_EXIT(RunInChild(signal, 1), testing::ExitedWithCode(kExitStopped), "");
        EXPECT_EQ(ListNames(), L"TD01 2019-08-22  1  01234567890 ACME.xml|f2.xml") << "the second file not reached";
        TearDown();
        SetUp();

        EXPECT_EXIT(RunInChild(signal, 2), testing::KilledBySignal(signal), "");
        TearDown();
        SetUp();
    }
}

} // namespace
} // namespace rivanome::cli
