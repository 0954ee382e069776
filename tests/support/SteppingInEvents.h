#ifndef RIVANOME_TESTS_SUPPORT_STEPPINGINEVENTS_H
#define RIVANOME_TESTS_SUPPORT_STEPPINGINEVENTS_H

#include "TempDirTest.h"
#include "renaming/RenameRun.h"

#include <functional>
#include <stdexcept>
#include <string>

namespace rivanome::test
{

// A front end's run events with a user or a fault stepping in: forwards everything, and at the first yield
// after a file calls onFirstFileYield first; after each file onFileDone; the n-th read of the supplier
// option throws error.
class TSteppingInEvents final : public TRunEvents
{
public:
    explicit TSteppingInEvents(TRunEvents& window) : fWindow(window) {}

    std::wstring InputText() override { return fWindow.InputText(); }
    bool SubFolders() override { return fWindow.SubFolders(); }
    bool Supplier() override
    {
        if (++fSupplierReads == throwAtSupplierRead)
            throw std::runtime_error(error);
        return fWindow.Supplier();
    }
    bool StopRequested() override { return fWindow.StopRequested(); }
    void RunStarted() override { fWindow.RunStarted(); }
    void Log(std::wstring_view line) override { fWindow.Log(line); }
    void InputRejected() override { fWindow.InputRejected(); }
    void FilesListed(int count) override { fWindow.FilesListed(count); }
    void FileDone(int n, std::wstring_view path, TRenameOutcome outcome) override
    {
        fWindow.FileDone(n, path, outcome);
        if (onFileDone)
            onFileDone(n);
    }
    void Yield() override
    {
        if (onFirstFileYield) {
            onFirstFileYield();
            onFirstFileYield = nullptr;
        }
        fWindow.Yield();
    }
    void RunFinished(const TRunSummary& summary) override { fWindow.RunFinished(summary); }

    int throwAtSupplierRead = 0;
    std::string error;
    std::function<void()> onFirstFileYield;
    std::function<void(int n)> onFileDone;

private:
    TRunEvents& fWindow;
    int fSupplierReads = 0;
};

// The real run on the window's input, meeting an error it cannot handle when it reads the options for the
// second file (the first read is for the journal's, at the start).
inline std::function<void(TRunEvents&)> FailingRun(const std::string& error)
{
    return [error](TRunEvents& window) {
        TSteppingInEvents events(window);
        events.throwAtSupplierRead = 3;
        events.error = error;
        (void)RenameRun(events, {ScratchJournalFolder(), {}});
    };
}

} // namespace rivanome::test

#endif
