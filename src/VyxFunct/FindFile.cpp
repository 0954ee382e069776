/*
 * Walks folders for entries matching a mask and gathers them as plain paths, as a compact list or
 * as a bounded list of time-stamped paths. Each public search splits the mask, clears the previous
 * results, sets member switches and starts the recursive SearchInFolder, which reads those
 * switches to decide where entries go and whether to keep their times. Because results, switches
 * and visited folders are members, one finder can run only one search at a time.
 */
#include "VyxFunct/FindFile.h"

#include "VyxFunct/VyxFunzioniBase.h"
#include "os/Files.h"
#include "os/Find.h"
#include "os/System.h"
#include "os/Text.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace rivanome::vyx
{
namespace
{

constexpr wchar_t kRecentSeparator = L'\u00FE';

bool IsDotEntry(std::wstring_view name)
{
    return name == L"." || name == L"..";
}

} // namespace

TFindFile::TFindFile(TClock clock) : fClock(std::move(clock))
{
    // Calling an empty std::function would throw, so it is replaced before any search can use it.
    if (!fClock)
        fClock = NowLocal;
    fPathFileMask = IncludeTrailingDelimiter(os::GetCurrentDir()) + L"*.*";
}

TFindFile::~TFindFile() = default;

void TFindFile::SplitMask()
{
    fErrorFolder.clear();
    fError.clear();
    fPath = FolderPart(fPathFileMask);
    // A bare drive "C:" becomes the drive's root "C:\".
    if (os::DirExists(fPath))
        fPath = IncludeTrailingDelimiter(fPath);
    fFileMask = NamePart(fPathFileMask);
}

const std::vector<std::wstring>& TFindFile::SearchForFiles()
{
    SplitMask();
    s.clear();
    fVisited.clear();
    SearchInFolder(fPath);
    fVisited.clear();
    return s;
}

TFileList TFindFile::SearchForFileList()
{
    SplitMask();
    s.clear();
    fVisited.clear();
    TFileList list;
    // Points at a local object, so it must be null again before returning; a later search would
    // otherwise write to a list that is gone.
    fList = &list;
    SearchInFolder(fPath);
    fList = nullptr;
    fVisited.clear();
    return list;
}

std::vector<std::wstring> TFindFile::SearchForRecentFiles(int nfile)
{
    std::vector<std::wstring> recent;
    if (nfile <= 0)
        return recent;
    SplitMask();
    s.clear();
    d.clear();
    fVisited.clear();
    // Makes the walk push one stamp to d for each path in s, which lets the loop below pair them
    // by index.
    fKeepTimes = true;
    SearchInFolder(fPath);
    fKeepTimes = false;
    fVisited.clear();
    for (std::size_t i = 0; i < s.size(); ++i)
        AddRecentFile(recent, nfile, s[i], d[i]);
    d.clear();
    return recent;
}

void TFindFile::SearchInFolder(const std::wstring& dir)
{
    if (fSubFolder) {
        // A folder reached again through a link is not searched twice; that also ends link loops.
        os::TFolderId id;
        // An empty dir stands for the current folder, hence the dot. A folder whose id cannot be
        // obtained is still searched.
        if (os::GetFolderId(dir.empty() ? std::wstring(L".") : dir, id) && !fVisited.insert(id).second)
            return;
    }

    // Each call takes its own start, but time spent in subfolders also counts for the parent,
    // which checks again after each one returns.
    const TDateTime start = fClock();
    bool carryOn = true;
    os::TFindHandle find;
    os::TFindEntry entry;

    int mask = fAttr & os::kAttrKnown;
    for (bool found = find.First(dir + fFileMask, mask, entry, fKeepTimes ? os::kFindWithTimes : 0); found;
         found = find.Next(entry)) {
        if (!IsDotEntry(entry.Name)) {
            if (fList != nullptr) {
                fList->Add(dir, entry.Name);
            } else {
                s.push_back(dir + entry.Name);
            }
            if (fKeepTimes)
                d.push_back(DateTimeToSqlText(LocalTimeToDateTime(entry.LastWrite), false));
        }
        // Checked after the entry is stored, so the one that meets the limit is kept.
        CheckTimeLimit(start, carryOn);
        if (!carryOn)
            break;
    }
    if (find.Error() && !fError) {
        fErrorFolder = dir;
        fError = find.Error();
    }

    if (!fSubFolder || !carryOn)
        return;
    // A second pass with its own pattern is needed: a mask such as *.txt would miss a subfolder
    // named docs.
    mask = os::kAttrDirectory | (fAttr & os::kAttrReadOnlyHiddenSystem);
    // Without a time limit the plain files of this enumeration only pass by, so the OS layer may skip them.
    const int options = fMaxSecondsExecutionTime > 0 ? 0 : os::kFindDirectoriesOnly;
    for (bool found = find.First(dir + L"*.*", mask, entry, options); found; found = find.Next(entry)) {
        if ((entry.Attr & os::kAttrDirectory) != 0 && !IsDotEntry(entry.Name))
            SearchInFolder(dir + entry.Name + os::PathDelimiter());
        CheckTimeLimit(start, carryOn);
        if (!carryOn)
            break;
    }
}

void TFindFile::CheckTimeLimit(TDateTime start, bool& carryOn) const
{
    if (!carryOn || fMaxSecondsExecutionTime <= 0)
        return;
    // Whole seconds are compared strictly: with a limit of 5, 5.999 seconds counts as 5 and goes
    // on, while 6.000 stops.
    if (ElapsedSeconds(fClock(), start) > fMaxSecondsExecutionTime) {
        carryOn = false;
        DebugTrace(SafeFormat(_(L"Interruzione della ricerca file. Supero tempo %s sec"),
                              {std::to_wstring(fMaxSecondsExecutionTime)}));
    }
}

void TFindFile::AddRecentFile(std::vector<std::wstring>& recent, int nfile, const std::wstring& path,
                              const std::wstring& stamp)
{
    // A full list gives up its first item only for a strictly later stamp; an equal one leaves it
    // unchanged.
    if (static_cast<std::size_t>(nfile) <= recent.size()) {
        const std::wstring_view first = recent.front();
        const std::wstring_view oldest = first.substr(0, first.find(kRecentSeparator));
        // The stamps are fixed-width digits, so text order is time order. A kept "NULL" counts as older
        // than any date.
        const bool later = stamp != L"NULL" && (oldest == L"NULL" || stamp > oldest);
        if (!later)
            return;
        recent.erase(recent.begin());
    }
    std::wstring item = stamp;
    item += kRecentSeparator;
    item += path;
    const auto at =
        std::upper_bound(recent.begin(), recent.end(), item, [](const std::wstring& a, const std::wstring& b) {
            return os::CompareTextIgnoreCase(a, b) < 0;
        });
    recent.insert(at, std::move(item));
}

std::int64_t ElapsedSeconds(TDateTime a, TDateTime b)
{
    // A day has 86,400,000 milliseconds. Rounding before subtracting keeps a binary fraction from
    // turning exactly one second into 999 ms, which would divide to 0.
    const auto ma = static_cast<std::int64_t>(std::llround(a * 86400000.0));
    const auto mb = static_cast<std::int64_t>(std::llround(b * 86400000.0));
    return std::llabs(ma - mb) / 1000;
}

std::wstring DateTimeToSqlText(TDateTime t, bool quoted)
{
    if (t == 0.0 || t == 2.75)
        return L"NULL";
    std::wstring text = FormatDateTime(L"yyyy'-'mm'-'dd hh':'nn':'ss", t);
    return quoted ? L"'" + text + L"'" : text;
}

} // namespace rivanome::vyx
