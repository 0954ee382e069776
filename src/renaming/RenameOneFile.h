#ifndef RIVANOME_RENAMING_RENAMEONEFILE_H
#define RIVANOME_RENAMING_RENAMEONEFILE_H

#include <functional>
#include <string_view>

namespace rivanome
{

using TLogLine = std::function<void(std::wstring_view line)>;
using TYieldToUi = std::function<void()>;

enum class TRenameOutcome
{
    Renamed,
    AlreadyRenamed, // its name already is the one its values give
    Failed,
};

// Renames the n-th file of a run after its invoice values and logs exactly one line about it; a taken
// target gets a free "_NNN" suffix, and nothing is ever replaced. True only when the file was moved.
// A read error of the invoice is thrown (TStreamReadError) and ends the run.
bool RenameOneFile(int n, std::wstring_view sourcePath, bool useSupplier, const TLogLine& Log, const TYieldToUi& Yield);
// The same, telling a file already renamed apart from a failure.
TRenameOutcome RenameOneFileOutcome(int n, std::wstring_view sourcePath, bool useSupplier, const TLogLine& Log,
                                    const TYieldToUi& Yield);

} // namespace rivanome

#endif
