#include "VyxFunct/FileList.h"

#include "VyxFunct/VyxFunzioniBase.h"
#include "os/Text.h"

#include <algorithm>

namespace rivanome::vyx
{

namespace
{

constexpr std::size_t kChunkBytes = std::size_t{64} * 1024;

} // namespace

void TFileList::Add(std::wstring_view folder, std::wstring_view name)
{
    // A listing adds a folder's files together: only a change of folder costs a copy of its path.
    if (fFolders.empty() || fFolders.back() != folder)
        fFolders.emplace_back(folder);
    // Packed straight into the last chunk, when it has room for the longest packing of the name.
    const std::size_t most = 6 * name.size();
    if (fChunks.empty() || fChunks.back().size() + most > fChunks.back().capacity()) {
        fChunks.emplace_back();
        fChunks.back().reserve(std::max(kChunkBytes, most));
    }
    std::string& chunk = fChunks.back();
    const std::size_t at = chunk.size();
    os::AppendPackedText(chunk, name);
    fEntries.push_back({static_cast<std::uint32_t>(fChunks.size() - 1), static_cast<std::uint32_t>(at),
                        static_cast<std::uint32_t>(chunk.size() - at),
                        static_cast<std::uint32_t>(fFolders.size() - 1)});
}

void TFileList::Add(std::wstring_view path)
{
    Add(FolderView(path), NameView(path));
}

std::string_view TFileList::PackedName(std::size_t i) const
{
    const TEntry& entry = fEntries[i];
    return std::string_view(fChunks[entry.Chunk]).substr(entry.At, entry.Bytes);
}

std::wstring TFileList::Path(std::size_t i) const
{
    return Folder(i) + Name(i);
}

const std::wstring& TFileList::Folder(std::size_t i) const
{
    return fFolders[fEntries[i].Folder];
}

std::wstring TFileList::Name(std::size_t i) const
{
    return os::UnpackText(PackedName(i));
}

} // namespace rivanome::vyx
