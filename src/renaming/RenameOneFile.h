#ifndef RIVANOME_RENAMING_RENAMEONEFILE_H
#define RIVANOME_RENAMING_RENAMEONEFILE_H

#include "renaming/InvoiceReader.h"

#include <chrono>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace rivanome
{

class TFileOps;
class TOpenFile;

using TLogLine = std::function<void(std::wstring_view line)>;
using TYieldToUi = std::function<void()>;

enum class TRenameOutcome
{
    Renamed,
    AlreadyRenamed, // its name already is the one its values give
    Failed,
};

// A file of the run after the first half of its rename: probed, opened and its head read, and still held
// open (locked against other runs) so that what moves is the file that was read.
struct TPreparedFile
{
    int N = 0;
    std::wstring SourcePath;
    std::unique_ptr<TOpenFile> File; // empty when the probe or the open failed
    InvoiceFields Fields;
    std::wstring FailText;               // the log line's text after the prefix, when the file cannot be renamed
    bool Read = false;                   // a head was read (the run yields after it)
    std::exception_ptr ReadError;        // thrown on when the second half starts
    std::chrono::nanoseconds Opening{0}; // spent in the probe and the open: waits, where the file system makes them
    std::wstring TargetPath;             // where the second half moved it
    bool Unconfirmed = false;            // moved, its line and outcome waiting for ConfirmFile
    // A file that is no invoice but a message of the exchange system: its type ("RC", ...) and the invoice's
    // name it gives; the file then stays held, so that it can follow its invoice.
    std::wstring MessageCode;
    std::wstring MessageNomeFile;

    TPreparedFile();
    ~TPreparedFile();
    TPreparedFile(TPreparedFile&&) noexcept;
    TPreparedFile& operator=(TPreparedFile&&) noexcept;
};

// The first half: probe, open, read the head. Logs nothing and touches no state but the file and what the
// probe and open of fileOps touch, so it may run ahead of the run on another thread.
TPreparedFile PrepareFile(int n, std::wstring_view sourcePath, bool useSupplier, TFileOps& fileOps);
// Reads the values again from the file still held, for the other party: the naming option changed after the
// first half. A file the first half failed or let go is left as it is.
void ReadFieldsAgain(TPreparedFile& prepared, bool useSupplier);
// The second half, in the run's order: the log line of a failed first half, or the name, the free-name search
// and the move of the file held open, which stays open (the caller lets it go). Throws what the read threw.
// With unconfirmed, a move made is left Unconfirmed (TFileOps::MoveUnconfirmed), without its line yet.
TRenameOutcome FinishFile(TPreparedFile& prepared, const TLogLine& log, const TYieldToUi& yield, TFileOps& fileOps,
                          bool unconfirmed = false);
// The rest of a move FinishFile left unconfirmed: the confirmation and the file's line.
TRenameOutcome ConfirmFile(TPreparedFile& prepared, const TLogLine& log, TFileOps& fileOps);

// The head of a file held open, read as an invoice's (signed or not). Throws TStreamReadError.
std::wstring ReadHeldHead(TOpenFile& file);
// Moves file, held open since its read under sourcePath, to builtPath or, when that is taken, to its first free
// "_NNN" variant, searching again when a name is taken meanwhile (traces carry n). True with targetPath set;
// false when it could not move (the system's reason traced).
bool MoveToFreePath(TOpenFile& file, const std::wstring& sourcePath, const std::wstring& builtPath, std::size_t n,
                    TFileOps& fileOps, std::wstring& targetPath, bool confirm = true);

// Renames the n-th file of a run after its invoice values and logs exactly one line about it; a taken
// target gets a free "_NNN" suffix, and nothing is ever replaced. A target taken between the search and the
// move starts a new search (a few times, each traced); a failed move traces the system's reason. The file
// stays open from its read to its move. Every file operation goes through fileOps.
// A read error of the invoice is thrown (TStreamReadError) and ends the run.
TRenameOutcome RenameOneFile(int n, std::wstring_view sourcePath, bool useSupplier, const TLogLine& log,
                             const TYieldToUi& yield, TFileOps& fileOps);

} // namespace rivanome

#endif
