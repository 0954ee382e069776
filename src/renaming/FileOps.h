#ifndef RIVANOME_RENAMING_FILEOPS_H
#define RIVANOME_RENAMING_FILEOPS_H

#include "os/Files.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

namespace rivanome
{

// A file opened for reading by TFileOps; closed when destroyed.
class TOpenFile
{
public:
    virtual ~TOpenFile() = default;
    // Reads up to size bytes from offset: the count read, which may fall short of what the file still holds
    // (callers read on), 0 only at the end; -1 with ec set when the read fails.
    [[nodiscard]] virtual std::ptrdiff_t ReadAt(std::uint64_t offset, char* buffer, std::size_t size,
                                                std::error_code& ec) = 0;
    // The size and last-write time the open saw, where it learnt them on the way; false where it did not.
    virtual bool OpenedStamp(os::TFileStamp& /*stamp*/) const { return false; }
};

// The file operations of the per-file rename, so that tests can wrap them to inject faults and a preview can
// record moves instead of making them. Every existence check of a rename goes through FileExists.
class TFileOps
{
public:
    virtual ~TFileOps() = default;

    // The write probe: true when the existing file opens for writing with no sharing. Where that same handle
    // reads too, readable receives it, open and still unshared; else readable stays empty and the caller opens
    // the file with OpenForRead.
    [[nodiscard]] virtual bool ProbeForWrite(std::wstring_view path, std::unique_ptr<TOpenFile>& readable) = 0;
    // Opens the file for reading with reading and writing shared. Empty with ec set on failure.
    [[nodiscard]] virtual std::unique_ptr<TOpenFile> OpenForRead(std::wstring_view path, std::error_code& ec) = 0;
    // True when the path names an existing entry that is not a folder; false also when it cannot be examined.
    virtual bool FileExists(std::wstring_view path) = 0;
    // The stamp of the regular file the path names, its identity included; false when there is none.
    [[nodiscard]] virtual bool GetFileStamp(std::wstring_view path, os::TFileStamp& stamp) = 0;
    // Moves the file without ever replacing another. On failure false with ec set; std::errc::file_exists when
    // the target is taken.
    [[nodiscard]] virtual bool MoveNoReplace(std::wstring_view from, std::wstring_view to, std::error_code& ec) = 0;
    // The most bytes a file name may take in the folder; 0 where the system limits names in characters itself.
    virtual std::size_t MaxNameBytes(std::wstring_view folder) = 0;
};

// The production operations, over the OS layer. Keeps the last folder's name limit, so one serves one run.
class TOsFileOps final : public TFileOps
{
public:
    bool ProbeForWrite(std::wstring_view path, std::unique_ptr<TOpenFile>& readable) override;
    std::unique_ptr<TOpenFile> OpenForRead(std::wstring_view path, std::error_code& ec) override;
    bool FileExists(std::wstring_view path) override;
    bool GetFileStamp(std::wstring_view path, os::TFileStamp& stamp) override;
    bool MoveNoReplace(std::wstring_view from, std::wstring_view to, std::error_code& ec) override;
    std::size_t MaxNameBytes(std::wstring_view folder) override;

private:
    std::wstring fLimitFolder;
    std::size_t fLimit = 0;
    bool fHaveLimit = false;
};

} // namespace rivanome

#endif
