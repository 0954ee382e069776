#include "renaming/Journal.h"

#include "VyxFunct/DateTime.h"
#include "VyxFunct/VyxFunzioniBase.h"
#include "os/Find.h"
#include "os/System.h"
#include "os/Text.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <tuple>

namespace rivanome
{
namespace
{

constexpr std::string_view kMagic = "Rivanome";
constexpr std::int64_t kMillisecondsPerDay = 86400000;
// A longer line is damage (a record's fields, escaped, stay far below it): skipped, never held whole.
constexpr std::size_t kMaxLineBytes = std::size_t{64} << 10;

// The time (milliseconds since 1970) laid out by format: year, month, day, hours, minutes, seconds, milliseconds.
std::wstring TimeText(std::int64_t milliseconds, const wchar_t* format)
{
    std::int64_t days = milliseconds / kMillisecondsPerDay;
    std::int64_t ms = milliseconds % kMillisecondsPerDay;
    if (ms < 0) {
        ms += kMillisecondsPerDay;
        --days;
    }
    std::int64_t year = 0;
    int month = 0;
    int day = 0;
    vyx::CivilFromDays(days, year, month, day);
    wchar_t text[48] = {};
    std::swprintf(text, std::size(text), format, static_cast<long long>(year), month, day,
                  static_cast<int>(ms / 3600000), static_cast<int>(ms / 60000 % 60), static_cast<int>(ms / 1000 % 60),
                  static_cast<int>(ms % 1000));
    return text;
}

// The name of a journal started at the given UTC time with the given sequence number, and its local header time.
std::wstring JournalFileName(std::int64_t utcMilliseconds, std::uint64_t sequence)
{
    return TimeText(utcMilliseconds, L"%04lld%02d%02dT%02d%02d%02d%03dZ-") + std::to_wstring(sequence) + L".txt";
}

std::wstring LocalStartText(const TClockReading& reading)
{
    return TimeText(reading.UtcMilliseconds + std::int64_t{reading.LocalOffsetMinutes} * 60000,
                    L"%04lld-%02d-%02d %02d:%02d:%02d");
}

template <typename TNumber>
bool ParseNumber(std::string_view text, TNumber& value)
{
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

template <typename TNumber>
void AppendNumber(std::string& out, TNumber value)
{
    char digits[24] = {};
    const auto [end, ec] = std::to_chars(std::begin(digits), std::end(digits), value);
    out.append(digits, end);
}

std::wstring Field(std::string_view text)
{
    return UnescapeJournalField(os::Utf8ToWide(text));
}

// Reads a journal line by line, each line whole and ended by a line break.
class TJournalParser
{
public:
    // Without a header: lines from the middle of a journal.
    explicit TJournalParser(TJournal& journal, bool header = true) : fJournal(journal), fHaveHeader(!header) {}
    bool HaveHeader() const { return fHaveHeader; }
    // False once the first line is no header: the rest is not worth reading.
    bool Line(std::string_view line)
    {
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        std::string_view fields[9];
        std::size_t count = 0;
        for (std::size_t start = 0; count < std::size(fields); ++count) {
            const std::size_t tab = line.find('\t', start);
            fields[count] = line.substr(start, tab == std::string_view::npos ? tab : tab - start);
            if (tab == std::string_view::npos) {
                ++count;
                break;
            }
            start = tab + 1;
            if (count + 1 == std::size(fields))
                return fHaveHeader; // too many fields: no line of ours
        }
        if (!fHaveHeader)
            return fHaveHeader = Header(fields, count);
        if (fields[0].empty()) {
            Mark(fields, count);
        } else if (count == 6 || count == 8) {
            Move(fields, count);
        }
        return true;
    }

private:
    bool Header(const std::string_view* fields, std::size_t count)
    {
        TJournalHeader& header = fJournal.Header;
        if (count < 4 || count > 6 || fields[0] != kMagic || (count > 4 && !ParseNumber(fields[4], header.Order)) ||
            (count > 5 && !ParseNumber(fields[5], header.Start)))
            return false;
        header.Started = Field(fields[1]);
        header.Input = Field(fields[2]);
        header.Options = Field(fields[3]);
        return true;
    }

    // Six fields: a line of the version before, without birth time and time of the move.
    void Move(const std::string_view* fields, std::size_t count)
    {
        TJournalEntry entry;
        os::TFileIdentity& id = entry.Stamp.Identity;
        if (!ParseNumber(fields[2], entry.Stamp.Size) || !ParseNumber(fields[3], entry.Stamp.ModTime) ||
            !ParseNumber(fields[4], id.Volume) || !ParseNumber(fields[5], id.FileId) ||
            (count == 8 && (!ParseNumber(fields[6], id.Birth) || !ParseNumber(fields[7], entry.Time))))
            return;
        entry.OldPath = Field(fields[0]);
        entry.NewPath = Field(fields[1]);
        fJournal.Entries.push_back(std::move(entry));
    }

    // A mark on the K-th move; one for a K the journal does not hold is ignored.
    void Mark(const std::string_view* fields, std::size_t count)
    {
        std::size_t k = 0;
        if (count == 2 && fields[1] == "complete") {
            fJournal.Complete = true;
            return;
        }
        if (count != 3 || !ParseNumber(fields[2], k) || k < 1 || k > fJournal.Entries.size())
            return;
        TJournalEntry& entry = fJournal.Entries[k - 1];
        const std::string_view tag = fields[1];
        if (tag == "moved" || tag == "failed") {
            entry.Move = tag == "moved" ? TMoveState::Moved : TMoveState::Failed;
        } else if (tag == "undoing") {
            entry.Undo = entry.Undo == TUndoMark::Open ? TUndoMark::Undoing : entry.Undo;
        } else if (tag == "undone" || tag == "left") {
            entry.Undo = tag == "undone" ? TUndoMark::Undone : TUndoMark::Left;
        }
    }

    TJournal& fJournal;
    bool fHaveHeader;
};

// Feeds the parser whole lines from blocks of bytes; a line longer than the limit is dropped to its end.
class TLineSplitter
{
public:
    explicit TLineSplitter(TJournalParser& parser) : fParser(parser) {}
    // False once the parser wants no more.
    bool Feed(std::string_view bytes)
    {
        while (!bytes.empty()) {
            const std::size_t end = bytes.find('\n');
            const std::string_view piece = bytes.substr(0, end);
            if (!fDropping && fPending.size() + piece.size() > kMaxLineBytes) {
                fDropping = true;
                fPending.clear();
            }
            if (end == std::string_view::npos) {
                if (!fDropping)
                    fPending += piece;
                return true;
            }
            bytes.remove_prefix(end + 1);
            if (fDropping) {
                fDropping = false;
                continue;
            }
            bool more = true;
            if (fPending.empty()) {
                more = fParser.Line(piece);
            } else {
                fPending += piece;
                more = fParser.Line(fPending);
                fPending.clear();
            }
            if (!more)
                return false;
        }
        return true;
    }
    bool EndsInLine() const { return fPending.empty() && !fDropping; }

private:
    TJournalParser& fParser;
    std::string fPending;
    bool fDropping = false;
};

// Our journals' names: eight digits of a date first, ".txt" last; the folder may hold other files.
bool IsJournalName(std::wstring_view name)
{
    return name.size() > 12 && name.substr(0, 8).find_first_not_of(L"0123456789") == std::wstring_view::npos &&
           os::UpperCase(name.substr(name.size() - 4)) == L".TXT";
}

// A journal's header, the times of its first and last moves and whether undo completed it, from its first and
// last blocks alone.
TJournalListing ReadEnds(std::wstring path)
{
    TJournalListing listed;
    listed.Path = std::move(path);
    os::TReadStream stream;
    os::TFileStamp stamp;
    std::string block(4096, '\0');
    if (!stream.Open(listed.Path, listed.Error) || !os::GetFileStamp(listed.Path, stamp))
        return listed;
    for (const bool head : {true, false}) {
        const std::uint64_t at = head || stamp.Size <= block.size() ? 0 : stamp.Size - block.size();
        const std::ptrdiff_t n = head || at != 0 ? stream.ReadAt(at, block.data(), block.size(), listed.Error) : 0;
        std::string_view bytes(block.data(), static_cast<std::size_t>(std::max<std::ptrdiff_t>(n, 0)));
        if (!head) // from the middle of a line
            bytes.remove_prefix(std::min(bytes.find('\n') + 1, bytes.size()));
        TJournal part;
        TJournalParser parser(part, head);
        TLineSplitter lines(parser);
        (void)lines.Feed(bytes);
        if (listed.Error || (head && !parser.HaveHeader())) {
            listed.Error = listed.Error ? listed.Error : std::make_error_code(std::errc::invalid_argument);
            return listed;
        }
        if (head)
            listed.Header = std::move(part.Header);
        listed.First = listed.Header.Start;
        for (const TJournalEntry& entry : part.Entries) {
            listed.First = listed.First != 0 ? listed.First : entry.Time;
            listed.Last = std::max(listed.Last, entry.Time);
        }
        listed.Complete = listed.Complete || part.Complete;
    }
    return listed;
}

// Plain ASCII (most paths) is its own escape and its own UTF-8: copied as it is checked, with no copy between.
void AppendField(std::string& line, std::wstring_view text)
{
    const std::size_t at = line.size();
    bool plain = true;
    for (const wchar_t c : text) {
        plain = plain && c >= 0x20 && c < 0x7F && c != L'%';
        line += static_cast<char>(c);
    }
    if (!plain) {
        line.resize(at);
        line += os::WideToUtf8(EscapeJournalField(text));
    }
}

bool IsAbsolute(std::wstring_view path)
{
    return !path.empty() && (os::PathDelimiters().find(path.front()) != std::wstring_view::npos ||
                             (path.size() > 1 && path[1] == L':' && os::PathDelimiter() == L'\\'));
}

std::wstring ReasonOf(const std::error_code& ec)
{
    std::wstring text = os::ErrorText(ec);
    while (!text.empty() && (text.back() == L'.' || text.back() == L' '))
        text.pop_back();
    return text;
}

} // namespace

bool TJournalFiles::CreateFolder(std::wstring_view folder, std::error_code& ec)
{
    return os::CreateFolders(folder, ec);
}

bool TJournalFiles::Create(os::TAppendFile& file, std::wstring_view path, std::string_view firstRecord,
                           std::error_code& ec)
{
    return file.Create(path, firstRecord, ec);
}

bool TJournalFiles::Append(os::TAppendFile& file, std::string_view bytes, std::error_code& ec)
{
    return file.Append(bytes, ec);
}

bool TJournalFiles::Sync(os::TAppendFile& file, std::error_code& ec)
{
    return file.Sync(ec);
}

std::wstring EscapeJournalField(std::wstring_view text)
{
    std::wstring out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
        // In UTF-16 a low surrogate after a high one is half of a character, never a byte of a broken name.
        if (sizeof(wchar_t) == 2 && c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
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
        const int high = i + 2 < text.size() && text[i] == L'%' ? vyx::HexDigitValue(text[i + 1]) : -1;
        const int low = high >= 0 ? vyx::HexDigitValue(text[i + 2]) : -1;
        if (low < 0) {
            out += text[i];
            continue;
        }
        const auto value = static_cast<unsigned>(high * 16 + low);
        out += static_cast<wchar_t>(value >= 0x80 ? 0xDC00 + value : value);
        i += 2;
    }
    return out;
}

std::wstring JournalOptions(bool supplier, bool subFolders)
{
    std::wstring options = supplier ? L"" : L"--customer";
    if (subFolders)
        options += options.empty() ? L"--subfolders" : L" --subfolders";
    return options;
}

TClockReading SystemClockReading()
{
    using namespace std::chrono;
    TClockReading reading;
    reading.UtcMilliseconds = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    // The offset is what the local clock shows against UTC, to the nearest minute.
    const os::TLocalTime local = os::LocalTimeNow();
    const std::int64_t localMs =
        vyx::DaysFromCivil(local.Year, static_cast<unsigned>(local.Month), static_cast<unsigned>(local.Day)) *
            kMillisecondsPerDay +
        ((local.Hour * 60 + local.Minute) * 60 + local.Second) * std::int64_t{1000} + local.Millisecond;
    const std::int64_t difference = localMs - reading.UtcMilliseconds;
    reading.LocalOffsetMinutes = static_cast<std::int32_t>((difference + (difference >= 0 ? 30000 : -30000)) / 60000);
    return reading;
}

std::wstring JournalFolderOf(const TJournalPlace& place)
{
    return place.Folder.empty() ? os::JournalFolder() : place.Folder;
}

bool ParseJournal(std::string_view bytes, TJournal& journal)
{
    journal.Header = {};
    journal.Entries.clear();
    journal.Complete = false;
    TJournalParser parser(journal);
    TLineSplitter lines(parser);
    (void)lines.Feed(bytes);
    journal.EndsInLine = lines.EndsInLine();
    return parser.HaveHeader();
}

bool ReadJournal(std::wstring_view path, TJournal& journal, std::error_code& ec)
{
    journal = TJournal{};
    journal.Path = path;
    os::TReadStream stream;
    if (!stream.Open(path, ec))
        return false;
    TJournalParser parser(journal);
    TLineSplitter lines(parser);
    std::string block(65536, '\0');
    for (std::uint64_t offset = 0;;) {
        const std::ptrdiff_t n = stream.ReadAt(offset, block.data(), block.size(), ec);
        if (n < 0)
            return false;
        if (n == 0 || !lines.Feed(std::string_view(block.data(), static_cast<std::size_t>(n))))
            break;
        offset += static_cast<std::uint64_t>(n);
    }
    journal.EndsInLine = lines.EndsInLine();
    if (!parser.HaveHeader()) {
        ec = std::make_error_code(std::errc::invalid_argument);
        return false;
    }
    return true;
}

std::vector<TJournalListing> ListJournals(std::wstring_view folder)
{
    std::vector<TJournalListing> journals;
    const std::wstring base = vyx::IncludeTrailingDelimiter(folder);
    os::TFindHandle find;
    os::TFindEntry entry;
    for (bool more = find.First(base + L"*.txt", 0, entry, os::kFindAnyOrder); more; more = find.Next(entry)) {
        if (!IsJournalName(entry.Name))
            continue;
        journals.push_back(ReadEnds(base + entry.Name));
    }
    std::sort(journals.begin(), journals.end(), [](const TJournalListing& a, const TJournalListing& b) {
        const auto key = [](const TJournalListing& j) { return std::make_tuple(!j.Error, j.Header.Order, j.Last); };
        return key(a) != key(b)                 ? key(a) < key(b)
               : a.Path.size() != b.Path.size() ? a.Path.size() < b.Path.size()
                                                : a.Path < b.Path;
    });
    return journals;
}

TJournalFileOps::TJournalFileOps(TFileOps& inner, const TJournalPlace& place) : fInner(inner), fPlace(place)
{
    static TJournalFiles osFiles;
    if (fPlace.Files == nullptr)
        fPlace.Files = &osFiles;
}

TJournalFileOps::~TJournalFileOps()
{
    std::error_code ec;
    (void)Close(ec);
}

bool TJournalFileOps::Open(const std::wstring& input, const std::wstring& options, std::error_code& ec)
{
    const std::wstring folder = JournalFolderOf(fPlace);
    if (folder.empty()) {
        ec = std::make_error_code(std::errc::no_such_file_or_directory);
        return false;
    }
    if (!fPlace.Files->CreateFolder(folder, ec))
        return false;
    const TClockReading start = fPlace.Clock ? fPlace.Clock() : SystemClockReading();
    // One more than every run the folder knows of: the order undo goes by, whatever the names say.
    std::uint64_t order = 0;
    for (const TJournalListing& journal : ListJournals(folder))
        order = std::max(order, journal.Header.Order);
    const std::string header =
        os::WideToUtf8(std::wstring(L"Rivanome\t") + EscapeJournalField(LocalStartText(start)) + L"\t" +
                       EscapeJournalField(input) + L"\t" + EscapeJournalField(options) + L"\t" +
                       std::to_wstring(order + 1) + L"\t" + std::to_wstring(os::FileTimeNow()) + L"\n");
    const std::wstring base = vyx::IncludeTrailingDelimiter(folder);
    for (std::uint64_t sequence = 0; sequence < 1000; ++sequence) {
        const std::wstring path = base + JournalFileName(start.UtcMilliseconds, sequence);
        if (fPlace.Files->Create(fFile, path, header, ec)) {
            fPath = path;
            return true;
        }
        if (ec != std::errc::file_exists)
            break;
    }
    return false;
}

bool TJournalFileOps::Close(std::error_code& ec)
{
    ec.clear();
    if (!fFile.IsOpen())
        return true;
    if (fMoves == 0) {
        // A run that moved nothing has nothing to undo. Removed while held where the system allows it; Windows'
        // handle does not share deletion, so there it goes just after its release.
        if (!os::RemoveFile(fPath, ec)) {
            fFile.Close();
            (void)os::RemoveFile(fPath, ec);
        }
        fFile.Close();
        return true;
    }
    const bool synced = (fLine.empty() || fPlace.Files->Append(fFile, fLine, ec)) && fPlace.Files->Sync(fFile, ec);
    fLine.clear();
    fFile.Close();
    const std::vector<TJournalListing> journals = ListJournals(JournalFolderOf(fPlace));
    for (std::size_t i = 0; i + kJournalsKept < journals.size(); ++i) {
        std::error_code ignored; // another run may have removed it meanwhile
        if (journals[i].Path != fPath)
            (void)os::RemoveFile(journals[i].Path, ignored);
    }
    return synced;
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

std::size_t TJournalFileOps::MaxNameBytes(std::wstring_view folder)
{
    return fInner.MaxNameBytes(folder);
}

bool TJournalFileOps::MoveNoReplace(TOpenFile& file, std::wstring_view from, std::wstring_view to, std::error_code& ec)
{
    if (fDisabled)
        return fInner.MoveNoReplace(file, from, to, ec);
    // The stamp the probe saw, identity included: the record needs no second look at the file.
    os::TFileStamp stamp;
    if (!file.OpenedStamp(stamp) && !fInner.GetFileStamp(from, stamp)) {
        ec = std::make_error_code(std::errc::no_such_file_or_directory);
        return false;
    }
    std::error_code writeError;
    if (fFile.IsOpen()) {
        // After the last move's outcome, built in UTF-8 at once: this runs for every file.
        AppendPath(from);
        fLine += '\t';
        AppendPath(to);
        const auto field = [this](auto number) {
            fLine += '\t';
            AppendNumber(fLine, number);
        };
        field(stamp.Size);
        field(stamp.ModTime);
        field(stamp.Identity.Volume);
        field(stamp.Identity.FileId);
        field(stamp.Identity.Birth);
        field(os::FileTimeNow());
        fLine += '\n';
        if (fPlace.Files->Append(fFile, fLine, writeError)) {
            fLine.clear();
            const bool moved = fInner.MoveNoReplace(file, from, to, ec);
            fLine += moved ? "\tmoved\t" : "\tfailed\t";
            AppendNumber(fLine, ++fMoves);
            fLine += '\n';
            return moved;
        }
        // What it holds stays for undo (a journal of no move goes); the last outcome is lost with the record.
        fLine.clear();
        std::error_code ignored;
        (void)Close(ignored);
    } else {
        writeError = std::make_error_code(std::errc::bad_file_descriptor);
    }
    // No move without its record: the run stops here, and what it moved so far can be undone.
    throw TJournalError(os::WideToUtf8(L"Il registro per annullare non si pu\u00F2 scrivere (" + ReasonOf(writeError) +
                                       L"): esecuzione interrotta prima di \"" + vyx::ShownName(vyx::NamePart(from)) +
                                       L"\"; i files rinominati finora si possono annullare."));
}

void TJournalFileOps::AppendPath(std::wstring_view path)
{
    // Made absolute: journals outlive the folder a run started in. The folder ends in a delimiter, so no escape
    // reaches across the two parts.
    if (!IsAbsolute(path)) {
        if (fCurrentFolder.empty())
            fCurrentFolder = vyx::IncludeTrailingDelimiter(os::GetCurrentDir());
        AppendField(fLine, fCurrentFolder);
    }
    AppendField(fLine, path);
}

} // namespace rivanome
