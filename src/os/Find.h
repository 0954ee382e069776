#ifndef RIVANOME_OS_FIND_H
#define RIVANOME_OS_FIND_H

#include "os/Clock.h"

#include <compare>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

// Directory enumeration with the file times the file finder needs. Implemented in FindHandle.cpp (ordering,
// every platform) and Os_posix_find.cpp / Os_win32_find.cpp.
namespace rivanome::os
{

// Attribute bits of directory entries, as the find-first services give them. On POSIX: read-only = the
// owner-write bit is clear; hidden = the name starts with "."; system = neither a regular file nor a
// directory once links are followed (FIFO, socket, device, dangling link).
inline constexpr int kAttrReadOnly = 1;
inline constexpr int kAttrHidden = 2;
inline constexpr int kAttrSystem = 4;
inline constexpr int kAttrVolumeLabel = 8;
inline constexpr int kAttrDirectory = 16;
inline constexpr int kAttrArchive = 32;
inline constexpr int kAttrNormal = 128; // a plain file: in a search mask it adds nothing, as on Windows
// Every bit an entry can carry, and the ones a search mask uses to let entries pass.
inline constexpr int kAttrKnown =
    kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrVolumeLabel | kAttrDirectory | kAttrArchive;
inline constexpr int kAttrReadOnlyHiddenSystem = kAttrReadOnly | kAttrHidden | kAttrSystem;

struct TFindEntry
{
    std::wstring Name;
    int Attr = 0;
    TLocalTime LastWrite; // local time; Year 0 when not asked for or not convertible
};

// Options of TFindHandle::First.
inline constexpr int kFindWithTimes = 1;       // examine each entry: LastWrite and the read-only bit
inline constexpr int kFindDirectoriesOnly = 2; // yield only entries with the directory bit
inline constexpr int kFindAnyOrder = 4;        // in the file system's own order (POSIX: no sorting)

// The identity of a real folder (POSIX: device and inode): every link to one folder gives the same id.
struct TFolderId
{
    std::uint64_t Volume = 0;
    std::uint64_t Node = 0;
    auto operator<=>(const TFolderId&) const = default;
};
// False when the path is not a folder that can be examined.
[[nodiscard]] bool GetFolderId(std::wstring_view folder, TFolderId& id);

// Find-first / find-next over a path whose last part is a wildcard pattern ("*" any run, "?" one
// character, letter case ignored, "*.*" every name). Entries that carry the hidden, system or directory
// bit are passed over unless attrMask has that bit; other bits of attrMask select nothing. Links are
// followed; special files are never opened. On POSIX the names come in ascending order ignoring case,
// unless kFindAnyOrder is asked.
// "." and ".." may be yielded (Windows does); callers pass over them.
class TFindHandle
{
public:
    TFindHandle();
    ~TFindHandle();
    TFindHandle(const TFindHandle&) = delete;
    TFindHandle& operator=(const TFindHandle&) = delete;

    // True with the first entry; false when nothing passes (missing or unreadable folder, no match, empty
    // pattern), with no error reported. Closes any earlier enumeration first.
    [[nodiscard]] bool First(std::wstring_view pathPattern, int attrMask, TFindEntry& entry, int options = 0);
    // True with the next entry; false at the end.
    [[nodiscard]] bool Next(TFindEntry& entry);
    // Releases the enumeration; the destructor calls it too.
    void Close();
    // Why the last First could not list its folder, or listed it only in part; clear otherwise (a missing
    // folder or no match is no error).
    const std::error_code& Error() const { return fError; }

private:
    struct TState;
    std::unique_ptr<TState> fState;
    std::error_code fError;
};

} // namespace rivanome::os

#endif
