#ifndef RIVANOME_OS_INTERNAL_FINDSCAN_H
#define RIVANOME_OS_INTERNAL_FINDSCAN_H

#include "os/Find.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

// Internal to the OS layer's finder: what each platform's find file (Os_posix_find.cpp, Os_win32_find.cpp) hands
// the shared half in FindHandle.cpp, which orders the entries and gives them out.
namespace rivanome::os::detail
{

// A folder's entries held compactly until they are given out: a folder of 100,000 names is read whole before
// the first is given (the order needs them all), so each name is packed (AppendPackedText) into one buffer,
// followed by its upper-case form when the entries are to be sorted and its time when times are asked.
class TFoundEntries
{
public:
    explicit TFoundEntries(bool withTimes, bool sorted) : fWithTimes(withTimes), fSorted(sorted) {}

    // upperName is name upper-cased (only read when sorted); lastWrite only read with times.
    void Add(std::wstring_view name, std::wstring_view upperName, int attr, const TLocalTime& lastWrite);
    std::size_t Count() const { return fEntries.size(); }
    // Ascending by the upper-case names, and names equal but for case by their characters.
    void Sort();
    // The i-th entry, in the order of Add or, after Sort, sorted.
    void Get(std::size_t i, TFindEntry& entry) const;

private:
    struct TEntry
    {
        std::uint64_t At = 0; // the name's first byte in fBytes; its upper-case form and its time follow it
        std::uint16_t NameBytes = 0;
        std::uint16_t KeyBytes = 0;
        std::uint16_t Attr = 0;
    };
    std::string_view Name(const TEntry& entry) const;
    std::string_view Key(const TEntry& entry) const;

    bool fWithTimes;
    bool fSorted;
    std::string fBytes;
    std::vector<TEntry> fEntries;
};

// The entries of the folder that match the pattern and pass attrMask and options (see TFindHandle::First), in
// the order the file system lists them; "." and ".." left out. folder is pathPattern's folder part with its
// delimiter (empty for the current folder), pattern its last part, never empty. error says why a folder that
// exists could not be listed, or listed only in part; a missing folder or no match is no error.
void ScanFolder(std::wstring_view pathPattern, std::wstring_view folder, std::wstring_view pattern, int attrMask,
                int options, TFoundEntries& found, std::error_code& error);

} // namespace rivanome::os::detail

#endif
