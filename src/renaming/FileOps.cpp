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

private:
    os::TReadStream fStream;
};

} // namespace

bool TOsFileOps::ProbeForWrite(std::wstring_view path, std::unique_ptr<TOpenFile>& readable)
{
    auto file = std::make_unique<TOsOpenFile>();
    bool canRead = false;
    if (!file->Stream().OpenExclusive(path, canRead))
        return false;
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

bool TOsFileOps::MoveNoReplace(TOpenFile& file, std::wstring_view from, std::wstring_view to, std::error_code& ec)
{
    auto* own = dynamic_cast<TOsOpenFile*>(&file);
    if (own == nullptr) {
        // Only a file this class opened carries the handle and identity the move checks.
        ec = std::make_error_code(std::errc::invalid_argument);
        return false;
    }
    return own->Stream().MoveNoReplace(from, to, ec);
}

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
