#ifndef RIVANOME_RENAMING_RENAMERUN_H
#define RIVANOME_RENAMING_RENAMERUN_H

#include <string>
#include <string_view>

namespace rivanome
{

// What a rename run needs from its front end (the window, the CLI, a test).
class TRenameUi
{
public:
    virtual ~TRenameUi() = default;

    // The current input text, as typed.
    virtual std::wstring InputText() = 0;
    // The "search in subfolders" option.
    virtual bool SubFolders() = 0;
    // The naming option, read anew before every file: true names after the supplier, false the customer.
    virtual bool Supplier() = 0;
    // Appends one line to the log.
    virtual void Log(std::wstring_view line) = 0;
    virtual void ClearLog() = 0;
    // Enables or disables the "Chiudi" action.
    virtual void SetCloseEnabled(bool enabled) = 0;
    virtual void FocusInput() = 0;
    // Lets the front end process its pending events once.
    virtual void Yield() = 0;
    // True once the user asked to stop (window closed, SIGINT); checked before every file.
    virtual bool StopRequested() = 0;
};

// What a run did, for callers that report a status (the CLI's exit code).
struct TRunSummary
{
    bool InputError = false; // no file was touched
    bool Stopped = false;    // StopRequested ended the run early
    int Renamed = 0;
    int AlreadyRenamed = 0;
    int Failed = 0;
};

class TFileOps;

// Turns the input text into a list of files and renames each of them, reporting through ui.
// An error that escapes a step (a read error of an invoice) ends the run at once, with no summary
// line, and is thrown to the caller as std::runtime_error.
TRunSummary RenameRun(TRenameUi& ui);
// The same with the per-file operations given (a test's faults, a preview); the one above uses the OS layer.
TRunSummary RenameRun(TRenameUi& ui, TFileOps& fileOps);

} // namespace rivanome

#endif
