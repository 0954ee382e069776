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

// A file opened for reading by TFileOps; closed (and its lock let go) when destroyed. A file opened by the
// write probe stays locked against every other run of the program while it is held: hold it from the read
// to the move.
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
    // Checks now that path names this file, so that the move or confirmation that needs this look next need
    // not wait for it again: it takes a passed look once instead of its own (a failed one is made again). Called
    // off the run's thread while another file moves; files that cannot tell ignore it.
    virtual void CheckNameAhead(std::wstring_view /*path*/) {}
};

// The file operations of the per-file rename, so that tests can wrap them to inject faults and a preview can
// record moves instead of making them. Every existence check of a rename goes through EntryExists. The
// probe and the open touch no state of the object, so they may run on another thread than the rest.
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
    // True when the path names any entry: a file, a folder, a link, a broken link (links are not followed);
    // false also when it cannot be examined.
    virtual bool EntryExists(std::wstring_view path) = 0;
    // The stamp of the regular file the path names, its identity included; false when there is none.
    [[nodiscard]] virtual bool GetFileStamp(std::wstring_view path, os::TFileStamp& stamp) = 0;
    // Moves file, held open since it was read under the name from, to the name to, without ever replacing
    // another entry; the file stays open. Nothing moves when from no longer names that same file
    // (ec: os::FileSwappedError()). On failure false with ec set; std::errc::file_exists when to is taken.
    [[nodiscard]] virtual bool MoveNoReplace(TOpenFile& file, std::wstring_view from, std::wstring_view to,
                                             std::error_code& ec) = 0;
    // MoveNoReplace in two steps, for a run that overlaps the second with its next move: the move may leave
    // its last look (that to holds file) to ConfirmMove, which must follow before the move is trusted or the
    // file let go. By default the move is whole and there is nothing left to confirm.
    [[nodiscard]] virtual bool MoveUnconfirmed(TOpenFile& file, std::wstring_view from, std::wstring_view to,
                                               std::error_code& ec)
    {
        return MoveNoReplace(file, from, to, ec);
    }
    [[nodiscard]] virtual bool ConfirmMove(TOpenFile& /*file*/, std::wstring_view /*from*/, std::wstring_view /*to*/,
                                           std::error_code& ec)
    {
        ec.clear();
        return true;
    }
    // The most bytes a file name may take in the folder; 0 where the system limits names in characters itself.
    virtual std::size_t MaxNameBytes(std::wstring_view folder) = 0;
};

// Passes every call on to another TFileOps: the base of the wrappers that change one or two of them. The two
// steps of a move stay the base's (a whole MoveNoReplace) unless a wrapper passes them on itself.
class TFileOpsWrapper : public TFileOps
{
public:
    explicit TFileOpsWrapper(TFileOps& inner) : fInner(inner) {}

    bool ProbeForWrite(std::wstring_view path, std::unique_ptr<TOpenFile>& readable) override
    {
        return fInner.ProbeForWrite(path, readable);
    }
    std::unique_ptr<TOpenFile> OpenForRead(std::wstring_view path, std::error_code& ec) override
    {
        return fInner.OpenForRead(path, ec);
    }
    bool EntryExists(std::wstring_view path) override { return fInner.EntryExists(path); }
    bool GetFileStamp(std::wstring_view path, os::TFileStamp& stamp) override
    {
        return fInner.GetFileStamp(path, stamp);
    }
    bool MoveNoReplace(TOpenFile& file, std::wstring_view from, std::wstring_view to, std::error_code& ec) override
    {
        return fInner.MoveNoReplace(file, from, to, ec);
    }
    std::size_t MaxNameBytes(std::wstring_view folder) override { return fInner.MaxNameBytes(folder); }

protected:
    TFileOps& fInner;
};

// The production operations, over the OS layer. Keeps the last folder's name limit, so one serves one run.
class TOsFileOps final : public TFileOps
{
public:
    bool ProbeForWrite(std::wstring_view path, std::unique_ptr<TOpenFile>& readable) override;
    std::unique_ptr<TOpenFile> OpenForRead(std::wstring_view path, std::error_code& ec) override;
    bool EntryExists(std::wstring_view path) override;
    bool GetFileStamp(std::wstring_view path, os::TFileStamp& stamp) override;
    bool MoveNoReplace(TOpenFile& file, std::wstring_view from, std::wstring_view to, std::error_code& ec) override;
    bool MoveUnconfirmed(TOpenFile& file, std::wstring_view from, std::wstring_view to, std::error_code& ec) override;
    bool ConfirmMove(TOpenFile& file, std::wstring_view from, std::wstring_view to, std::error_code& ec) override;
    std::size_t MaxNameBytes(std::wstring_view folder) override;

private:
    std::wstring fLimitFolder;
    std::size_t fLimit = 0;
    bool fHaveLimit = false;
};

} // namespace rivanome

#endif
