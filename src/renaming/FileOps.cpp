/*
 * Probes, opens and moves files through the os layer's streams. An opened file keeps its stream
 * and the path of its last passed name check, and a move takes that same object, so the name is
 * checked against the file held open. Both kinds of move share one path and differ only in the
 * confirm flag; ConfirmMove is the separate step, on the same object.
 */
#include "renaming/FileOps.h"

#include "os/Files.h"

namespace rivanome
{
namespace
{

class TOsOpenFile final : public TOpenFile
{
public:
    os::TReadStream& Stream() { return fStream; }

    std::ptrdiff_t ReadAt(std::uint64_t offset, char* buffer, std::size_t size, std::error_code& ec) override
    {
        return fStream.ReadAt(offset, buffer, size, ec);
    }
    bool OpenedStamp(os::TFileStamp& stamp) const override { return fStream.OpenedStamp(stamp); }
    void CheckNameAhead(std::wstring_view path) override
    {
        std::error_code ec;
        // A failed check drops its error and stores an empty path, so a later move checks again
        // and reports its own error.
        fCheckedPath = fStream.NameHoldsFile(path, ec) ? std::wstring(path) : std::wstring();
    }
    // True once after a passed CheckNameAhead of the same path.
    bool TakePassedCheck(std::wstring_view path)
    {
        const bool passed = !fCheckedPath.empty() && fCheckedPath == path;
        // Cleared on a mismatch too, so a check made for one path can't be used after another path
        // was asked about.
        fCheckedPath.clear();
        return passed;
    }

private:
    os::TReadStream fStream;
    std::wstring fCheckedPath; // of the last passed check not yet used by a move
};

} // namespace

bool TOsFileOps::ProbeForWrite(std::wstring_view path, std::unique_ptr<TOpenFile>& readable)
{
    auto file = std::make_unique<TOsOpenFile>();
    bool canRead = false;
    if (!file->Stream().OpenExclusive(path, canRead))
        return false;
    // A file that opens but can't be read still returns true, with readable left as the caller
    // passed it.
    if (canRead)
        readable = std::move(file);
    return true;
}

std::unique_ptr<TOpenFile> TOsFileOps::OpenForRead(std::wstring_view path, std::error_code& ec)
{
    auto file = std::make_unique<TOsOpenFile>();
    if (!file->Stream().Open(path, ec))
        return nullptr;
    return file;
}

bool TOsFileOps::EntryExists(std::wstring_view path)
{
    return os::EntryExists(path);
}

bool TOsFileOps::GetFileStamp(std::wstring_view path, os::TFileStamp& stamp)
{
    return os::GetFileStamp(path, stamp);
}

namespace
{

// Only a file TOsFileOps opened carries the handle and identity a move checks.
TOsOpenFile* OwnFile(TOpenFile& file, std::error_code& ec)
{
    auto* own = dynamic_cast<TOsOpenFile*>(&file);
    if (own == nullptr)
        ec = std::make_error_code(std::errc::invalid_argument);
    return own;
}

bool Move(TOpenFile& file, std::wstring_view from, std::wstring_view to, std::error_code& ec, bool confirm)
{
    TOsOpenFile* own = OwnFile(file, ec);
    if (own == nullptr)
        return false;
    // A check passed ahead is used up here and spares the second lookup; otherwise the name is
    // checked now, and ec tells why it failed.
    if (!own->TakePassedCheck(from) && !own->Stream().NameHoldsFile(from, ec))
        return false;
    return own->Stream().MoveCheckedNoReplace(from, to, ec, confirm);
}

} // namespace

bool TOsFileOps::MoveNoReplace(TOpenFile& file, std::wstring_view from, std::wstring_view to, std::error_code& ec)
{
    return Move(file, from, to, ec, true);
}

bool TOsFileOps::MoveUnconfirmed(TOpenFile& file, std::wstring_view from, std::wstring_view to, std::error_code& ec)
{
    return Move(file, from, to, ec, false);
}

bool TOsFileOps::ConfirmMove(TOpenFile& file, std::wstring_view from, std::wstring_view to, std::error_code& ec)
{
    TOsOpenFile* own = OwnFile(file, ec);
    // The check taken is of the new name, which the file bears once moved.
    return own != nullptr && own->Stream().ConfirmMove(from, to, ec, own->TakePassedCheck(to));
}

// Only the last folder's limit is kept: folders A, A, B, A in turn cost three queries.
std::size_t TOsFileOps::MaxNameBytes(std::wstring_view folder)
{
    // A run's files mostly share a folder: ask the file system once per folder in a row.
    if (!fHaveLimit || folder != fLimitFolder) {
        fLimitFolder = folder;
        fLimit = os::MaxNameBytes(folder);
        fHaveLimit = true;
    }
    return fLimit;
}

} // namespace rivanome
