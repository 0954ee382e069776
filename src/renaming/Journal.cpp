#include "renaming/Journal.h"

#include "VyxFunct/DateTime.h"
#include "VyxFunct/VyxFunzioniBase.h"
#include "os/Find.h"
#include "os/System.h"
#include "os/Text.h"

#include <algorithm>
#include <charconv>
#include <tuple>

namespace rivanome
{
namespace
{

// A longer line is damage (a record's fields, escaped, stay far below it): skipped, never held whole.
constexpr std::size_t kMaxLineBytes = std::size_t{64} << 10;
// What a listing reads at each end of a journal.
constexpr std::size_t kEndBytes = 4096;

template <typename TNumber>
bool ParseNumber(std::string_view text, TNumber& value)
{
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
}

template <typename TNumber>
void AppendNumber(std::string& out, TNumber value)
{
    char digits[24] = {};
    out.append(digits, std::to_chars(std::begin(digits), std::end(digits), value).ptr);
}

std::wstring Field(std::string_view text)
{
    return UnescapeJournalField(os::Utf8ToWide(text));
}

// Reads a journal from blocks of bytes, each line once it is whole.
class TJournalReader
{
public:
    explicit TJournalReader(TJournal& journal) : fJournal(journal) {}
    // The bytes fed next do not follow those before: the line they start in is cut.
    void Skip()
    {
        fPending.clear();
        fDropping = true;
    }
    // Whether the bytes began with a header; notes whether they ended a line.
    bool Finish()
    {
        fJournal.EndsInLine = fPending.empty() && !fDropping;
        return fHaveHeader;
    }
    bool HaveHeader() const { return fHaveHeader; }
    // False once the first line is no header: the rest is not worth reading.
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
                fPending.append(fDropping ? std::string_view() : piece);
                return true;
            }
            bytes.remove_prefix(end + 1);
            const std::string_view line = fPending.empty() ? piece : std::string_view(fPending.append(piece));
            if (!fDropping && !Line(line))
                return false;
            fPending.clear();
            fDropping = false;
        }
        return true;
    }

private:
    bool Line(std::string_view line)
    {
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // Nine or more fields is no line of ours.
        std::string_view fields[9];
        std::size_t count = 0;
        for (std::size_t start = 0, tab = 0; tab != std::string_view::npos && count < std::size(fields);
             start = tab + 1) {
            tab = line.find('\t', start);
            fields[count++] = line.substr(start, tab - start);
        }
        if (!fHaveHeader)
            return fHaveHeader = Header(fields, count);
        if (fields[0].empty()) {
            Mark(fields[1], count == 3 ? fields[2] : std::string_view(), count);
        } else if (count == 6 || count == 8) { // six: older journals, without birth and time
            TJournalEntry entry;
            os::TFileIdentity& id = entry.Stamp.Identity;
            if (!ParseNumber(fields[2], entry.Stamp.Size) || !ParseNumber(fields[3], entry.Stamp.ModTime) ||
                !ParseNumber(fields[4], id.Volume) || !ParseNumber(fields[5], id.FileId) ||
                (count == 8 && (!ParseNumber(fields[6], id.Birth) || !ParseNumber(fields[7], entry.Time))))
                return true;
            entry.OldPath = Field(fields[0]);
            entry.NewPath = Field(fields[1]);
            fJournal.Entries.push_back(std::move(entry));
        }
        return true;
    }

    bool Header(const std::string_view* fields, std::size_t count)
    {
        TJournalHeader& header = fJournal.Header;
        if (count < 4 || count > 6 || fields[0] != "Rivanome" || (count > 4 && !ParseNumber(fields[4], header.Order)) ||
            (count > 5 && !ParseNumber(fields[5], header.Start)))
            return false;
        header.Started = Field(fields[1]);
        header.Input = Field(fields[2]);
        header.Options = Field(fields[3]);
        return true;
    }

    // A mark on the K-th move; one for a K the journal does not hold is ignored.
    void Mark(std::string_view tag, std::string_view number, std::size_t count)
    {
        std::size_t k = 0;
        fJournal.Complete = fJournal.Complete || (count == 2 && tag == "complete");
        if (!ParseNumber(number, k) || k < 1 || k > fJournal.Entries.size())
            return;
        TJournalEntry& entry = fJournal.Entries[k - 1];
        if (tag == "moved" || tag == "failed") {
            entry.Move = tag == "moved" ? TMoveState::Moved : TMoveState::Failed;
        } else if (tag == "undoing" && entry.Undo == TUndoMark::Open) {
            entry.Undo = TUndoMark::Undoing;
        } else if (tag == "undone" || tag == "left") {
            entry.Undo = tag == "undone" ? TUndoMark::Undone : TUndoMark::Left;
        }
    }

    TJournal& fJournal;
    bool fHaveHeader = false;
    bool fDropping = false; // in a line too long to hold, or one cut by Skip
    std::string fPending;   // the start of a line not yet ended
};

// Reads the journal at path: all of it, or with endsOnly its first and last blocks only (its header, its last
// moves and whether undo completed it), whatever its size. False with ec set (invalid_argument: no journal).
bool Read(std::wstring_view path, TJournal& journal, std::error_code& ec, bool endsOnly)
{
    journal = TJournal{};
    journal.Path = path;
    os::TReadStream stream;
    os::TFileStamp stamp;
    if (!stream.Open(path, ec))
        return false;
    // Where the last block starts, when the first ends before it.
    const std::uint64_t tail =
        endsOnly && os::GetFileStamp(path, stamp) && stamp.Size > 2 * kEndBytes ? stamp.Size - kEndBytes : 0;
    TJournalReader reader(journal);
    std::string block(endsOnly ? kEndBytes : std::size_t{64} << 10, '\0');
    for (std::uint64_t offset = 0;;) {
        const std::ptrdiff_t n = stream.ReadAt(offset, block.data(), block.size(), ec);
        if (n < 0)
            return false;
        if (n == 0 || !reader.Feed({block.data(), static_cast<std::size_t>(n)}))
            break;
        offset += static_cast<std::uint64_t>(n);
        // The header is read whole, however long the input it names.
        if (offset < tail && reader.HaveHeader()) {
            offset = tail;
            reader.Skip();
        }
    }
    ec = reader.Finish() ? std::error_code() : std::make_error_code(std::errc::invalid_argument);
    return !ec;
}

std::wstring TimeText(std::int64_t utcMilliseconds, std::wstring_view pattern)
{
    return vyx::FormatDateTime(pattern, vyx::UnixMillisecondsToDateTime(utcMilliseconds));
}

} // namespace

std::wstring EscapeJournalField(std::wstring_view text)
{
    std::wstring out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
        // In UTF-16 a low surrogate after a high one is half of a character, never a byte of a broken name.
        if (sizeof(wchar_t) == 2 && c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            out.append({c, text[++i]});
            continue;
        }
        const bool rawByte = c >= 0xDC80 && c <= 0xDCFF; // a byte of a name that is not UTF-8
        if (c < 0x20 || c == L'%' || c == 0x7F || rawByte) {
            out += L'%' + vyx::UpperHex(static_cast<unsigned>(c) - (rawByte ? 0xDC00u : 0u), 2);
        } else {
            out += c;
        }
    }
    return out;
}

std::wstring UnescapeJournalField(std::wstring_view text)
{
    std::wstring out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const int high = i + 2 < text.size() && text[i] == L'%' ? vyx::HexDigitValue(text[i + 1]) : -1;
        const int low = high >= 0 ? vyx::HexDigitValue(text[i + 2]) : -1;
        const auto value = static_cast<unsigned>(high * 16 + low);
        out += low < 0 ? text[i] : static_cast<wchar_t>(value >= 0x80 ? 0xDC00 + value : value);
        i += low < 0 ? 0 : 2;
    }
    return out;
}

std::wstring JournalOptions(bool supplier, bool subFolders)
{
    return vyx::TrimRight(std::wstring(supplier ? L"" : L"--customer ") + (subFolders ? L"--subfolders" : L""));
}

std::wstring JournalFolderOf(const TJournalPlace& place)
{
    return place.Folder.empty() ? os::JournalFolder() : place.Folder;
}

bool ParseJournal(std::string_view bytes, TJournal& journal)
{
    journal = TJournal{};
    TJournalReader reader(journal);
    (void)reader.Feed(bytes);
    return reader.Finish();
}

bool ReadJournal(std::wstring_view path, TJournal& journal, std::error_code& ec)
{
    return Read(path, journal, ec, false);
}

std::vector<TJournalListing> ListJournals(std::wstring_view folder)
{
    std::vector<TJournalListing> journals;
    const std::wstring base = vyx::IncludeTrailingDelimiter(folder);
    os::TFindHandle find;
    os::TFindEntry entry;
    for (bool more = find.First(base + L"*.txt", 0, entry, os::kFindAnyOrder); more; more = find.Next(entry)) {
        // Ours start with the eight digits of a date; the folder may hold other files.
        const std::wstring& name = entry.Name;
        if (name.size() <= 12 || name.find_first_not_of(L"0123456789") < 8 ||
            os::UpperCase(name.substr(name.size() - 4)) != L".TXT")
            continue;
        TJournalListing& listed = journals.emplace_back();
        listed.Path = base + name;
        TJournal ends;
        if (!Read(listed.Path, ends, listed.Error, true))
            continue;
        listed.Header = std::move(ends.Header);
        listed.Complete = ends.Complete;
        for (const TJournalEntry& move : ends.Entries)
            listed.Last = std::max(listed.Last, move.Time);
    }
    const auto key = [](const TJournalListing& j) {
        return std::make_tuple(!j.Error, j.Header.Order, j.Last, j.Path.size(), std::cref(j.Path));
    };
    std::sort(journals.begin(), journals.end(), [&key](const auto& a, const auto& b) { return key(a) < key(b); });
    return journals;
}

TJournalFileOps::~TJournalFileOps()
{
    std::error_code ec;
    (void)Close(ec);
}

bool TJournalFileOps::Open(const std::wstring& input, const std::wstring& options, std::error_code& ec)
{
    const std::wstring folder = JournalFolderOf(fPlace);
    ec = folder.empty() ? std::make_error_code(std::errc::no_such_file_or_directory) : std::error_code();
    if (ec || Faulted(TJournalCall::CreateFolder, ec) || !os::CreateFolders(folder, ec))
        return false;
    const vyx::TClockReading start = fPlace.Clock ? fPlace.Clock() : vyx::SystemClockReading();
    // The listing the run's number comes from also says which journals this one will push out of those kept.
    const std::vector<TJournalListing> journals = ListJournals(folder);
    std::uint64_t order = 0;
    fOldest.clear();
    for (const TJournalListing& journal : journals) {
        order = std::max(order, journal.Header.Order);
        if (fOldest.size() + kJournalsKept < journals.size() + 1)
            fOldest.push_back(journal.Path);
    }
    const std::wstring started =
        TimeText(start.UtcMilliseconds + start.LocalOffsetMinutes * std::int64_t{60000}, L"yyyy-mm-dd hh:nn:ss");
    const std::string header =
        os::WideToUtf8(L"Rivanome\t" + EscapeJournalField(started) + L"\t" + EscapeJournalField(input) + L"\t" +
                       EscapeJournalField(options) + L"\t" + std::to_wstring(order + 1) + L"\t" +
                       std::to_wstring(os::FileTimeNow()) + L"\n");
    const std::wstring name = TimeText(start.UtcMilliseconds, L"yyyymmdd'T'hhnnsszzz'Z-'");
    for (std::uint64_t sequence = 0; sequence < 1000; ++sequence) {
        fPath = vyx::IncludeTrailingDelimiter(folder) + name + std::to_wstring(sequence) + L".txt";
        if (!Faulted(TJournalCall::Create, ec) && fFile.Create(fPath, header, ec))
            return true;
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
        // Nothing to undo. Removed while held where the system allows it, so no undo takes it meanwhile;
        // Windows' handle does not share deletion, so there it goes just after.
        if (!os::RemoveFile(fPath, ec)) {
            fFile.Close();
            (void)os::RemoveFile(fPath, ec);
        }
        fFile.Close();
        return true;
    }
    const bool synced = Append(fLine, ec) && !Faulted(TJournalCall::Sync, ec) && fFile.Sync(ec);
    fLine.clear();
    fFile.Close();
    for (const std::wstring& oldest : fOldest) {
        std::error_code ignored; // another run may have removed it meanwhile
        (void)os::RemoveFile(oldest, ignored);
    }
    return synced;
}

bool TJournalFileOps::MoveNoReplace(TOpenFile& file, std::wstring_view from, std::wstring_view to, std::error_code& ec)
{
    return MoveUnconfirmed(file, from, to, ec) && ConfirmMove(file, from, to, ec);
}

bool TJournalFileOps::ConfirmMove(TOpenFile& file, std::wstring_view from, std::wstring_view to, std::error_code& ec)
{
    const bool confirmed = fInner.ConfirmMove(file, from, to, ec);
    const auto it = std::find_if(fUnconfirmed.begin(), fUnconfirmed.end(),
                                 [&file](const auto& move) { return move.first == &file; });
    if (it != fUnconfirmed.end()) {
        fLine += confirmed ? "\tmoved\t" : "\tfailed\t";
        AppendNumber(fLine, it->second);
        fLine += '\n';
        fUnconfirmed.erase(it);
    }
    return confirmed;
}

bool TJournalFileOps::MoveUnconfirmed(TOpenFile& file, std::wstring_view from, std::wstring_view to,
                                      std::error_code& ec)
{
    if (fDisabled)
        return fInner.MoveUnconfirmed(file, from, to, ec);
    // The stamp the probe saw, identity included: the record needs no second look at the file.
    os::TFileStamp stamp;
    if (!file.OpenedStamp(stamp) && !fInner.GetFileStamp(from, stamp)) {
        ec = std::make_error_code(std::errc::no_such_file_or_directory);
        return false;
    }
    std::error_code writeError = std::make_error_code(std::errc::bad_file_descriptor);
    if (fFile.IsOpen()) {
        // Built in UTF-8 at once, after the outcomes known since the last write: this runs for every file.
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
        if (Append(fLine, writeError)) {
            fLine.clear();
            const std::size_t k = ++fMoves;
            if (!fInner.MoveUnconfirmed(file, from, to, ec)) {
                fLine.assign("\tfailed\t");
                AppendNumber(fLine, k);
                fLine += '\n';
                return false;
            }
            // An entry of the same address is of a file gone unconfirmed (a run ended by an error).
            std::erase_if(fUnconfirmed, [&file](const auto& move) { return move.first == &file; });
            fUnconfirmed.emplace_back(&file, k);
            return true;
        }
        // What it holds stays for undo; the last outcomes are lost with the record.
        fLine.clear();
        std::error_code ignored;
        (void)Close(ignored);
    }
    // No move without its record: the run stops here, and what it moved so far can be undone.
    std::wstring reason = os::ErrorText(writeError);
    while (!reason.empty() && (reason.back() == L'.' || reason.back() == L' '))
        reason.pop_back();
    throw TJournalError(os::WideToUtf8(L"Il registro per annullare non si pu\u00F2 scrivere (" + reason +
                                       L"): esecuzione interrotta prima di \"" + vyx::ShownName(vyx::NamePart(from)) +
                                       L"\"; i files rinominati finora si possono annullare."));
}

bool TJournalFileOps::Faulted(TJournalCall call, std::error_code& ec) const
{
    ec = fPlace.Fault ? fPlace.Fault(call) : std::error_code();
    return static_cast<bool>(ec);
}

bool TJournalFileOps::Append(std::string_view bytes, std::error_code& ec)
{
    return bytes.empty() || (!Faulted(TJournalCall::Append, ec) && fFile.Append(bytes, ec));
}

void TJournalFileOps::AppendPath(std::wstring_view path)
{
    // Made absolute: journals outlive the folder a run started in. The folder is asked once: a run's paths are
    // all relative or all absolute.
    const bool absolute = vyx::IsAbsolutePath(path);
    if (!absolute && fCurrentFolder.empty())
        fCurrentFolder = vyx::IncludeTrailingDelimiter(os::GetCurrentDir());
    // The folder ends in a delimiter, so no escape reaches across the two parts.
    for (const std::wstring_view part : {absolute ? std::wstring_view() : std::wstring_view(fCurrentFolder), path}) {
        // Plain ASCII (most paths) is its own escape and its own UTF-8: copied as it is checked.
        const std::size_t at = fLine.size();
        for (const wchar_t c : part) {
            if (c < 0x20 || c >= 0x7F || c == L'%') {
                fLine.resize(at);
                fLine += os::WideToUtf8(EscapeJournalField(part));
                break;
            }
            fLine += static_cast<char>(c);
        }
    }
}

} // namespace rivanome
