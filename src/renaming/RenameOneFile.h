#ifndef RIVANOME_RENAMING_RENAMEONEFILE_H
#define RIVANOME_RENAMING_RENAMEONEFILE_H

#include <functional>
#include <string_view>

namespace rivanome
{

class TFileOps;

using TLogLine = std::function<void(std::wstring_view line)>;
using TYieldToUi = std::function<void()>;

enum class TRenameOutcome
{
    Renamed,
    AlreadyRenamed, // its name already is the one its values give
    Failed,
};

// Renames the n-th file of a run after its invoice values and logs exactly one line about it; a taken
// target gets a free "_NNN" suffix, and nothing is ever replaced. A target taken between the search and the
// move starts a new search (a few times, each traced). Every file operation goes through fileOps.
// A read error of the invoice is thrown (TStreamReadError) and ends the run.
TRenameOutcome RenameOneFile(int n, std::wstring_view sourcePath, bool useSupplier, const TLogLine& log,
                             const TYieldToUi& yield, TFileOps& fileOps);

} // namespace rivanome

#endif
