#ifndef RIVANOME_OS_FILES_H
#define RIVANOME_OS_FILES_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

// File services: path delimiters, existence and access probes, moves that never replace, reading streams,
// whole-file reads and writes, folders and file stamps, implemented in Os_posix_files.cpp / Os_win32_files.cpp;
// the journal's held append-only files, in Os_posix_journal.cpp / Os_win32_journal.cpp.
namespace rivanome::os
{

// Characters that end a path's folder part: "/" on POSIX, "\" and ":" on Windows.
std::wstring_view PathDelimiters();
// The delimiter the program appends to a folder ("/" on POSIX, "\" on Windows).
wchar_t PathDelimiter();
// True when file names differ only in letter case name the same file on this platform's usual file systems.
bool FileNamesIgnoreCase();

// True when the path names an existing entry that is not a directory.
bool FileExists(std::wstring_view path);
// True when the path names any entry at all: a file, a folder, a link (a broken one too), a device. Links are
// not followed. False also when the entry cannot be examined.
bool EntryExists(std::wstring_view path);
// True when the two paths are one name as the file system stores it (POSIX: their UTF-8 bytes, so a lone
// surrogate and the U+FFFD it is stored as compare equal; Windows: the UTF-16 units). Letter case counts.
bool SameStoredName(std::wstring_view a, std::wstring_view b);
// True when the path names an existing directory; false when it cannot be examined.
bool DirExists(std::wstring_view path);
// True when the path names an existing file that carries the read-only attribute (POSIX: its owner-write
// bit is clear); false for anything else, a missing file included.
bool FileIsReadOnly(std::wstring_view path);
// Opens the existing file for writing with no sharing (POSIX: non-blocking open plus an exclusive
// flock) and closes it at once. False on read-only, missing, no rights or a file held by another process.
bool CanOpenForWrite(std::wstring_view path);
// The same probe for reading with read sharing allowed (POSIX: a shared flock).
bool CanOpenForRead(std::wstring_view path);

// Moves a file without ever replacing an existing target. On failure returns false and fills ec; a taken
// target gives std::errc::file_exists on every platform.
[[nodiscard]] bool MoveFileNoReplace(std::wstring_view from, std::wstring_view to, std::error_code& ec);
// The way MoveFileNoReplace takes where the file system refuses the no-replace flag (POSIX: the target name is
// reserved with an exclusive create and held open and locked, so no other run's write probe takes it; just
// before the source is renamed over it, the name must still hold that reservation; on failure only our own
// reservation is removed). Callable directly so that tests exercise it everywhere. Windows: MoveFileNoReplace.
[[nodiscard]] bool MoveFileByReservation(std::wstring_view from, std::wstring_view to, std::error_code& ec);
// The same, calling afterReserve once the reservation is made and before the rename: a test acts there as
// another process would.
[[nodiscard]] bool MoveFileByReservation(std::wstring_view from, std::wstring_view to, std::error_code& ec,
                                         const std::function<void()>& afterReserve);

// The error of a move refused because its source name no longer holds the file that was read, or its
// reservation was taken away: another program put something else there.
class TFileSwapCategory final : public std::error_category
{
public:
    const char* name() const noexcept override { return "rivanome.file-swap"; }
    std::string message(int /*value*/) const override { return "the name no longer holds the file that was read"; }
};
inline std::error_code FileSwappedError()
{
    static const TFileSwapCategory category;
    return {1, category};
}

// The most bytes a file name may take in the folder's file system (POSIX: pathconf NAME_MAX, 255 when it
// cannot be asked). 0 where the system limits names in characters by itself (Windows: 255 UTF-16 units).
std::size_t MaxNameBytes(std::wstring_view folder);

// Owns one OS handle and closes it when it goes; moves, never copies. TTraits names the handle's type
// (TValue), the value that holds nothing (Invalid), which values are open (IsValid) and how one is closed
// (Close, false when closing failed).
template <typename TTraits>
class TUniqueHandle
{
public:
    using TValue = typename TTraits::TValue;

    TUniqueHandle() = default;
    explicit TUniqueHandle(TValue value) : fValue(value) {}
    ~TUniqueHandle() { (void)Close(); }
    TUniqueHandle(const TUniqueHandle&) = delete;
    TUniqueHandle& operator=(const TUniqueHandle&) = delete;
    TUniqueHandle(TUniqueHandle&& other) noexcept : fValue(other.Release()) {}
    // Closes the handle held, if any, and takes over the other's.
    TUniqueHandle& operator=(TUniqueHandle&& other) noexcept
    {
        if (this != &other)
            Reset(other.Release());
        return *this;
    }

    TValue Get() const { return fValue; }
    bool IsValid() const { return TTraits::IsValid(fValue); }
    // Hands the handle to the caller, who closes it.
    [[nodiscard]] TValue Release() { return std::exchange(fValue, TTraits::Invalid()); }
    // Closes the handle held, if any, and holds value instead.
    void Reset(TValue value = TTraits::Invalid())
    {
        (void)Close();
        fValue = value;
    }
    // Closes now; false when closing failed (for a written file: the data may not have reached the disk).
    bool Close() { return !IsValid() || TTraits::Close(std::exchange(fValue, TTraits::Invalid())); }

private:
    TValue fValue = TTraits::Invalid();
};

// An open file or folder of the platform: a POSIX descriptor (closed in Os_posix_files.cpp) or a Win32 HANDLE
// (closed in Os_win32_handle.cpp), spelt here without any OS header. The one platform test in a header: the
// streams below hold their handle by value.
#if defined(_WIN32)
struct TFileHandleTraits
{
    using TValue = void*;
    // INVALID_HANDLE_VALUE; some calls fail with a null handle instead, which is no handle either.
    static TValue Invalid() { return reinterpret_cast<TValue>(static_cast<std::intptr_t>(-1)); }
    static bool IsValid(TValue handle) { return handle != Invalid() && handle != nullptr; }
    static bool Close(TValue handle);
};
#else
struct TFileHandleTraits
{
    using TValue = int;
    static constexpr TValue Invalid() { return -1; }
    static constexpr bool IsValid(TValue fd) { return fd >= 0; }
    // Never retried: Linux has released the descriptor even when close reports EINTR.
    static bool Close(TValue fd);
};
#endif
using TFileHandle = TUniqueHandle<TFileHandleTraits>;

// Which file an entry is: POSIX device, inode and birth time (statx, where the file system keeps one);
// Windows volume serial, file id and creation time. All zero where unknown. A birth time known on both sides
// must match: it tells a new file apart from an old one whose inode number it reuses.
struct TFileIdentity
{
    std::uint64_t Volume = 0;
    std::uint64_t FileId = 0;
    std::int64_t Birth = 0;
    bool Known() const { return Volume != 0 || FileId != 0; }
    bool operator==(const TFileIdentity& other) const
    {
        return Volume == other.Volume && FileId == other.FileId &&
               (Birth == 0 || other.Birth == 0 || Birth == other.Birth);
    }
};

// The time now in the units of TFileStamp::ModTime (POSIX nanoseconds since 1970; Windows FILETIME units).
std::int64_t FileTimeNow();
#if defined(_WIN32)
inline constexpr std::int64_t kFileTimeUnitsPerSecond = 10000000;
#else
inline constexpr std::int64_t kFileTimeUnitsPerSecond = 1000000000;
#endif

// What tells a file changed: its size and last-write time (POSIX nanoseconds since 1970; Windows FILETIME
// units). A move keeps both, and the identity. Equality compares size and time only: the identity is compared
// apart, where it is known.
struct TFileStamp
{
    std::uint64_t Size = 0;
    std::int64_t ModTime = 0;
    TFileIdentity Identity;
    bool operator==(const TFileStamp& other) const { return Size == other.Size && ModTime == other.ModTime; }
};

// A byte stream opened for reading with reading and writing shared. Never blocks: a file that is not a
// regular file (FIFO, socket, device, folder) fails to open.
class TReadStream
{
public:
    TReadStream() = default;
    TReadStream(const TReadStream&) = delete;
    TReadStream& operator=(const TReadStream&) = delete;

    // On success the stream is open and ec is clear; on failure ec says why.
    [[nodiscard]] bool Open(std::wstring_view path, std::error_code& ec);
    // The write probe of CanOpenForWrite on a handle that is kept: opens the existing regular file for writing
    // with no sharing and, where the file can be read as well, keeps that handle open for reading (readable
    // true; no other program can change the file until Close; Windows shares it for deletion only, which the
    // move by name needs). When the file is writable but not readable the probe passes and the stream stays
    // closed. False, closed, whenever CanOpenForWrite would be false, and for a link (never followed). Kind,
    // size, time and identity (birth time included) are those of the file opened, not of whatever the name held
    // a moment before.
    [[nodiscard]] bool OpenExclusive(std::wstring_view path, bool& readable);
    // Reads up to size bytes from offset, as many as the file holds: returns the count read (0 at the end), or
    // -1 with ec set. The end is the file's size when it was opened.
    [[nodiscard]] std::ptrdiff_t ReadAt(std::uint64_t offset, void* buffer, std::size_t size, std::error_code& ec);
    void Close();
    bool IsOpen() const { return fHandle.IsValid(); }
    // The file's stamp as the open saw it, where the open learnt it without asking again (after OpenExclusive
    // with readable true); false otherwise.
    bool OpenedStamp(TFileStamp& stamp) const
    {
        stamp = fStamp;
        return fHaveStamp;
    }
    // Moves the file this stream holds open from its name to another, never replacing an entry there. Just
    // before the move, from must still name this very file (identity as the open saw it), else nothing moves
    // and ec is FileSwappedError(). The stream stays open (and an exclusive one locked) until Close, so keep
    // it open from the read to the move: no other run of the program can then move the file in between.
    // Windows: moves through the handle where the file system allows it. Taken target: std::errc::file_exists.
    // The move is judged by the names afterwards: one that answered an error but left the source gone and
    // this file at the target succeeded (a share's lost reply); one that put another file at the target (it
    // replaced ours under the name after the check) is moved back, never over anything, and fails with
    // FileSwappedError().
    [[nodiscard]] bool MoveNoReplace(std::wstring_view from, std::wstring_view to, std::error_code& ec);
    // The check of MoveNoReplace alone: true when from still names this very file; else false with ec set
    // (FileSwappedError() when another entry is there).
    [[nodiscard]] bool NameHoldsFile(std::wstring_view from, std::error_code& ec);
    // The move of MoveNoReplace alone, for a caller that has just made the check with NameHoldsFile. With
    // confirm false the last look at the names (that to holds this file) is left to ConfirmMove, which must
    // follow before the move is trusted: a caller may overlap that look with other work.
    [[nodiscard]] bool MoveCheckedNoReplace(std::wstring_view from, std::wstring_view to, std::error_code& ec,
                                            bool confirm = true);
    // The last look of a move left unconfirmed: true when to holds this very file; else what is there goes
    // back to from (never over anything) and ec is FileSwappedError(). seen: NameHoldsFile(to) has just passed.
    // Windows moves through the handle or looks at once: nothing is left to confirm there.
    [[nodiscard]] bool ConfirmMove(std::wstring_view from, std::wstring_view to, std::error_code& ec,
                                   bool seen = false);

private:
    static constexpr std::uint64_t kUnknownSize = ~std::uint64_t{0};
    TFileHandle fHandle;
    TFileIdentity fIdentity;            // of the file opened, from its handle
    std::uint64_t fSize = kUnknownSize; // at open; spares the call that would only see the end
    TFileStamp fStamp;
    bool fHaveStamp = false;
};

// Reads a whole regular file while other programs may read but not write it (POSIX: a shared flock, taken
// without waiting). Never blocks: folders, FIFOs and devices fail. A file above maxBytes fails with
// file_too_large. On failure bytes is empty and ec says why.
[[nodiscard]] bool ReadWholeFile(std::wstring_view path, std::size_t maxBytes, std::string& bytes, std::error_code& ec);
// Replaces the file's contents in one piece: the bytes go to a new file beside it, which then takes the
// file's place, so a failure leaves the old contents intact. On failure returns false and fills ec.
[[nodiscard]] bool WriteWholeFile(std::wstring_view path, std::string_view bytes, std::error_code& ec);

// Creates the folder and its missing parents. True when the folder exists afterwards.
[[nodiscard]] bool CreateFolders(std::wstring_view folder, std::error_code& ec);
// Removes a file (never a folder).
[[nodiscard]] bool RemoveFile(std::wstring_view path, std::error_code& ec);

// The stamp of the regular file the path names (a link is not followed), its identity with the birth time
// included. False when the path names no regular file that can be examined.
[[nodiscard]] bool GetFileStamp(std::wstring_view path, TFileStamp& stamp);

// A journal file: written only at its end and held by its writer while it is open (POSIX: an exclusive
// flock; Windows: no sharing but reading), so that two writers never meet and a reader can tell a file still
// being written. Plain writes: each record is in the file (kept when the process dies) when Append returns;
// Sync makes the records durable. A full disk or a file-size limit fails Append, never the process.
class TAppendFile
{
public:
    TAppendFile() = default;
    ~TAppendFile() { Close(); }
    TAppendFile(const TAppendFile&) = delete;
    TAppendFile& operator=(const TAppendFile&) = delete;
    // Creates a new file that appears under its name already holding firstRecord, durably (file and folder),
    // and held: nobody ever sees it empty. Fails with std::errc::file_exists when the name is taken.
    [[nodiscard]] bool Create(std::wstring_view path, std::string_view firstRecord, std::error_code& ec);
    // Opens a file to add to its end, and holds it; with create a missing file is made (empty). A file
    // another writer holds fails with std::errc::device_or_resource_busy, at once.
    [[nodiscard]] bool OpenHeld(std::wstring_view path, std::error_code& ec, bool create = false);
    [[nodiscard]] bool Append(std::string_view bytes, std::error_code& ec);
    [[nodiscard]] bool Sync(std::error_code& ec);
    void Close() { fFile.Reset(); }
    bool IsOpen() const { return fFile.IsValid(); }

private:
    TFileHandle fFile;
};

// The line break of text files this program creates ("\n" on POSIX, "\r\n" on Windows).
std::wstring_view NativeLineBreak();

} // namespace rivanome::os

#endif
