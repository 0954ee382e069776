#ifndef RIVANOME_OS_OS_H
#define RIVANOME_OS_OS_H

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

// The platform seam: every call into the operating system goes through here. One implementation per
// platform (Os_posix.cpp, Os_win32.cpp); the libraries above never include an OS header.
namespace rivanome::os
{

// Characters that end a path's folder part: "/" on POSIX, "\" and ":" on Windows.
std::wstring_view PathDelimiters();
// The delimiter the program appends to a folder ("/" on POSIX, "\" on Windows).
wchar_t PathDelimiter();
// True when file names differ only in letter case name the same file on this platform's usual file systems.
bool FileNamesIgnoreCase();

// Sets the process locale from the environment (LC_CTYPE falls back to a UTF-8 locale when the
// environment asks for plain C/POSIX). Call once at program start, before any other text work.
void InitLocale();

// Text <-> bytes. UTF-8 bytes that do not decode are mapped to lone surrogates U+DC80..U+DCFF and
// back, so a name that is not valid UTF-8 round-trips unchanged.
std::wstring Utf8ToWide(std::string_view bytes);
std::string WideToUtf8(std::wstring_view text);
// True when the bytes are well-formed UTF-8 (what Utf8ToWide decodes without escaping a byte).
bool IsValidUtf8(std::string_view bytes);
// Appends one Unicode code point: a surrogate pair where wchar_t has 16 bits.
void AppendCodePoint(std::wstring& out, char32_t cp);

// Upper-cases one character / a whole text with the user's locale; the length never changes.
wchar_t UpperChar(wchar_t c);
std::wstring UpperCase(std::wstring_view text);
// Compares ignoring letter case by the user's locale collation: <0, 0, >0.
int CompareTextIgnoreCase(std::wstring_view a, std::wstring_view b);

// True when the path names an existing entry that is not a directory.
bool FileExists(std::wstring_view path);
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
// reserved with an exclusive create, then the source is renamed over that reservation; on failure only our own
// reservation is removed). Callable directly so that tests exercise it everywhere. Windows: MoveFileNoReplace.
[[nodiscard]] bool MoveFileByReservation(std::wstring_view from, std::wstring_view to, std::error_code& ec);

// The most bytes a file name may take in the folder's file system (POSIX: pathconf NAME_MAX, 255 when it
// cannot be asked). 0 where the system limits names in characters by itself (Windows: 255 UTF-16 units).
std::size_t MaxNameBytes(std::wstring_view folder);

// A byte stream opened for reading with reading and writing shared. Never blocks: a file that is not a
// regular file (FIFO, socket, device, folder) fails to open.
class TReadStream
{
public:
    TReadStream() = default;
    ~TReadStream();
    TReadStream(const TReadStream&) = delete;
    TReadStream& operator=(const TReadStream&) = delete;

    // On success the stream is open and ec is clear; on failure ec says why.
    [[nodiscard]] bool Open(std::wstring_view path, std::error_code& ec);
    // The write probe of CanOpenForWrite on a handle that is kept: opens the existing regular file for writing
    // with no sharing and, where the file can be read as well, keeps that handle open for reading (readable
    // true; no other program can change the file until Close). When the file is writable but not readable the
    // probe passes and the stream stays closed. False, closed, whenever CanOpenForWrite would be false.
    [[nodiscard]] bool OpenExclusive(std::wstring_view path, bool& readable);
    // Reads up to size bytes from offset, as many as the file holds: returns the count read (0 at the end), or
    // -1 with ec set. The end is the file's size when it was opened.
    [[nodiscard]] std::ptrdiff_t ReadAt(std::uint64_t offset, void* buffer, std::size_t size, std::error_code& ec);
    void Close();
    bool IsOpen() const { return fHandle != kNoHandle; }

private:
    static constexpr std::intptr_t kNoHandle = -1;
    static constexpr std::uint64_t kUnknownSize = ~std::uint64_t{0};
    std::intptr_t fHandle = kNoHandle;
    std::uint64_t fSize = kUnknownSize; // at open; spares the call that would only see the end
};

// Full path of the running executable; empty text when it cannot be obtained.
std::wstring GetExePath();
// The process's current directory, without a trailing delimiter (but "/" for the root).
std::wstring GetCurrentDir();

// Sends one line to the debug-output channel (POSIX: standard error).
void WriteDebugLine(std::wstring_view line);

// Text of a system error in the user's language.
std::wstring ErrorText(const std::error_code& ec);

// The message catalogue (text domain "rivanome"): the translation of msgId, or msgId itself when there
// is no catalogue or no entry.
std::wstring TranslateMessage(std::wstring_view msgId);

// ---- Console front end (command line, standard output, stop signals) ----
// (POSIX implementation in Os_posix_console.cpp)

// The program's arguments after the program name, as wide texts (POSIX: argv decoded losslessly; Windows:
// the real wide command line, since argv there is in the ANSI code page).
std::vector<std::wstring> CommandLineArgs(int argc, char** argv);
// Writes one line and a line break to standard output as UTF-8 and flushes it, so a long run shows progress.
void WriteOutputLine(std::wstring_view line);
// Writes text to standard error as UTF-8.
void WriteErrorText(std::wstring_view text);
// From now on an interrupt or termination request (POSIX: SIGINT, SIGTERM; Windows: Ctrl+C, close) only
// sets a flag that StopSignalReceived reports; the program decides where to stop.
void InstallStopHandler();
bool StopSignalReceived();

// ---- Directory enumeration, local clock, file times, locale date names (file finder) ----
// (POSIX implementation in Os_posix_find.cpp)

// A local wall-clock time in parts; Year 0 means "unknown".
struct TLocalTime
{
    int Year = 0;
    int Month = 0;
    int Day = 0;
    int Hour = 0;
    int Minute = 0;
    int Second = 0;
    int Millisecond = 0;
};

// The local wall-clock time now, to the millisecond.
TLocalTime LocalTimeNow();

// Day and month names (index 0 = January / Sunday) and the default short date and long time layouts of
// the user's locale, the layouts in FormatDateTime's pattern letters (yyyy mm dd hh nn ss ...). Fields the
// locale does not give stay empty.
struct TLocaleDateNames
{
    std::array<std::wstring, 12> ShortMonths;
    std::array<std::wstring, 12> LongMonths;
    std::array<std::wstring, 7> ShortDays;
    std::array<std::wstring, 7> LongDays;
    std::wstring ShortDateFormat;
    std::wstring LongTimeFormat;
};
TLocaleDateNames LocaleDateNames();

// Attribute bits of directory entries, as the find-first services give them. On POSIX: read-only = the
// owner-write bit is clear; hidden = the name starts with "."; system = neither a regular file nor a
// directory once links are followed (FIFO, socket, device, dangling link).
inline constexpr int kAttrReadOnly = 1;
inline constexpr int kAttrHidden = 2;
inline constexpr int kAttrSystem = 4;
inline constexpr int kAttrVolumeLabel = 8;
inline constexpr int kAttrDirectory = 16;
inline constexpr int kAttrArchive = 32;

struct TFindEntry
{
    std::wstring Name;
    int Attr = 0;
    TLocalTime LastWrite; // local time; Year 0 when not asked for or not convertible
};

// Options of TFindHandle::First.
inline constexpr int kFindWithTimes = 1;       // examine each entry: LastWrite and the read-only bit
inline constexpr int kFindDirectoriesOnly = 2; // yield only entries with the directory bit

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
// followed; special files are never opened. On POSIX the names come in ascending order ignoring case.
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

private:
    struct TState;
    struct TSortable
    {
        std::wstring Key; // the name upper-cased
        TFindEntry Entry;
    };
    // Sorts what a platform's First found (ascending ignoring case, as NTFS lists a folder; names equal but
    // for case in a fixed order too), keeps it and yields the first entry.
    [[nodiscard]] bool Begin(std::vector<TSortable>& found, TFindEntry& entry);

    std::unique_ptr<TState> fState;
};

// ---- Environment, special folders, host address, volume serial, whole-file reads (path macros) ----
// (POSIX implementation in Os_posix_sys.cpp)

// The value of the environment variable, its name matched ignoring letter case as on Windows (on POSIX
// an exact match wins over one differing in case). False when no such variable is defined.
[[nodiscard]] bool FindEnvVar(std::wstring_view name, std::wstring& value);

// True where the platform has its own expansion of environment references (Windows:
// ExpandEnvironmentStringsW); elsewhere the libraries expand them themselves.
bool HasNativeEnvironmentExpansion();
// The text with its environment references expanded by the platform, as long as the result needs; empty
// text when the expansion fails. Only where HasNativeEnvironmentExpansion().
std::wstring ExpandEnvironmentNative(std::wstring_view text);

// Path of a shell special folder by CSIDL number, without a trailing delimiter. POSIX: 5 documents and
// 16 desktop from the XDG user dirs, 26 the XDG config home, 28 the XDG data home; any other number has no
// analogue. Empty text when the folder cannot be obtained.
std::wstring GetSpecialFolderPath(int csidl);

// The local host's first IPv4 address as dotted text; on failure empty text, with ec saying why.
std::wstring GetLocalIPv4Address(std::error_code& ec);

// Serial number of the volume whose root folder is given (POSIX: the low 32 bits of its file system id).
// On failure returns false, leaves serial alone and fills ec.
[[nodiscard]] bool GetVolumeSerial(std::wstring_view root, std::uint32_t& serial, std::error_code& ec);

// The Windows folder, e.g. "C:\Windows" (POSIX: "/").
std::wstring GetWindowsFolder();
// Root of the first fixed drive: "C:\" when fixed, else the Windows folder's drive when fixed, else the
// first fixed of D: to Y:, else the Windows folder's drive (POSIX: "/").
std::wstring GetFirstFixedDriveRoot();

// Reads a whole regular file while other programs may read but not write it (POSIX: a shared flock, taken
// without waiting). Never blocks: folders, FIFOs and devices fail. A file above maxBytes fails with
// file_too_large. On failure bytes is empty and ec says why.
[[nodiscard]] bool ReadWholeFile(std::wstring_view path, std::size_t maxBytes, std::string& bytes, std::error_code& ec);
// Replaces the file's contents in one piece: the bytes go to a new file beside it, which then takes the
// file's place, so a failure leaves the old contents intact. On failure returns false and fills ec.
[[nodiscard]] bool WriteWholeFile(std::wstring_view path, std::string_view bytes, std::error_code& ec);

// True where the platform has INI profile functions (Windows); elsewhere the libraries read the file.
bool HasProfileFunctions();
// The lines of an INI file's section as the platform's profile functions give them (Windows:
// GetPrivateProfileSectionW), in file order and not yet parsed; a missing file or section gives none.
// Only where HasProfileFunctions().
std::vector<std::wstring> ReadProfileSectionLines(std::wstring_view path, std::wstring_view section);

// ---- Journal of runs: its folder, file stamps, append-only files (undo) ----
// (POSIX implementation in Os_posix_journal.cpp; JournalFolder beside the XDG folders in Os_posix_sys.cpp)

// The folder of the run journals, not created: POSIX $XDG_STATE_HOME/rivanome or ~/.local/state/rivanome;
// Windows %LOCALAPPDATA%\Rivanome (the variable, else the shell's local application data folder). Empty text
// when it cannot be obtained.
std::wstring JournalFolder();
// Creates the folder and its missing parents. True when the folder exists afterwards.
[[nodiscard]] bool CreateFolders(std::wstring_view folder, std::error_code& ec);
// Removes a file (never a folder).
[[nodiscard]] bool RemoveFile(std::wstring_view path, std::error_code& ec);

// What tells a file changed: its size and last-write time (POSIX nanoseconds since 1970; Windows FILETIME
// units). A move keeps both.
struct TFileStamp
{
    std::uint64_t Size = 0;
    std::int64_t ModTime = 0;
    bool operator==(const TFileStamp&) const = default;
};
// False when the path names no regular file that can be examined.
[[nodiscard]] bool GetFileStamp(std::wstring_view path, TFileStamp& stamp);

// A file written only at its end, one whole record per Append.
class TAppendFile
{
public:
    TAppendFile() = default;
    ~TAppendFile();
    TAppendFile(const TAppendFile&) = delete;
    TAppendFile& operator=(const TAppendFile&) = delete;
    // Creates a new file; fails with std::errc::file_exists when the name is taken.
    [[nodiscard]] bool Create(std::wstring_view path, std::error_code& ec);
    // Opens an existing file to add to its end.
    [[nodiscard]] bool OpenExisting(std::wstring_view path, std::error_code& ec);
    [[nodiscard]] bool Append(std::string_view bytes, std::error_code& ec);
    // Makes what was appended durable.
    [[nodiscard]] bool Sync(std::error_code& ec);
    void Close();
    bool IsOpen() const { return fHandle != kNoHandle; }

private:
    static constexpr std::intptr_t kNoHandle = -1;
    std::intptr_t fHandle = kNoHandle;
};

// The line break of text files this program creates ("\n" on POSIX, "\r\n" on Windows).
std::wstring_view NativeLineBreak();

} // namespace rivanome::os

#endif
