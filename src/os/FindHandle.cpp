// The platform-neutral half of the directory enumeration: splitting the pattern, ordering and handing out the
// entries.
#include "os/Files.h"
#include "os/Find.h"
#include "os/internal/FindScan.h"

#include <algorithm>
#include <utility>

namespace rivanome::os
{

struct TFindHandle::TState
{
    std::vector<TFindEntry> Entries;
    std::size_t Next = 0;
};

TFindHandle::TFindHandle() = default;

TFindHandle::~TFindHandle()
{
    Close();
}

void TFindHandle::Close()
{
    fState.reset();
}

bool TFindHandle::First(std::wstring_view pathPattern, int attrMask, TFindEntry& entry, int options)
{
    Close();
    fError.clear();
    const std::size_t cut = pathPattern.find_last_of(PathDelimiters());
    const std::wstring_view folder =
        cut == std::wstring_view::npos ? std::wstring_view() : pathPattern.substr(0, cut + 1);
    const std::wstring_view pattern = cut == std::wstring_view::npos ? pathPattern : pathPattern.substr(cut + 1);
    if (pattern.empty())
        return false;
    std::vector<detail::TFoundEntry> found =
        detail::ScanFolder(pathPattern, folder, pattern, attrMask, options, fError);
    if (found.empty())
        return false;
    // Ascending ignoring case, as NTFS lists a folder, and names equal but for case in a fixed order too: every
    // volume then gives the same order, whatever order its file system lists a folder in.
    if ((options & kFindAnyOrder) == 0) {
        std::sort(found.begin(), found.end(), [](const detail::TFoundEntry& a, const detail::TFoundEntry& b) {
            const int c = a.Key.compare(b.Key);
            return c != 0 ? c < 0 : a.Entry.Name < b.Entry.Name;
        });
    }
    fState = std::make_unique<TState>();
    fState->Entries.reserve(found.size());
    for (detail::TFoundEntry& item : found)
        fState->Entries.push_back(std::move(item.Entry));
    return Next(entry);
}

bool TFindHandle::Next(TFindEntry& entry)
{
    if (!fState || fState->Next >= fState->Entries.size()) {
        Close();
        return false;
    }
    entry = std::move(fState->Entries[fState->Next++]);
    return true;
}

} // namespace rivanome::os
