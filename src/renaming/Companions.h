#ifndef RIVANOME_RENAMING_COMPANIONS_H
#define RIVANOME_RENAMING_COMPANIONS_H

#include "VyxFunct/FileList.h"
#include "renaming/RenameOneFile.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace rivanome
{

class TFileOps;

// How a companion's name points at its invoice.
enum class TCompanionNameKind
{
    None,
    Stem,  // "<invoice name up to its first dot>_RC_001.xml": the message type and its number
    Whole, // "<invoice's whole name>_metaDato.xml": the portal's metadata file
};

struct TCompanionName
{
    TCompanionNameKind Kind = TCompanionNameKind::None;
    std::wstring Target; // the invoice's stem (Stem) or whole name (Whole), as the name writes it
    std::wstring Tail;   // the rest of the name, which follows the invoice's new name ("_RC_001.xml")
};

// The invoice a file's name says it belongs to: "<stem>_<TT>_<digits>.xml" (TT one of RC, NS, MC, NE, MT, EC,
// SE, DT, AT; ".xml.p7m" too) or "<name>_metaDato.xml"; Kind None for any other name.
TCompanionName ParseCompanionName(std::wstring_view name);

// An exchange system's message read from a head: its type's two letters and the invoice's name it gives.
struct TExchangeMessage
{
    std::wstring Code;     // "RC", "NS", ...; empty when the head's root is no message of the exchange system
    std::wstring NomeFile; // the invoice's file name, XML references replaced; may be empty
};

// The message whose root element (any namespace prefix) is one of the exchange system's (RicevutaConsegna,
// NotificaScarto, NotificaMancataConsegna, NotificaEsito, FileMetadati, NotificaEsitoCommittente,
// ScartoEsitoCommittente, NotificaDecorrenzaTermini, AttestazioneTrasmissioneFattura, and the metadata file's
// earlier MetadatiInvioFile), with its NomeFile; an
// empty Code for any other head.
TExchangeMessage FindExchangeMessage(std::wstring_view head);

// A name as the file system compares names: upper-cased where it ignores letter case.
std::wstring CompanionNameKey(std::wstring_view name);

// The companions of the invoices a run renames: receipts, notifications and metadata files in the invoice's
// folder named after it or naming it in their NomeFile. Each folder's names are listed once, when its first
// invoice is renamed; the heads read are those of the folder's XML files the run does not list (its own files'
// heads it reads anyway), and a companion's again when it moves. For one run, on its thread.
class TCompanions
{
public:
    // The file at an index of the list that the run itself holds, read ahead; null when it holds none.
    using THeldAhead = std::function<TOpenFile*(std::size_t index)>;

    // files is the run's list of input (a folder, a mask or a file, macros expanded); with enabled false every
    // call is a no-op.
    TCompanions(const vyx::TFileList& files, std::wstring_view input, TFileOps& fileOps, bool enabled,
                THeldAhead heldAhead);
    ~TCompanions();
    TCompanions(const TCompanions&) = delete;
    TCompanions& operator=(const TCompanions&) = delete;

    // The listed file whose turn it is, before FinishFile. True when its turn is done here: it already moved
    // with its invoice (no line, outcome Renamed), or it is a message that follows an invoice the run renamed
    // before it (one companion line). False: the run handles it as a file of its own.
    bool TakeTurn(TPreparedFile& prepared, const TLogLine& log, TRenameOutcome& outcome);
    // True when the listed file may move before last (the file before it, moved) is finished: companions are
    // off, or both are in the folder whose names were looked up last, which holds no companion, and it is no
    // message. Finishing last then moves nothing, and TakeTurn, after it, returns false.
    bool MayMoveAhead(const TPreparedFile& prepared, const TPreparedFile* last) const;
    // After FinishFile: a renamed invoice takes its companions along (one line each, failures counted in
    // failed), and its TargetPath is taken over; a message the run read is noted for its invoice further on.
    void FileFinished(TPreparedFile& prepared, TRenameOutcome outcome, const TLogLine& log, int& failed);

private:
    struct TFolder;
    // The folder's names, listed on first use; the invoice whose move has just made it be listed (its old and
    // new name) counts under its old one.
    TFolder& Folder(std::wstring_view folderPath, std::wstring_view movedFrom = {}, std::wstring_view movedTo = {});
    // A companion on its way after its invoice.
    struct TFollower
    {
        std::wstring Tail;          // follows the invoice's new name without its extension
        std::wstring InvoiceName;   // the invoice's original name
        std::wstring InvoiceTarget; // the invoice's new path
        bool ByContent = false;     // matched by its head (alone, or among invoices of one stem): read before it moves
    };
    enum class TMoveResult
    {
        Moved,
        Failed,
        NotOne, // its head no longer names the invoice
    };
    // A message the run read and could not follow yet: noted for its invoice further on.
    void NoteMessage(const TPreparedFile& prepared);
    // The folder's regular files, by one listing of its own; the invoice just moved (movedFrom to movedTo) under
    // its old name.
    static vyx::TFileList ListFolder(std::wstring_view folderPath, std::wstring_view movedFrom,
                                     std::wstring_view movedTo);
    // Notes a file of the folder that the run does not list when its head is a message naming an invoice.
    void ReadUnlisted(TFolder& folder, std::wstring_view folderPath, std::wstring_view name);
    // The listed files of the folder of the file in hand: [first, last) of the list (its files come together).
    std::pair<std::size_t, std::size_t> ListedInFolder(std::wstring_view folderPath) const;
    // The index of the listed file path names (as the file system compares names); npos when the run does not
    // list it.
    std::size_t ListedAt(std::wstring_view path);
    // The new path of the listed invoice at index; empty when the run did not rename it (yet).
    std::wstring TargetOf(std::size_t index) const;
    // Moves one companion after its invoice's new name, from held when the run holds it already.
    TMoveResult MoveCompanion(const std::wstring& path, const TFollower& follower, const TLogLine& log,
                              TOpenFile* held);

    const vyx::TFileList& fFiles;
    TFileOps& fFileOps;
    bool fEnabled;
    bool fListsWholeFolders; // the input lists every file of its folders: a folder, or the mask "*" or "*.*"
    THeldAhead fHeldAhead;
    std::size_t fTurn = 0; // listed files whose turn has come
    std::unordered_map<std::wstring, std::unique_ptr<TFolder>> fFolders;
    std::wstring fLastFolderPath; // of fLastFolder
    TFolder* fLastFolder = nullptr;
    // Hashes of the listed paths with their indexes, sorted; made when first asked. A hash shared by two paths
    // only costs a comparison: the path at the index decides.
    std::vector<std::pair<std::uint64_t, std::size_t>> fListed;
    bool fListedMade = false;
    // The new path of each listed invoice the run renamed, by its index in the list (ascending, as turns come).
    std::vector<std::size_t> fTargetOf;
    vyx::TFileList fTargets;
    std::unordered_set<std::wstring> fMoved;        // keys of the companions moved, by their old paths
    std::unordered_set<std::wstring> fMessagesRead; // keys of listed messages the run reached
};

} // namespace rivanome

#endif
