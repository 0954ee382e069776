#include "renaming/Journal.h"

#include "VyxFunct/VyxFunzioniBase.h"
#include "os/Find.h"
#include "os/Text.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <iterator>
#include <string>

namespace rivanome
{
namespace
{

constexpr wchar_t kMagic[] = L"Rivanome";
constexpr wchar_t kUndoneTag[] = L"undone";
constexpr wchar_t kCompleteTag[] = L"complete";
constexpr std::size_t kMaxJournalBytes = std::size_t{64} << 20;

std::wstring TwoDigits(int value)
{
    wchar_t text[8] = {};
    std::swprintf(text, 8, L"%02d", value);
    return text;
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

bool IsJournalName(std::wstring_view name)
{
    // Our own names only ("20261217-063012-345.txt", maybe with "-2"): the folder may hold other files.
    return name.size() >= 23 && name.substr(0, 8).find_first_not_of(L"0123456789") == std::wstring_view::npos &&
           name[8] == L'-' && os::UpperCase(name.substr(name.size() - 4)) == L".TXT";
}

} // namespace

std::wstring EscapeJournalField(std::wstring_view text)
{
    std::wstring out;
    out.reserve(text.size());
    for (const wchar_t c : text) {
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

bool ReadJournal(std::wstring_view path, TJournal& journal, std::error_code& ec)
{
    journal = TJournal{};
    journal.Path = path;
    std::string bytes;
    if (!os::ReadWholeFile(path, kMaxJournalBytes, bytes, ec))
        return false;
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
        // NULs are space the writer reserved and never filled (it was killed): what runs into them was cut.
        if (end < text.size() && text[end] == L'\0')
            continue;
        if (!line.empty() && line.back() == L'\r')
            line.remove_suffix(1);
        const std::vector<std::wstring_view> fields = SplitTabs(line);
        if (first) {
            first = false;
            if (fields.size() != 4 || fields[0] != kMagic) {
                ec = std::make_error_code(std::errc::invalid_argument);
                return false;
            }
            journal.Header = {UnescapeJournalField(fields[1]), UnescapeJournalField(fields[2]),
                              UnescapeJournalField(fields[3])};
            continue;
        }
        if (fields.size() == 4 && !fields[0].empty()) {
            TJournalEntry entry{UnescapeJournalField(fields[0]), UnescapeJournalField(fields[1]), {}};
            // A line cut short by a crash is no rename we can vouch for.
            if (ParseNumber(fields[2], entry.Stamp.Size) && ParseNumber(fields[3], entry.Stamp.ModTime)) {
                journal.Entries.push_back(std::move(entry));
                journal.Undone.push_back(false);
            }
        } else if (fields.size() == 3 && fields[0].empty() && fields[1] == kUndoneTag) {
            std::size_t k = 0;
            if (ParseNumber(fields[2], k) && k >= 1 && k <= journal.Undone.size())
                journal.Undone[k - 1] = true;
        } else if (fields.size() == 2 && fields[0].empty() && fields[1] == kCompleteTag) {
            journal.Complete = true;
        }
    }
    if (first) {
        ec = std::make_error_code(std::errc::invalid_argument);
        return false;
    }
    return true;
}

std::vector<std::wstring> ListJournals(std::wstring_view folder)
{
    std::vector<std::wstring> paths;
    const std::wstring base = vyx::IncludeTrailingDelimiter(folder);
    os::TFindHandle find;
    os::TFindEntry entry;
    for (bool more = find.First(base + L"*.txt", 0, entry); more; more = find.Next(entry)) {
        if (IsJournalName(entry.Name))
            paths.push_back(base + entry.Name);
    }
    // The names are times: their order is the runs' order ("-2" after the plain name of the same instant).
    std::sort(paths.begin(), paths.end());
    return paths;
}

bool FindLastJournal(std::wstring_view folder, TJournal& journal)
{
    const std::vector<std::wstring> paths = ListJournals(folder);
    for (auto it = paths.rbegin(); it != paths.rend(); ++it) {
        std::error_code ec;
        if (ReadJournal(*it, journal, ec) && !journal.Complete)
            return true;
    }
    journal = TJournal{};
    return false;
}

TJournalFileOps::TJournalFileOps(TFileOps& inner, std::wstring folder) : fInner(inner), fFolder(std::move(folder))
{
    const os::TLocalTime t = os::LocalTimeNow();
    fHeader.Started = std::to_wstring(t.Year) + L"-" + TwoDigits(t.Month) + L"-" + TwoDigits(t.Day) + L" " +
                      TwoDigits(t.Hour) + L":" + TwoDigits(t.Minute) + L":" + TwoDigits(t.Second);
    wchar_t milli[8] = {};
    std::swprintf(milli, 8, L"%03d", t.Millisecond);
    fFileName = std::to_wstring(t.Year) + TwoDigits(t.Month) + TwoDigits(t.Day) + L"-" + TwoDigits(t.Hour) +
                TwoDigits(t.Minute) + TwoDigits(t.Second) + L"-" + milli;
}

TJournalFileOps::~TJournalFileOps()
{
    if (fFile.IsOpen()) {
        std::error_code ec;
        if (!fFile.Sync(ec))
            Fail(L"cannot be synced", ec);
        fFile.Close();
    }
    if (fCleaner.joinable())
        fCleaner.join();
    for (const auto& [path, ec] : fRemoveFailures)
        vyx::DebugTrace(L"journal " + path + L" cannot be removed: " + os::ErrorText(ec));
}

void TJournalFileOps::SetRunText(std::wstring input, std::wstring options)
{
    fHeader.Input = std::move(input);
    fHeader.Options = std::move(options);
}

void TJournalFileOps::Fail(std::wstring_view what, const std::error_code& ec)
{
    if (fFailed)
        return;
    fFailed = true;
    fFile.Close();
    vyx::DebugTrace(L"journal " + (fPath.empty() ? fFolder : fPath) + L" " + std::wstring(what) + L": " +
                    os::ErrorText(ec));
}

bool TJournalFileOps::Open()
{
    std::error_code ec;
    if (fFolder.empty()) {
        Fail(L"has no folder", std::make_error_code(std::errc::no_such_file_or_directory));
        return false;
    }
    if (!os::CreateFolders(fFolder, ec)) {
        Fail(L"folder cannot be made", ec);
        return false;
    }
    const std::wstring base = vyx::IncludeTrailingDelimiter(fFolder) + fFileName;
    // Two runs started in the same millisecond take the next free name.
    for (int n = 1; n <= 100; ++n) {
        const std::wstring path = n == 1 ? base + L".txt" : base + L"-" + std::to_wstring(n) + L".txt";
        if (fFile.Create(path, ec)) {
            fPath = path;
            break;
        }
        if (ec != std::errc::file_exists)
            break;
    }
    if (!fFile.IsOpen()) {
        Fail(L"cannot be created", ec);
        return false;
    }
    const std::wstring header = std::wstring(kMagic) + L"\t" + EscapeJournalField(fHeader.Started) + L"\t" +
                                EscapeJournalField(fHeader.Input) + L"\t" + EscapeJournalField(fHeader.Options) + L"\n";
    if (!fFile.Append(os::WideToUtf8(header), ec)) {
        Fail(L"cannot be written", ec);
        return false;
    }
    try {
        fCleaner = std::thread([this] { RemoveOldJournals(); });
    } catch (const std::system_error&) {
        RemoveOldJournals(); // no thread to be had: the run waits for it instead
    }
    return true;
}

void TJournalFileOps::RemoveOldJournals()
{
    const std::vector<std::wstring> paths = ListJournals(fFolder);
    for (std::size_t i = 0; i + kJournalsKept < paths.size(); ++i) {
        std::error_code ec;
        if (paths[i] != fPath && !os::RemoveFile(paths[i], ec))
            fRemoveFailures.emplace_back(paths[i], ec);
    }
}

bool TJournalFileOps::ProbeForWrite(std::wstring_view path, std::unique_ptr<TOpenFile>& readable)
{
    const bool writable = fInner.ProbeForWrite(path, readable);
    if (writable && readable && readable->OpenedStamp(fProbedStamp)) {
        fProbedPath = path;
    } else {
        fProbedPath.clear();
    }
    return writable;
}

std::unique_ptr<TOpenFile> TJournalFileOps::OpenForRead(std::wstring_view path, std::error_code& ec)
{
    return fInner.OpenForRead(path, ec);
}

bool TJournalFileOps::FileExists(std::wstring_view path)
{
    return fInner.FileExists(path);
}

bool TJournalFileOps::MoveNoReplace(std::wstring_view from, std::wstring_view to, std::error_code& ec)
{
    if (!fInner.MoveNoReplace(from, to, ec))
        return false;
    if (fFailed || (!fFile.IsOpen() && !Open()))
        return true;
    os::TFileStamp stamp = fProbedStamp;
    const bool probed = !fProbedPath.empty() && from == fProbedPath;
    fProbedPath.clear();
    if (!probed && !os::GetFileStamp(to, stamp)) {
        // Gone or replaced at once by someone else: nothing that undo could vouch for.
        vyx::DebugTrace(L"journal: " + std::wstring(to) + L" cannot be examined after its move");
        return true;
    }
    // Built in UTF-8 at once: this runs for every file, and wide number formatting is slow.
    std::string line = os::WideToUtf8(EscapeJournalField(AbsolutePath(from)));
    line += '\t';
    line += os::WideToUtf8(EscapeJournalField(AbsolutePath(to)));
    line += '\t';
    AppendNumber(line, stamp.Size);
    line += '\t';
    AppendNumber(line, stamp.ModTime);
    line += '\n';
    std::error_code writeError;
    if (!fFile.Append(line, writeError))
        Fail(L"cannot be written", writeError);
    return true;
}

std::wstring TJournalFileOps::AbsolutePath(std::wstring_view path)
{
    const std::wstring_view delimiters = os::PathDelimiters();
    const bool absolute = !path.empty() && (delimiters.find(path.front()) != std::wstring_view::npos ||
                                            (path.size() > 1 && path[1] == L':' && os::PathDelimiter() == L'\\'));
    if (absolute)
        return std::wstring(path);
    if (fCurrentFolder.empty())
        fCurrentFolder = vyx::IncludeTrailingDelimiter(os::GetCurrentDir());
    return fCurrentFolder + std::wstring(path);
}

std::size_t TJournalFileOps::MaxNameBytes(std::wstring_view folder)
{
    return fInner.MaxNameBytes(folder);
}

} // namespace rivanome
