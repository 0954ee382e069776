#ifndef RIVANOME_OS_INTERNAL_FINDSCAN_H
#define RIVANOME_OS_INTERNAL_FINDSCAN_H

#include "os/Find.h"

#include <string>
#include <string_view>
#include <system_error>
#include <vector>

// Internal to the OS layer's finder: what each platform's find file (Os_posix_find.cpp, Os_win32_find.cpp) hands
// the shared half in FindHandle.cpp, which orders the entries and gives them out.
namespace rivanome::os::detail
{

struct TFoundEntry
{
    std::wstring Key; // the name upper-cased
    TFindEntry Entry;
};

// The entries of the folder that match the pattern and pass attrMask and options (see TFindHandle::First), in
// the order the file system lists them; "." and ".." left out. folder is pathPattern's folder part with its
// delimiter (empty for the current folder), pattern its last part, never empty. error says why a folder that
// exists could not be listed, or listed only in part; a missing folder or no match is no error.
std::vector<TFoundEntry> ScanFolder(std::wstring_view pathPattern, std::wstring_view folder, std::wstring_view pattern,
                                    int attrMask, int options, std::error_code& error);

} // namespace rivanome::os::detail

#endif
