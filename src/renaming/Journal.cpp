#include "renaming/Journal.h"

#include "VyxFunct/DateTime.h"
#include "VyxFunct/VyxFunzioniBase.h"
#include "os/Find.h"
#include "os/System.h"
#include "os/Text.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <compare>
#include <cstdio>
#include <iterator>
#include <string>

namespace rivanome
{
namespace
{

constexpr wchar_t kMagic[] = L"Rivanome";
constexpr std::wstring_view kMovedTag = L"moved";
constexpr std::wstring_view kFailedTag = L"failed";
constexpr std::wstring_view kUndoneTag = L"undone";
constexpr std::wstring_view kLeftTag = L"left";
constexpr std::wstring_view kCompleteTag = L"complete";
constexpr std::size_t kMaxJournalBytes = std::size_t{64} << 20;
constexpr std::int64_t kMillisecondsPerDay = 86400000;
// The records' room read into memory at a time, a window of the writer's mapping.
constexpr std::size_t kReadAheadBytes = std::size_t{128} << 10;

std::wstring Digits(std::int64_t value, int width)
{
    wchar_t text[24] = {};
    std::swprintf(text, 24, L"%0*lld", width, static_cast<long long>(value));
    return text;
}

struct TBrokenDown
{
    std::int64_t Year = 0;
    int Month = 0;
    int Day = 0;
    std::int64_t Milliseconds = 0; // of the day
};

TBrokenDown BreakDown(std::int64_t milliseconds)
{
    TBrokenDown t;
    std::int64_t days = milliseconds / kMillisecondsPerDay;
    t.Milliseconds = milliseconds % kMillisecondsPerDay;
    if (t.Milliseconds < 0) {
        t.Milliseconds += kMillisecondsPerDay;
        --days;
    }
    vyx::CivilFromDays(days, t.Year, t.Month, t.Day);
    return t;
}

std::vector<std::wstring_view> SplitTabs(std::wstring_view line)
{
    std::vector<std::wstring_view> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find(L'\t', start);
        fields.push_back(line.substr(start, tab == std::wstring_view::npos ? std::wstring_view::npos : tab - start));
        if (tab == std::wstring_view::npos)
            return fields;
        start = tab + 1;
    }
}

template <typename TNumber>
bool ParseNumber(std::wstring_view text, TNumber& value)
{
    const std::string narrow = os::WideToUtf8(text);
    const auto [end, ec] = std::from_chars(narrow.data(), narrow.data() + narrow.size(), value);
    return ec == std::errc() && end == narrow.data() + narrow.size() && !narrow.empty();
}

bool ParseHex(std::wstring_view text, unsigned& value)
{
    value = 0;
    for (const wchar_t c : text) {
        const int digit = vyx::HexDigitValue(c);
        if (digit < 0)
            return false;
        value = value * 16 + static_cast<unsigned>(digit);
    }
    return !text.empty();
}

template <typename TNumber>
void AppendNumber(std::string& out, TNumber value)
{
    char digits[24] = {};
    const auto [end, ec] = std::to_chars(std::begin(digits), std::end(digits), value);
    out.append(digits, end);
}

bool AllDigits(std::wstring_view text)
{
    return !text.empty() && text.find_first_not_of(L"0123456789") == std::wstring_view::npos;
}

// Where a journal stands among the others, compared as numbers: the form of its name (older versions named
// journals by local time, and all of them come first), its start (yyyymmddhhmmssmmm) and its sequence.
struct TJournalKey
{
    int Form = 0;
    std::uint64_t Start = 0;
    std::uint64_t Sequence = 0;
    auto operator<=>(const TJournalKey&) const = default;
};

// Our own names only: the folder may hold other files. New: "20261217T063012345Z-0.txt"; older versions:
// "20261217-063012-345.txt", "20261217-063012-345-2.txt".
bool ParseJournalName(std::wstring_view name, TJournalKey& key)
{
    if (name.size() < 5 || os::UpperCase(name.substr(name.size() - 4)) != L".TXT")
        return false;
    name.remove_suffix(4);
    std::uint64_t date = 0;
    std::uint64_t time = 0;
    if (name.size() >= 20 && name[8] == L'T' && name[18] == L'Z' && name[19] == L'-' && AllDigits(name.substr(0, 8)) &&
        AllDigits(name.substr(9, 9)) && AllDigits(name.substr(20)) && ParseNumber(name.substr(0, 8), date) &&
        ParseNumber(name.substr(9, 9), time) && ParseNumber(name.substr(20), key.Sequence)) {
        key.Form = 1;
        key.Start = date * 1000000000 + time;
        return true;
    }
    std::uint64_t hms = 0;
    std::uint64_t milli = 0;
    if (name.size() < 19 || name[8] != L'-' || name[15] != L'-' || !AllDigits(name.substr(0, 8)) ||
        !AllDigits(name.substr(9, 6)) || !AllDigits(name.substr(16, 3)))
        return false;
    (void)ParseNumber(name.substr(0, 8), date);
    (void)ParseNumber(name.substr(9, 6), hms);
    (void)ParseNumber(name.substr(16, 3), milli);
    key.Form = 0;
    key.Start = (date * 1000000 + hms) * 1000 + milli;
    key.Sequence = 1;
    if (name.size() == 19)
        return true;
    return name[19] == L'-' && AllDigits(name.substr(20)) && ParseNumber(name.substr(20), key.Sequence);
}

std::uint64_t StartKey(std::int64_t utcMilliseconds)
{
    const TBrokenDown t = BreakDown(utcMilliseconds);
    const std::int64_t ms = t.Milliseconds;
    const std::int64_t hms = ms / 3600000 * 10000 + ms / 60000 % 60 * 100 + ms / 1000 % 60;
    const std::int64_t date = t.Year * 10000 + std::int64_t{t.Month} * 100 + t.Day;
    return static_cast<std::uint64_t>((date * 1000000 + hms) * 1000 + ms % 1000);
}

std::int64_t UtcFromStartKey(std::uint64_t key)
{
    // Back from yyyymmddhhmmssmmm to milliseconds since 1970.
    const auto milli = static_cast<std::int64_t>(key % 1000);
    const auto hms = static_cast<std::int64_t>(key / 1000 % 1000000);
    const auto date = static_cast<std::int64_t>(key / 1000000000);
    const std::int64_t days =
        vyx::DaysFromCivil(date / 10000, static_cast<unsigned>(date / 100 % 100), static_cast<unsigned>(date % 100));
    return days * kMillisecondsPerDay + (hms / 10000 * 3600 + hms / 100 % 100 * 60 + hms % 100) * 1000 + milli;
}

struct TKeyedPath
{
    TJournalKey Key;
    std::wstring Path;
};

std::vector<TKeyedPath> ListKeyed(std::wstring_view folder)
{
    std::vector<TKeyedPath> journals;
    const std::wstring base = vyx::IncludeTrailingDelimiter(folder);
    os::TFindHandle find;
    os::TFindEntry entry;
    for (bool more = find.First(base + L"*.txt", 0, entry); more; more = find.Next(entry)) {
        TJournalKey key;
        if (ParseJournalName(entry.Name, key))
            journals.push_back({key, base + entry.Name});
    }
    std::sort(journals.begin(), journals.end(), [](const TKeyedPath& a, const TKeyedPath& b) { return a.Key < b.Key; });
    return journals;
}

bool IsHighSurrogate(wchar_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}

bool IsLowSurrogate(wchar_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

} // namespace

std::wstring EscapeJournalField(std::wstring_view text)
{
    std::wstring out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
        // In UTF-16 a low surrogate after a high one is half of a character, never a byte of a broken name.
        if (sizeof(wchar_t) == 2 && IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
            out += c;
            out += text[++i];
            continue;
        }
        const bool rawByte = c >= 0xDC80 && c <= 0xDCFF; // a byte of a name that is not UTF-8
        if (c < 0x20 || c == L'%' || c == 0x7F || rawByte) {
            wchar_t hex[4] = {};
            std::swprintf(hex, 4, L"%02X", rawByte ? static_cast<unsigned>(c - 0xDC00) : static_cast<unsigned>(c));
            out += L'%';
            out += hex;
        } else {
            out += c;
        }
    }
    return out;
}

std::wstring UnescapeJournalField(std::wstring_view text)
{
    std::wstring out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned value = 0;
        if (text[i] == L'%' && i + 2 < text.size() && ParseHex(text.substr(i + 1, 2), value)) {
            out += static_cast<wchar_t>(value >= 0x80 ? 0xDC00 + value : value);
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::wstring JournalOptions(bool supplier, bool subFolders)
{
    std::wstring options;
    if (!supplier)
        options = L"--customer";
    if (subFolders)
        options += options.empty() ? L"--subfolders" : L" --subfolders";
    return options;
}

std::wstring JournalFileName(std::int64_t utcMilliseconds, std::uint64_t sequence)
{
    const std::uint64_t key = StartKey(utcMilliseconds);
    return Digits(static_cast<std::int64_t>(key / 1000000000), 8) + L"T" +
           Digits(static_cast<std::int64_t>(key % 1000000000), 9) + L"Z-" + std::to_wstring(sequence) + L".txt";
}

std::wstring LocalStartText(const TClockReading& reading)
{
    const TBrokenDown t = BreakDown(reading.UtcMilliseconds + std::int64_t{reading.LocalOffsetMinutes} * 60000);
    const std::int64_t seconds = t.Milliseconds / 1000;
    return Digits(t.Year, 4) + L"-" + Digits(t.Month, 2) + L"-" + Digits(t.Day, 2) + L" " + Digits(seconds / 3600, 2) +
           L":" + Digits(seconds / 60 % 60, 2) + L":" + Digits(seconds % 60, 2);
}

std::wstring JournalFolderOf(const TJournalPlace& place)
{
    return place.Folder.empty() ? os::JournalFolder() : place.Folder;
}

namespace
{

// A move's line. Four fields: an older version's line, written after its move. Six: written before it.
void ParseMove(const std::vector<std::wstring_view>& fields, TJournal& journal)
{
    TJournalEntry move{UnescapeJournalField(fields[0]),
                       UnescapeJournalField(fields[1]),
                       {},
                       fields.size() == 4 ? TMoveState::Moved : TMoveState::Unconfirmed,
                       TUndoMark::Open};
    // A line cut short by a crash is no move we can vouch for.
    if (!ParseNumber(fields[2], move.Stamp.Size) || !ParseNumber(fields[3], move.Stamp.ModTime))
        return;
    if (fields.size() == 6 &&
        (!ParseNumber(fields[4], move.Stamp.Identity.Volume) || !ParseNumber(fields[5], move.Stamp.Identity.FileId)))
        return;
    journal.Entries.push_back(std::move(move));
}

// A mark on the K-th move as its lines number it; a mark for a K the journal does not hold is ignored.
void ParseMark(std::wstring_view tag, std::wstring_view number, TJournal& journal)
{
    std::size_t k = 0;
    if (!ParseNumber(number, k) || k < 1 || k > journal.Entries.size())
        return;
    TJournalEntry& marked = journal.Entries[k - 1];
    if (tag == kMovedTag) {
        marked.Move = TMoveState::Moved;
    } else if (tag == kFailedTag) {
        marked.Move = TMoveState::Failed;
    } else if (tag == kUndoneTag) {
        marked.Undo = TUndoMark::Undone;
    } else if (tag == kLeftTag) {
        marked.Undo = TUndoMark::Left;
    }
}

} // namespace

bool ParseJournal(std::string_view bytes, TJournal& journal)
{
    journal.Header = {};
    journal.Entries.clear();
    journal.Complete = false;
    const std::wstring text = os::Utf8ToWide(bytes);
    bool first = true;
    std::size_t start = 0;
    constexpr std::wstring_view kLineEnds(L"\n\0", 2);
    while (start < text.size()) {
        std::size_t end = text.find_first_of(kLineEnds, start);
        if (end == std::wstring::npos)
            end = text.size();
        std::wstring_view line(text.data() + start, end - start);
        start = end + 1;
        // Older versions reserved space with NULs; what runs into them was cut by a killed writer.
        if (end < text.size() && text[end] == L'\0')
            continue;
        if (!line.empty() && line.back() == L'\r')
            line.remove_suffix(1);
        const std::vector<std::wstring_view> fields = SplitTabs(line);
        if (first) {
            first = false;
            if (fields.size() != 4 || fields[0] != kMagic)
                return false;
            journal.Header = {UnescapeJournalField(fields[1]), UnescapeJournalField(fields[2]),
                              UnescapeJournalField(fields[3])};
        } else if ((fields.size() == 4 || fields.size() == 6) && !fields[0].empty()) {
            ParseMove(fields, journal);
        } else if (fields.size() == 3 && fields[0].empty()) {
            ParseMark(fields[1], fields[2], journal);
        } else if (fields.size() == 2 && fields[0].empty() && fields[1] == kCompleteTag) {
            journal.Complete = true;
        }
    }
    return !first;
}

bool ReadJournal(std::wstring_view path, TJournal& journal, std::error_code& ec)
{
    journal = TJournal{};
    journal.Path = path;
    os::TAppendFile file;
    std::string bytes;
    if (!file.OpenHeld(path, ec) || !file.ReadAll(kMaxJournalBytes, bytes, ec))
        return false;
    if (!ParseJournal(bytes, journal)) {
        ec = std::make_error_code(std::errc::invalid_argument);
        return false;
    }
    return true;
}

std::vector<std::wstring> ListJournals(std::wstring_view folder)
{
    std::vector<std::wstring> paths;
    for (TKeyedPath& journal : ListKeyed(folder))
        paths.push_back(std::move(journal.Path));
    return paths;
}

TLastJournal FindLastJournal(std::wstring_view folder, TJournal& journal)
{
    const std::vector<std::wstring> paths = ListJournals(folder);
    for (auto it = paths.rbegin(); it != paths.rend(); ++it) {
        std::error_code ec;
        if (ReadJournal(*it, journal, ec) && !journal.Complete)
            return TLastJournal::Found;
        // A held journal is a run still going: neither it nor an older run is taken in its place.
        if (ec == std::errc::device_or_resource_busy) {
            journal = TJournal{};
            return TLastJournal::Running;
        }
    }
    journal = TJournal{};
    return TLastJournal::None;
}

TJournalFileOps::TJournalFileOps(TFileOps& inner, const TJournalPlace& place)
    : fInner(inner), fFolder(JournalFolderOf(place)), fStart(place.Clock ? place.Clock() : SystemClockReading()),
      fSyncEveryBytes(place.SyncEveryBytes)
{
    fHeader.Started = LocalStartText(fStart);
}

TJournalFileOps::~TJournalFileOps()
{
    WaitForJournal();
    // Stopped first: it must not sync the file while it is cut and closed. A sync of MovesDone is finished.
    StopHelper();
    if (fFile.IsOpen()) {
        std::error_code ec;
        if (fMoves == 0) {
            // Begun for a run that moved nothing: it holds only its header, and no run is left to undo.
            RemoveHeaderOnly();
        } else {
            // Nothing written since that sync (a move after it leaves its outcome here): nothing more to sync.
            const bool synced = TakeBackFromEnd() && fLine.empty();
            if (!fLine.empty() && !fFile.Append(fLine, ec))
                Fail(L"cannot be written", ec);
            if (fFile.IsOpen() && !synced && !fFile.Sync(ec))
                Fail(L"cannot be synced", ec);
            if (fFile.IsOpen() && fSyncError)
                Fail(L"cannot be synced", fSyncError);
        }
        fFile.Close();
    }
    for (const auto& [path, ec] : fRemoveFailures)
        vyx::DebugTrace(L"journal " + path + L" cannot be removed: " + os::ErrorText(ec));
}

namespace
{

std::string HeaderBytes(const TJournalHeader& header)
{
    return os::WideToUtf8(std::wstring(kMagic) + L"\t" + EscapeJournalField(header.Started) + L"\t" +
                          EscapeJournalField(header.Input) + L"\t" + EscapeJournalField(header.Options) + L"\n");
}

} // namespace

void TJournalFileOps::Begin(std::wstring input, std::wstring options)
{
    if (fBegun || fFile.IsOpen() || fFailed || fHelper.joinable())
        return;
    SetRunText(std::move(input), std::move(options));
    fBegunHeader = fHeader;
    // The journal's syncs (the file's and its folder's) wait beside the listing and the first reads.
    StartHelper(HeaderBytes(fHeader));
    fBegun = fHelper.joinable(); // no thread to be had: made at the first move instead
}

void TJournalFileOps::MovesDone()
{
    WaitForJournal();
    if (fEnding || fMoves == 0 || !fFile.IsOpen() || !fHelper.joinable())
        return; // the end does it all
    std::error_code ec;
    if (!fLine.empty() && !fFile.Append(fLine, ec)) {
        Fail(L"cannot be written", ec);
        return;
    }
    fLine.clear();
    // The cut and the data sync wait beside the run's own end (its read-ahead let go, its summary).
    {
        const std::lock_guard lock(fHelperMutex);
        fEndWanted = true;
        fEnded = false;
        fSyncWanted = false;
    }
    fHelperWake.notify_one();
    fEnding = true;
}

void TJournalFileOps::AskReadAhead()
{
    // Half a window ahead of the records, the helper brings the next window's room into memory: the writes
    // then find their pages there instead of making each one on a fault.
    if (fWritten + kReadAheadBytes / 2 < fAheadTo || !fHelper.joinable())
        return;
    const std::uint64_t from = std::max(fAheadTo, fWritten);
    fAheadTo = from + kReadAheadBytes;
    {
        const std::lock_guard lock(fHelperMutex);
        fAheadWanted = true;
        fAheadFrom = from;
    }
    fHelperWake.notify_one();
}

bool TJournalFileOps::TakeBackFromEnd()
{
    if (!fEnding)
        return false;
    fEnding = false;
    {
        std::unique_lock lock(fHelperMutex);
        fHelperWake.wait(lock, [this] { return fEnded; });
    }
    if (fEndError)
        Fail(L"cannot be synced", fEndError);
    return true;
}

void TJournalFileOps::SetRunText(std::wstring input, std::wstring options)
{
    fHeader.Input = std::move(input);
    fHeader.Options = std::move(options);
}

void TJournalFileOps::RemoveHeaderOnly()
{
    std::error_code ec;
    // Removed while held where the system allows it; Windows' handle does not share deletion, so there it
    // goes just after its release (an undo that takes it meanwhile finds no file to take back).
    if (!os::RemoveFile(fPath, ec)) {
        fFile.Close();
        (void)os::RemoveFile(fPath, ec);
    }
    fFile.Close();
}

void TJournalFileOps::StartHelper(std::string headerBytes)
{
    try {
        fHelper = std::thread([this, header = std::move(headerBytes)] { Help(header); });
    } catch (const std::system_error&) {
        // No thread to be had: the run makes the journal, removes old ones and syncs by itself.
    }
}

void TJournalFileOps::Help(const std::string& headerBytes)
{
    TOpenResult opened;
    if (!headerBytes.empty())
        opened = Create(headerBytes);
    std::unique_lock lock(fHelperMutex);
    fOpened = std::move(opened);
    fMade = true;
    fHelperWake.notify_all();
    bool cleaned = false;
    for (;;) {
        fHelperWake.wait(lock, [this, cleaned] {
            return fStopWanted || fSyncWanted || fAheadWanted || fEndWanted || (fCleanWanted && !cleaned);
        });
        if (fAheadWanted) {
            // First: the run may soon write there.
            fAheadWanted = false;
            const std::uint64_t from = fAheadFrom;
            if (!fEndWanted && !fStopWanted) {
                lock.unlock();
                fFile.ReadAhead(from, kReadAheadBytes);
                lock.lock();
            }
        } else if (fCleanWanted && !cleaned) {
            cleaned = true;
            lock.unlock();
            RemoveOldJournals();
            lock.lock();
        } else if (fEndWanted) {
            // Done before a stop: the run's end counts on it.
            fEndWanted = false;
            lock.unlock();
            std::error_code ec;
            (void)fFile.Sync(ec);
            lock.lock();
            fEndError = ec;
            fEnded = true;
            fHelperWake.notify_all();
        } else if (fSyncWanted && !fStopWanted) {
            fSyncWanted = false;
            lock.unlock();
            std::error_code ec;
            const bool synced = fFile.SyncRecords(ec);
            lock.lock();
            if (!synced && !fSyncError)
                fSyncError = ec;
        } else if (fStopWanted) {
            return;
        }
    }
}

void TJournalFileOps::WaitForJournal()
{
    if (!fBegun)
        return;
    fBegun = false;
    std::unique_lock lock(fHelperMutex);
    fHelperWake.wait(lock, [this] { return fMade; });
}

void TJournalFileOps::StopHelper()
{
    if (!fHelper.joinable())
        return;
    {
        const std::lock_guard lock(fHelperMutex);
        fStopWanted = true;
    }
    fHelperWake.notify_all();
    fHelper.join();
}

void TJournalFileOps::Fail(std::wstring_view what, const std::error_code& ec)
{
    if (fFailed)
        return;
    fFailed = true;
    StopHelper();
    fFile.Close();
    vyx::DebugTrace(L"journal " + (fPath.empty() ? fFolder : fPath) + L" " + std::wstring(what) + L": " +
                    os::ErrorText(ec));
}

TJournalFileOps::TOpenResult TJournalFileOps::Create(const std::string& headerBytes)
{
    std::error_code ec;
    if (fFolder.empty())
        return {L"has no folder", std::make_error_code(std::errc::no_such_file_or_directory)};
    if (!os::CreateFolders(fFolder, ec))
        return {L"folder cannot be made", ec};
    // After every journal of the folder, whatever the clock says: runs of the same millisecond take the next
    // sequence number, and a clock set back does not put this run before an older one.
    std::int64_t start = fStart.UtcMilliseconds;
    std::uint64_t sequence = 0;
    const std::vector<TKeyedPath> journals = ListKeyed(fFolder);
    if (!journals.empty() && journals.back().Key.Form == 1 && journals.back().Key.Start >= StartKey(start)) {
        start = UtcFromStartKey(journals.back().Key.Start);
        sequence = journals.back().Key.Sequence + 1;
    }
    const std::wstring base = vyx::IncludeTrailingDelimiter(fFolder);
    for (int tries = 0; tries < 1000; ++tries, ++sequence) {
        const std::wstring path = base + JournalFileName(start, sequence);
        if (fFile.Create(path, headerBytes, ec)) {
            fPath = path;
            return {};
        }
        if (ec != std::errc::file_exists)
            break;
    }
    return {L"cannot be created", ec};
}

bool TJournalFileOps::Open()
{
    if (fBegun) {
        WaitForJournal();
        if (!fFile.IsOpen()) {
            Fail(fOpened.What, fOpened.Error);
            return false;
        }
        // The options changed between the start and the first move: the journal is made again, with the
        // header the run has now.
        if (fBegunHeader != fHeader) {
            StopHelper();
            RemoveHeaderOnly();
            fPath.clear();
        }
    }
    if (!fFile.IsOpen()) {
        const TOpenResult opened = Create(HeaderBytes(fHeader));
        if (!fFile.IsOpen()) {
            Fail(opened.What, opened.Error);
            return false;
        }
    }
    if (!fHelper.joinable()) {
        fStopWanted = false;
        StartHelper({});
    }
    if (fHelper.joinable()) {
        {
            const std::lock_guard lock(fHelperMutex);
            fCleanWanted = true;
        }
        fHelperWake.notify_one();
    } else {
        RemoveOldJournals(); // no thread to be had: the run waits for it instead
    }
    return true;
}

void TJournalFileOps::RemoveOldJournals()
{
    const std::vector<std::wstring> paths = ListJournals(fFolder);
    std::vector<std::pair<std::wstring, std::error_code>> failures;
    for (std::size_t i = 0; i + kJournalsKept < paths.size(); ++i) {
        std::error_code ec;
        // Gone already: another run of the program removed it at the same time.
        if (paths[i] != fPath && !os::RemoveFile(paths[i], ec) && ec != std::errc::no_such_file_or_directory)
            failures.emplace_back(paths[i], ec);
    }
    const std::lock_guard lock(fHelperMutex);
    fRemoveFailures.insert(fRemoveFailures.end(), failures.begin(), failures.end());
}

bool TJournalFileOps::ProbeForWrite(std::wstring_view path, std::unique_ptr<TOpenFile>& readable)
{
    return fInner.ProbeForWrite(path, readable);
}

std::unique_ptr<TOpenFile> TJournalFileOps::OpenForRead(std::wstring_view path, std::error_code& ec)
{
    return fInner.OpenForRead(path, ec);
}

bool TJournalFileOps::EntryExists(std::wstring_view path)
{
    return fInner.EntryExists(path);
}

bool TJournalFileOps::GetFileStamp(std::wstring_view path, os::TFileStamp& stamp)
{
    return fInner.GetFileStamp(path, stamp);
}

bool TJournalFileOps::MoveNoReplace(TOpenFile& file, std::wstring_view from, std::wstring_view to, std::error_code& ec)
{
    // A move after MovesDone: the journal is the run's again once the helper has synced it.
    (void)TakeBackFromEnd();
    if (!fFailed && (fBegun || !fFile.IsOpen()))
        (void)Open();
    std::size_t recorded = 0; // this move's number in the journal; 0 when it is not in it
    if (fFile.IsOpen()) {
        // The stamp the probe saw, identity included: the line needs no second look at the file.
        os::TFileStamp stamp;
        if (file.OpenedStamp(stamp) || fInner.GetFileStamp(from, stamp)) {
            // Built in UTF-8 at once, after the last move's outcome: this runs for every file, and wide number
            // formatting is slow.
            AppendPathField(fLine, from);
            fLine += '\t';
            AppendPathField(fLine, to);
            fLine += '\t';
            AppendNumber(fLine, stamp.Size);
            fLine += '\t';
            AppendNumber(fLine, stamp.ModTime);
            fLine += '\t';
            AppendNumber(fLine, stamp.Identity.Volume);
            fLine += '\t';
            AppendNumber(fLine, stamp.Identity.FileId);
            fLine += '\n';
            std::error_code writeError;
            if (fFile.Append(fLine, writeError)) {
                recorded = ++fMoves;
                fWritten += fLine.size();
                AskReadAhead();
            } else {
                Fail(L"cannot be written", writeError);
            }
            fLine.clear();
            if (fWritten - fSyncAskedAt >= fSyncEveryBytes && fHelper.joinable()) {
                fSyncAskedAt = fWritten;
                {
                    const std::lock_guard lock(fHelperMutex);
                    fSyncWanted = true;
                }
                fHelperWake.notify_one();
            }
        }
        // A source that cannot be examined is not there to be moved: the move fails and says so itself.
    }
    const bool moved = fInner.MoveNoReplace(file, from, to, ec);
    if (fFile.IsOpen() && recorded != 0) {
        fLine += moved ? "\tmoved\t" : "\tfailed\t";
        AppendNumber(fLine, recorded);
        fLine += '\n';
    }
    return moved;
}

namespace
{

// Plain ASCII (most paths) is its own escape and its own UTF-8: copied and checked in one pass, which the
// compiler turns into vector code, and built again the slow way only when the check fails.
void AppendEscaped(std::string& line, std::wstring_view text)
{
    const std::size_t at = line.size();
    line.resize(at + text.size());
    char* out = line.data() + at;
    unsigned notPlain = 0;
    for (const wchar_t c : text) {
        notPlain |=
            static_cast<unsigned>(c < 0x20) | static_cast<unsigned>(c > 0x7E) | static_cast<unsigned>(c == L'%');
        *out++ = static_cast<char>(c);
    }
    if (notPlain == 0)
        return;
    line.resize(at);
    line += os::WideToUtf8(EscapeJournalField(text));
}

} // namespace

void TJournalFileOps::AppendPathField(std::string& line, std::wstring_view path)
{
    // Made absolute: journals outlive the folder a run started in. The folder ends in a delimiter, so no
    // escape reaches across the two parts.
    if (!IsAbsolute(path)) {
        if (fCurrentFolder.empty())
            fCurrentFolder = vyx::IncludeTrailingDelimiter(os::GetCurrentDir());
        AppendEscaped(line, fCurrentFolder);
    }
    AppendEscaped(line, path);
}

bool TJournalFileOps::IsAbsolute(std::wstring_view path)
{
    const std::wstring_view delimiters = os::PathDelimiters();
    return !path.empty() && (delimiters.find(path.front()) != std::wstring_view::npos ||
                             (path.size() > 1 && path[1] == L':' && os::PathDelimiter() == L'\\'));
}

std::size_t TJournalFileOps::MaxNameBytes(std::wstring_view folder)
{
    return fInner.MaxNameBytes(folder);
}

TClockReading SystemClockReading()
{
    TClockReading reading;
    reading.UtcMilliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    // The offset is what the local clock shows against UTC, to the nearest minute.
    const os::TLocalTime local = os::LocalTimeNow();
    const std::uint64_t localKey =
        ((static_cast<std::uint64_t>(local.Year) * 10000 + static_cast<std::uint64_t>(local.Month) * 100 +
          static_cast<std::uint64_t>(local.Day)) *
             1000000 +
         static_cast<std::uint64_t>(local.Hour * 10000 + local.Minute * 100 + local.Second)) *
            1000 +
        static_cast<std::uint64_t>(local.Millisecond);
    const std::int64_t difference = UtcFromStartKey(localKey) - reading.UtcMilliseconds;
    reading.LocalOffsetMinutes = static_cast<std::int32_t>((difference + (difference >= 0 ? 30000 : -30000)) / 60000);
    return reading;
}

} // namespace rivanome
