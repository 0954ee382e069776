// The platform-neutral half of the directory enumeration: ordering and handing out the entries.
#include "os/Os.h"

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

bool TFindHandle::Begin(std::vector<TSortable>& found, TFindEntry& entry)
{
    // Every volume then gives the same order, whatever order its file system lists a folder in.
    std::sort(found.begin(), found.end(), [](const TSortable& a, const TSortable& b) {
        const int c = a.Key.compare(b.Key);
        return c != 0 ? c < 0 : a.Entry.Name < b.Entry.Name;
    });
    if (found.empty())
        return false;
    fState = std::make_unique<TState>();
    fState->Entries.reserve(found.size());
    for (TSortable& item : found)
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
