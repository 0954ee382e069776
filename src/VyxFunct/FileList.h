#ifndef RIVANOME_VYXFUNCT_FILELIST_H
#define RIVANOME_VYXFUNCT_FILELIST_H

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace rivanome::vyx
{

// A long list of paths held compactly: each folder once for the files added from it in a row, each file as its
// name within it, packed (os::AppendPackedText: a UTF-8 name as its bytes). A run over 100,000 files holds its
// list in a few megabytes; paths are made whole again only when asked for.
class TFileList
{
public:
    std::size_t size() const { return fEntries.size(); }
    bool empty() const { return fEntries.empty(); }
    // Adds folder (with its trailing delimiter, or empty) + name.
    void Add(std::wstring_view folder, std::wstring_view name);
    // Adds a whole path, split after its last delimiter.
    void Add(std::wstring_view path);
    // The i-th path, folder and name; i < size().
    std::wstring Path(std::size_t i) const;
    const std::wstring& Folder(std::size_t i) const;
    std::wstring Name(std::size_t i) const;
    // The i-th name as packed.
    std::string_view PackedName(std::size_t i) const;

private:
    struct TEntry
    {
        std::uint32_t Chunk = 0;
        std::uint32_t At = 0;
        std::uint32_t Bytes = 0;
        std::uint32_t Folder = 0;
    };

    // Names and entries grow in pieces, never copied to a buffer twice their size: a long list costs what it holds.
    std::vector<std::wstring> fFolders;
    std::vector<std::string> fChunks;
    std::deque<TEntry> fEntries;
};

} // namespace rivanome::vyx

#endif
