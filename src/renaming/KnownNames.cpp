#include "renaming/KnownNames.h"

#include "VyxFunct/VyxFunzioniBase.h"
#include "os/Find.h"
#include "os/Text.h"

#include <functional>

namespace rivanome
{
namespace
{

// Names are kept as hashes of their upper-case form: two names that share one only send a question to the file
// system, never a wrong "free", and a folder of 100,000 names stays a few megabytes.
std::size_t NameKey(std::wstring_view name)
{
    // Invoice names are mostly ASCII: folded here, without the locale's per-character call.
    std::wstring upper(name);
    for (wchar_t& c : upper) {
        if (c >= 0x80)
            return std::hash<std::wstring>{}(os::UpperCase(name));
        if (c >= L'a' && c <= L'z')
            c = static_cast<wchar_t>(c - L'a' + L'A');
    }
    return std::hash<std::wstring>{}(upper);
}

} // namespace

struct TKnownNamesFileOps::TFolder
{
    bool Trusted = false;
    // How many entries carry each key (a case-sensitive system may hold "a.xml" beside "A.xml").
    std::unordered_map<std::size_t, std::uint32_t> Names;
};

TKnownNamesFileOps::TKnownNamesFileOps(TFileOps& inner) : fInner(inner)
{
}

TKnownNamesFileOps::~TKnownNamesFileOps() = default;

TKnownNamesFileOps::TFolder* TKnownNamesFileOps::Known(std::wstring_view folder)
{
    const std::wstring key(folder);
    auto it = fFolders.find(key);
    if (it == fFolders.end()) {
        auto listed = std::make_unique<TFolder>();
        os::TFindHandle find;
        os::TFindEntry entry;
        // Every entry counts, hidden ones and folders too; a folder that cannot be listed stays untrusted.
        if (find.First(key + L"*", os::kAttrKnown, entry)) {
            listed->Trusted = true;
            do {
                ++listed->Names[NameKey(entry.Name)];
            } while (find.Next(entry));
        }
        it = fFolders.emplace(key, std::move(listed)).first;
    }
    return it->second->Trusted ? it->second.get() : nullptr;
}

bool TKnownNamesFileOps::ProbeForWrite(std::wstring_view path, std::unique_ptr<TOpenFile>& readable)
{
    return fInner.ProbeForWrite(path, readable);
}

std::unique_ptr<TOpenFile> TKnownNamesFileOps::OpenForRead(std::wstring_view path, std::error_code& ec)
{
    return fInner.OpenForRead(path, ec);
}

bool TKnownNamesFileOps::EntryExists(std::wstring_view path)
{
    const TFolder* folder = Known(vyx::FolderPart(path));
    if (folder != nullptr && !folder->Names.contains(NameKey(vyx::NamePart(path))))
        return false;
    return fInner.EntryExists(path);
}

bool TKnownNamesFileOps::MoveNoReplace(TOpenFile& file, std::wstring_view from, std::wstring_view to,
                                       std::error_code& ec)
{
    const bool moved = fInner.MoveNoReplace(file, from, to, ec);
    // Only folders listed already are kept up to date; one listed later sees the move itself.
    const auto listed = [this](std::wstring_view path) -> TFolder* {
        const auto it = fFolders.find(vyx::FolderPart(path));
        return it != fFolders.end() && it->second->Trusted ? it->second.get() : nullptr;
    };
    if (moved) {
        if (TFolder* folder = listed(from)) {
            const auto it = folder->Names.find(NameKey(vyx::NamePart(from)));
            if (it != folder->Names.end() && --it->second == 0)
                folder->Names.erase(it);
        }
        if (TFolder* folder = listed(to))
            ++folder->Names[NameKey(vyx::NamePart(to))];
    } else if (ec == std::errc::file_exists) {
        // Someone else holds names we did not list (another process, or a system that folds names more than
        // we do): from now on this folder is asked of the file system, as without this layer.
        if (TFolder* folder = listed(to))
            folder->Trusted = false;
    }
    return moved;
}

std::size_t TKnownNamesFileOps::MaxNameBytes(std::wstring_view folder)
{
    return fInner.MaxNameBytes(folder);
}

bool TKnownNamesFileOps::GetFileStamp(std::wstring_view path, os::TFileStamp& stamp)
{
    return fInner.GetFileStamp(path, stamp);
}

} // namespace rivanome
