#include "renaming/KnownNames.h"

#include "VyxFunct/VyxFunzioniBase.h"
#include "os/Find.h"
#include "os/Text.h"

#include <utility>
#include <vector>

namespace rivanome
{
namespace
{

// Names are kept as hashes of their upper-case form: two names that share one only send a question to the file
// system, never a wrong "free", and a folder of 100,000 names stays a few megabytes. Folded and hashed a
// character at a time (FNV-1a): this runs three times per file, and a copy of the name would be an allocation.
std::uint64_t NameKey(std::wstring_view name)
{
    std::uint64_t hash = 14695981039346656037ULL;
    for (const wchar_t c : name)
        hash = (hash ^ static_cast<std::uint32_t>(os::UpperNameChar(c))) * 1099511628211ULL;
    return hash == 0 ? 1 : hash; // 0 marks a free slot
}

} // namespace

// How many entries carry each key (a case-sensitive system may hold "a.xml" beside "A.xml"), in one table of
// open addressing at most half full: a question reads one or two neighbouring slots, where a node map of
// 100,000 names costs two cache misses.
class TKnownNamesFileOps::TNameCounts
{
public:
    bool Contains(std::uint64_t key) const { return !fSlots.empty() && fSlots[Find(key)].Key == key; }
    void Add(std::uint64_t key)
    {
        if (2 * (fUsed + 1) > Capacity())
            Grow();
        TSlot& slot = fSlots[Find(key)];
        if (slot.Key == 0) {
            slot.Key = key;
            ++fUsed;
        }
        ++slot.Count;
    }
    void Remove(std::uint64_t key)
    {
        if (fSlots.empty())
            return;
        std::size_t hole = Find(key);
        if (fSlots[hole].Key == 0 || --fSlots[hole].Count != 0)
            return;
        // Backward shift: each later slot of the run moves into the hole unless its home lies after the hole.
        const std::size_t mask = Capacity() - 1;
        for (std::size_t next = (hole + 1) & mask; fSlots[next].Key != 0; next = (next + 1) & mask) {
            const std::size_t home = Home(fSlots[next].Key);
            const bool stays = hole <= next ? (hole < home && home <= next) : (hole < home || home <= next);
            if (!stays) {
                fSlots[hole] = fSlots[next];
                hole = next;
            }
        }
        fSlots[hole] = TSlot{};
        --fUsed;
    }

private:
    struct TSlot
    {
        std::uint64_t Key = 0;
        std::uint32_t Count = 0;
    };

    std::size_t Capacity() const { return fSlots.size(); }
    std::size_t Home(std::uint64_t key) const
    {
        return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ULL) >> fShift);
    }
    // The slot holding key, else the free slot where it would go.
    std::size_t Find(std::uint64_t key) const
    {
        const std::size_t mask = Capacity() - 1;
        std::size_t at = Home(key);
        while (fSlots[at].Key != 0 && fSlots[at].Key != key)
            at = (at + 1) & mask;
        return at;
    }
    void Grow()
    {
        std::vector<TSlot> old = std::exchange(fSlots, std::vector<TSlot>(fSlots.empty() ? 16 : 2 * fSlots.size()));
        fShift = fSlots.size() == 16 ? 60 : fShift - 1;
        for (const TSlot& slot : old) {
            if (slot.Key != 0)
                fSlots[Find(slot.Key)] = slot;
        }
    }

    std::vector<TSlot> fSlots;
    std::size_t fUsed = 0;
    unsigned fShift = 60;
};

struct TKnownNamesFileOps::TFolder
{
    bool Trusted = false;
    TNameCounts Names;
};

TKnownNamesFileOps::TKnownNamesFileOps(TFileOps& inner) : TFileOpsWrapper(inner)
{
}

TKnownNamesFileOps::~TKnownNamesFileOps() = default;

TKnownNamesFileOps::TFolder* TKnownNamesFileOps::Find(std::wstring_view folder)
{
    // A run's files mostly share one folder: the last one answers without a lookup.
    if (fLast == nullptr || folder != fLastFolder) {
        const auto it = fFolders.find(std::wstring(folder));
        if (it == fFolders.end())
            return nullptr;
        fLastFolder = it->first;
        fLast = it->second.get();
    }
    return fLast;
}

TKnownNamesFileOps::TFolder* TKnownNamesFileOps::Listed(std::wstring_view folder)
{
    TFolder* found = Find(folder);
    return found != nullptr && found->Trusted ? found : nullptr;
}

TKnownNamesFileOps::TFolder* TKnownNamesFileOps::Known(std::wstring_view folder)
{
    if (Find(folder) == nullptr) {
        const std::wstring key(folder);
        auto listed = std::make_unique<TFolder>();
        os::TFindHandle find;
        os::TFindEntry entry;
        // Every entry counts, hidden ones and folders too; a folder that cannot be listed stays untrusted.
        if (find.First(key + L"*", os::kAttrKnown, entry, os::kFindAnyOrder)) {
            listed->Trusted = true;
            do {
                listed->Names.Add(NameKey(entry.Name));
            } while (find.Next(entry));
        }
        fFolders.emplace(key, std::move(listed));
    }
    return Listed(folder);
}

bool TKnownNamesFileOps::EntryExists(std::wstring_view path)
{
    const TFolder* folder = Known(vyx::FolderView(path));
    if (folder != nullptr && !folder->Names.Contains(NameKey(vyx::NameView(path))))
        return false;
    return fInner.EntryExists(path);
}

bool TKnownNamesFileOps::MoveNoReplace(TOpenFile& file, std::wstring_view from, std::wstring_view to,
                                       std::error_code& ec)
{
    return Moved(fInner.MoveNoReplace(file, from, to, ec), from, to, ec);
}

// A move put back at its confirmation leaves the table a name too many and one too few: the first only costs a
// look, the second a refused move, after which the folder is asked of the file system.
bool TKnownNamesFileOps::MoveUnconfirmed(TOpenFile& file, std::wstring_view from, std::wstring_view to,
                                         std::error_code& ec)
{
    return Moved(fInner.MoveUnconfirmed(file, from, to, ec), from, to, ec);
}

bool TKnownNamesFileOps::Moved(bool moved, std::wstring_view from, std::wstring_view to, const std::error_code& ec)
{
    // Only folders listed already are kept up to date; one listed later sees the move itself.
    if (moved) {
        if (TFolder* folder = Listed(vyx::FolderView(from)))
            folder->Names.Remove(NameKey(vyx::NameView(from)));
        if (TFolder* folder = Listed(vyx::FolderView(to)))
            folder->Names.Add(NameKey(vyx::NameView(to)));
    } else if (ec == std::errc::file_exists) {
        // Someone else holds names we did not list (another process, or a system that folds names more than
        // we do): from now on this folder is asked of the file system, as without this layer.
        if (TFolder* folder = Listed(vyx::FolderView(to)))
            folder->Trusted = false;
    }
    return moved;
}

} // namespace rivanome
