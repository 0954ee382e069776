#ifndef RIVANOME_RENAMING_KNOWNNAMES_H
#define RIVANOME_RENAMING_KNOWNNAMES_H

#include "renaming/FileOps.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>

namespace rivanome
{

// Answers the existence tests of a run from what it knows of each folder, where each test would otherwise be a
// round trip (a network share): one listing per folder, kept up to date with the moves made through it. It
// only ever answers "free" itself, for a name that no listed name equals ignoring letter case; any other name is
// asked of the file system, so a file system that folds case, or folds more, is never contradicted. The
// no-replace move stays the arbiter: once it finds a target taken, that folder is asked of the file system for
// the rest of the run. A folder that cannot be listed is asked throughout. The probe and the open pass straight
// through (any thread); the rest is for one run, on its thread.
class TKnownNamesFileOps final : public TFileOpsWrapper
{
public:
    explicit TKnownNamesFileOps(TFileOps& inner);
    ~TKnownNamesFileOps() override;
    TKnownNamesFileOps(const TKnownNamesFileOps&) = delete;
    TKnownNamesFileOps& operator=(const TKnownNamesFileOps&) = delete;

    bool EntryExists(std::wstring_view path) override;
    bool MoveNoReplace(TOpenFile& file, std::wstring_view from, std::wstring_view to, std::error_code& ec) override;
    bool MoveUnconfirmed(TOpenFile& file, std::wstring_view from, std::wstring_view to, std::error_code& ec) override;
    bool ConfirmMove(TOpenFile& file, std::wstring_view from, std::wstring_view to, std::error_code& ec) override
    {
        return fInner.ConfirmMove(file, from, to, ec);
    }

private:
    class TNameCounts;
    struct TFolder;
    // The folder's names, listed on first use; null when the folder is asked of the file system.
    TFolder* Known(std::wstring_view folder);
    // The folder as listed, trusted or not; null when it was never listed.
    TFolder* Find(std::wstring_view folder);
    // The folder's names when it was listed and is trusted; null otherwise.
    TFolder* Listed(std::wstring_view folder);
    // Keeps the listed folders up to date after a move.
    bool Moved(bool moved, std::wstring_view from, std::wstring_view to, const std::error_code& ec);

    std::unordered_map<std::wstring, std::unique_ptr<TFolder>> fFolders;
    std::wstring fLastFolder; // of fLast
    TFolder* fLast = nullptr; // the folder last asked for, listed
};

} // namespace rivanome

#endif
