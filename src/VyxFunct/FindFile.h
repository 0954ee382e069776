#ifndef RIVANOME_VYXFUNCT_FINDFILE_H
#define RIVANOME_VYXFUNCT_FINDFILE_H

#include "VyxFunct/DateTime.h"
#include "VyxFunct/FileList.h"
#include "os/Find.h"

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace rivanome::vyx
{

// The clock a finder measures its time limit with; NowLocal in production.
using TClock = std::function<TDateTime()>;

// Lists the entries matching a path whose last part is a wildcard pattern, optionally in every subfolder
// too (depth first), under the attribute rules of FileAttr and an optional time limit per folder visit.
// Failures (missing or unreadable folders, no match) give an empty result and report nothing.
class TFindFile
{
public:
    explicit TFindFile(TClock clock = NowLocal);
    ~TFindFile();
    TFindFile(const TFindFile&) = delete;
    TFindFile& operator=(const TFindFile&) = delete;

    // Attribute bits: 2 hidden, 4 system and 16 directory widen the search; the others change nothing.
    int FileAttr() const { return fAttr; }
    void SetFileAttr(int value) { fAttr = value; }
    bool InSubFolders() const { return fSubFolder; }
    void SetInSubFolders(bool value) { fSubFolder = value; }
    // Folder part plus name pattern; starts as the current directory + "*.*".
    const std::wstring& PathFileMask() const { return fPathFileMask; }
    void SetPathFileMask(std::wstring_view value) { fPathFileMask = value; }
    // Seconds each folder visit may last; 0 or negative means no limit.
    std::int64_t MaxSecondsExecutionTime() const { return fMaxSecondsExecutionTime; }
    void SetMaxSecondsExecutionTime(std::int64_t value) { fMaxSecondsExecutionTime = value; }
    // The first folder of the last search that could not be listed, or only in part, and why; empty when none.
    const std::wstring& ErrorFolder() const { return fErrorFolder; }
    const std::error_code& Error() const { return fError; }
    // The result of the last search; valid until the next search or the finder's end.
    const std::vector<std::wstring>& FileList() const { return s; }

    // Searches as the properties say and returns FileList itself.
    const std::vector<std::wstring>& SearchForFiles();
    // Searches as the properties say into a list held compactly, handed to the caller; FileList stays empty. A
    // run over a long list needs neither the wide paths nor a second copy of them.
    TFileList SearchForFileList();
    // The newest nfile entries of the same search as "yyyy-mm-dd hh:nn:ss" + "þ" + path, oldest first
    // ("NULL" for entries without a date). nfile <= 0: an empty list and no search.
    std::vector<std::wstring> SearchForRecentFiles(int nfile);

private:
    void SplitMask();
    void SearchInFolder(const std::wstring& dir);
    void CheckTimeLimit(TDateTime start, bool& carryOn) const;
    static void AddRecentFile(std::vector<std::wstring>& recent, int nfile, const std::wstring& path,
                              const std::wstring& stamp);

    std::vector<std::wstring> s;
    std::vector<std::wstring> d; // time stamps of s as DateTimeToSqlText gives them, kept only by SearchForRecentFiles
    bool fSubFolder = false;
    std::wstring fPath;
    std::wstring fFileMask;
    std::wstring fPathFileMask;
    int fAttr = os::kAttrReadOnly | os::kAttrArchive;
    std::int64_t fMaxSecondsExecutionTime = -1;

    TClock fClock;
    bool fKeepTimes = false;
    TFileList* fList = nullptr; // where the search adds its files instead of s, when set
    std::wstring fErrorFolder;
    std::error_code fError;
    // Real folders (volume, node) visited by the running search, so links never loop.
    std::set<os::TFolderId> fVisited;
};

// Whole seconds between two date-times, each first rounded to the millisecond; the order does not matter.
std::int64_t ElapsedSeconds(TDateTime a, TDateTime b);
// "yyyy-mm-dd hh:nn:ss", in single quotes when quoted; "NULL" (never quoted) for the no-date values 0 and
// 2.75.
std::wstring DateTimeToSqlText(TDateTime t, bool quoted);

} // namespace rivanome::vyx

#endif
