#include "renaming/Undo.h"

#include "VyxFunct/VyxFunzioniBase.h"
#include "os/Files.h"
#include "os/System.h"
#include "os/Text.h"

#include <string>
#include <system_error>

namespace rivanome
{
namespace
{

// Appends undo's records to the journal; a journal that cannot be written is traced once, and undo goes on
// (a second undo then finds the files already back, and moves nothing).
class TUndoRecorder
{
public:
    explicit TUndoRecorder(std::wstring path) : fPath(std::move(path))
    {
        std::error_code ec;
        if (!fFile.OpenExisting(fPath, ec))
            Fail(ec);
    }
    ~TUndoRecorder()
    {
        std::error_code ec;
        if (fFile.IsOpen() && !fFile.Sync(ec))
            Fail(ec);
    }
    TUndoRecorder(const TUndoRecorder&) = delete;
    TUndoRecorder& operator=(const TUndoRecorder&) = delete;

    void Record(const std::wstring& line)
    {
        std::error_code ec;
        if (fFile.IsOpen() && !fFile.Append(os::WideToUtf8(line + L"\n"), ec))
            Fail(ec);
    }

private:
    void Fail(const std::error_code& ec)
    {
        fFile.Close();
        vyx::DebugTrace(L"journal " + fPath + L" cannot be written: " + os::ErrorText(ec));
    }

    std::wstring fPath;
    os::TAppendFile fFile;
};

} // namespace

std::wstring DescribeJournal(const TJournal& journal)
{
    int left = 0;
    for (const bool undone : journal.Undone)
        left += undone ? 0 : 1;
    return L"Esecuzione del " + journal.Header.Started + L"\nInput: \"" + journal.Header.Input + L"\"\n" +
           std::to_wstring(left) + L" files da riportare al nome originale.";
}

TUndoSummary UndoJournal(const TJournal& journal, TUndoEvents& events)
{
    TUndoSummary summary;
    if (journal.Complete) {
        summary.AlreadyUndone = true;
        events.Log(L"Esecuzione gi\u00E0 annullata.");
        return summary;
    }
    TUndoRecorder recorder(journal.Path);
    int n = 0;
    for (std::size_t i = journal.Entries.size(); i-- > 0;) {
        if (journal.Undone[i])
            continue;
        if (events.StopRequested()) {
            summary.Stopped = true;
            break;
        }
        const TJournalEntry& entry = journal.Entries[i];
        ++n;
        const std::wstring prefix = vyx::FileNamePrefix(n, entry.NewPath);
        os::TFileStamp stamp;
        std::error_code ec;
        std::wstring why;
        if (!os::GetFileStamp(entry.NewPath, stamp)) {
            why = L"Non annullato: file non trovato.";
        } else if (stamp != entry.Stamp) {
            why = L"Non annullato: il file \u00E8 stato modificato.";
        } else if (os::FileExists(entry.OldPath) || os::DirExists(entry.OldPath)) {
            why = L"Non annullato: il nome originale \u00E8 occupato.";
        } else if (!os::MoveFileNoReplace(entry.NewPath, entry.OldPath, ec)) {
            why = ec == std::errc::file_exists ? L"Non annullato: il nome originale \u00E8 occupato."
                                               : L"Non annullato: " + vyx::WithFullStop(os::ErrorText(ec));
        }
        if (why.empty()) {
            recorder.Record(L"\tundone\t" + std::to_wstring(i + 1));
            events.Log(prefix + L" ->  \"" + vyx::ShownName(vyx::NamePart(entry.OldPath)) + L"\"");
            ++summary.Undone;
        } else {
            events.Log(prefix + why);
            ++summary.NotUndone;
        }
        events.Yield();
    }
    if (!summary.Stopped)
        recorder.Record(L"\tcomplete");
    events.Log(L"Annullati " + std::to_wstring(summary.Undone) + L" files.");
    return summary;
}

TUndoSummary UndoRun(std::wstring_view journalPath, TUndoEvents& events)
{
    TJournal journal;
    if (journalPath.empty()) {
        if (!FindLastJournal(os::JournalFolder(), journal)) {
            events.Log(L"Nessuna esecuzione da annullare.");
            return TUndoSummary{.NoJournal = true};
        }
    } else {
        std::error_code ec;
        if (!ReadJournal(journalPath, journal, ec)) {
            const std::wstring why = ec == std::errc::invalid_argument ? L"non \u00E8 un registro di Rivanome."
                                                                       : vyx::WithFullStop(os::ErrorText(ec));
            events.Log(L"Il registro \"" + vyx::ShownName(journalPath) + L"\" non si pu\u00F2 usare: " + why);
            return TUndoSummary{.NoJournal = true};
        }
    }
    return UndoJournal(journal, events);
}

} // namespace rivanome
