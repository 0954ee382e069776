// The platform-neutral half of the directory enumeration: splitting the pattern, ordering and handing out the
// entries.
#include "os/Files.h"
#include "os/Find.h"
#include "os/Text.h"
#include "os/internal/FindScan.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace rivanome::os
{

void detail::TFoundEntries::Add(std::wstring_view name, std::wstring_view upperName, int attr,
                                const TLocalTime& lastWrite)
{
    TEntry entry;
    entry.At = fBytes.size();
    entry.Attr = static_cast<std::uint16_t>(attr);
    AppendPackedText(fBytes, name);
    entry.NameBytes = static_cast<std::uint16_t>(fBytes.size() - entry.At);
    if (fSorted) {
        AppendPackedText(fBytes, upperName);
        entry.KeyBytes = static_cast<std::uint16_t>(fBytes.size() - entry.At - entry.NameBytes);
    }
    if (fWithTimes)
        fBytes.append(reinterpret_cast<const char*>(&lastWrite), sizeof lastWrite);
    fEntries.push_back(entry);
}

std::string_view detail::TFoundEntries::Name(const TEntry& entry) const
{
    return std::string_view(fBytes).substr(entry.At, entry.NameBytes);
}

std::string_view detail::TFoundEntries::Key(const TEntry& entry) const
{
    return std::string_view(fBytes).substr(entry.At + entry.NameBytes, entry.KeyBytes);
}

void detail::TFoundEntries::Sort()
{
    // Packed texts compare as their characters do: the same order as the wide keys and names gave.
    std::sort(fEntries.begin(), fEntries.end(), [this](const TEntry& a, const TEntry& b) {
        const int c = Key(a).compare(Key(b));
        return c != 0 ? c < 0 : Name(a) < Name(b);
    });
}

void detail::TFoundEntries::Get(std::size_t i, TFindEntry& entry) const
{
    const TEntry& item = fEntries[i];
    entry.Name = UnpackText(Name(item));
    entry.Attr = item.Attr;
    entry.LastWrite = {};
    if (fWithTimes)
        std::memcpy(&entry.LastWrite, fBytes.data() + item.At + item.NameBytes + item.KeyBytes, sizeof entry.LastWrite);
}

struct TFindHandle::TState
{
    explicit TState(int options) : Entries((options & kFindWithTimes) != 0, (options & kFindAnyOrder) == 0) {}
    detail::TFoundEntries Entries;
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
    fState = std::make_unique<TState>(options);
    detail::ScanFolder(pathPattern, folder, pattern, attrMask, options, fState->Entries, fError);
    if (fState->Entries.Count() == 0) {
        Close();
        return false;
    }
    // Ascending ignoring case, as NTFS lists a folder, and names equal but for case in a fixed order too: every
    // volume then gives the same order, whatever order its file system lists a folder in.
    if ((options & kFindAnyOrder) == 0)
        fState->Entries.Sort();
    return Next(entry);
}

bool TFindHandle::Next(TFindEntry& entry)
{
    if (!fState || fState->Next >= fState->Entries.Count()) {
        Close();
        return false;
    }
    fState->Entries.Get(fState->Next++, entry);
    return true;
}

} // namespace rivanome::os
