#include "TempDirTest.h"
#include "cli/CapturingConsole.h"
#include "cli/RunCli.h"
#include "os/Console.h"
#include "os/Files.h"
#include "os/Text.h"
#include "support/Invoices.h"

#include <csignal>
#include <cstdlib>
#include <string>
#include <utility>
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
    EXPECT_EQ(RunCli({unreadable}, console, {test::ScratchJournalFolder(), {}}), kExitError);
    EXPECT_TRUE(console.Out.empty()) << "no log line, no summary";
    EXPECT_EQ(console.Err, L"rivanome-cli: " + os::ErrorText(std::make_error_code(std::errc::io_error)) + L".\n");
}

// The process's own console, except that the output is kept off the test's and the signals arrive, one after
// the other, as the first line is written.
class TSignalledConsole final : public TSystemConsole
{
public:
    explicit TSignalledConsole(std::vector<int> signals) : fSignals(std::move(signals)) {}

    bool WriteOutputLine(std::wstring_view, std::error_code& ec) override
    {
        ec.clear();
        for (const int signal : fSignals)
            std::raise(signal);
        fSignals.clear();
        return true;
    }
    void WriteErrorText(std::wstring_view) override {}

private:
    std::vector<int> fSignals;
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

    // Runs the CLI on the test folder in a child process that receives the signals.
    void RunInChild(std::vector<int> signals) const
    {
        TSignalledConsole console(std::move(signals));
        std::_Exit(RunCli({Dir()}, console, {test::ScratchJournalFolder(), {}}));
    }
};

TEST_F(RunCliSignalTest, FirstSignalStopsBetweenFilesSecondEndsAtOnce)
{
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal == SIGINT ? "SIGINT" : "SIGTERM");
        EXPECT_EXIT(RunInChild({signal}), testing::ExitedWithCode(kExitStopped), "");
        EXPECT_EQ(ListNames(), L"TD01 2019-08-22  1  01234567890 ACME.xml|f2.xml") << "the second file not reached";
        TearDown();
        SetUp();

        EXPECT_EXIT(RunInChild({signal, signal}), testing::KilledBySignal(signal), "");
        TearDown();
        SetUp();
    }
    // The second request need not be the same signal (Ctrl+C, then a kill).
    EXPECT_EXIT(RunInChild({SIGINT, SIGTERM}), testing::KilledBySignal(SIGTERM), "");
    EXPECT_EXIT(RunInChild({SIGTERM, SIGINT}), testing::KilledBySignal(SIGINT), "");
}

} // namespace
} // namespace rivanome::cli
