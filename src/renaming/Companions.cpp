#include "renaming/Companions.h"

#include "VyxFunct/VyxFunzioniBase.h"
#include "os/Files.h"
#include "os/Find.h"
#include "os/Text.h"
#include "renaming/FileOps.h"
#include "renaming/InvoiceReader.h"

#include <algorithm>
#include <array>
#include <exception>
#include <utility>

namespace rivanome
{
namespace
{

struct TMessageKind
{
    std::wstring_view Root;
    std::wstring_view Code;
};

// The root elements of the exchange system's messages; MetadatiInvioFile is the metadata file's earlier name.
constexpr std::array<TMessageKind, 10> kMessageKinds{{
    {L"RicevutaConsegna", L"RC"},
    {L"NotificaScarto", L"NS"},
    {L"NotificaMancataConsegna", L"MC"},
    {L"NotificaEsito", L"NE"},
    {L"FileMetadati", L"MT"},
    {L"NotificaEsitoCommittente", L"EC"},
    {L"ScartoEsitoCommittente", L"SE"},
    {L"NotificaDecorrenzaTermini", L"DT"},
    {L"AttestazioneTrasmissioneFattura", L"AT"},
    {L"MetadatiInvioFile", L"MT"},
}};

constexpr std::wstring_view kMetadataTail = L"_metaDato.xml";

wchar_t UpperAscii(wchar_t c)
{
    return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c;
}

// For the ASCII ends of names (".xml", "_metaDato.xml"): it runs on every name of a folder, and a locale's
// upper-casing per character would cost more than the listing.
bool EndsWithIgnoreCase(std::wstring_view text, std::wstring_view end)
{
    if (text.size() < end.size())
        return false;
    text.remove_prefix(text.size() - end.size());
    for (std::size_t i = 0; i < end.size(); ++i) {
        if (UpperAscii(text[i]) != UpperAscii(end[i]))
            return false;
    }
    return true;
}

// A path's hash as the file system compares names (FNV-1a), with no copy of the path.
std::uint64_t PathHash(std::wstring_view path)
{
    const bool fold = os::FileNamesIgnoreCase();
    std::uint64_t hash = 14695981039346656037ULL;
    for (const wchar_t c : path)
        hash = (hash ^ static_cast<std::uint32_t>(fold ? os::UpperNameChar(c) : c)) * 1099511628211ULL;
    return hash;
}

bool SamePath(std::wstring_view a, std::wstring_view b)
{
    return os::FileNamesIgnoreCase() ? vyx::SameText(a, b) : a == b;
}

bool IsDigit(wchar_t c)
{
    return c >= L'0' && c <= L'9';
}

bool IsMessageCode(std::wstring_view code)
{
    for (const TMessageKind& kind : kMessageKinds) {
        if (vyx::SameText(code, kind.Code))
            return true;
    }
    return false;
}

bool IsXmlSpace(wchar_t c)
{
    return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n';
}

// Where the root element's "<" is: past blanks, the declaration, processing instructions, comments and a
// document type; npos when the head has none.
std::size_t RootStart(std::wstring_view head)
{
    // Bytes before the first "<" are no XML (what is left of an envelope that did not decode).
    std::size_t at = head.find(L'<');
    while (true) {
        while (at < head.size() && IsXmlSpace(head[at]))
            ++at;
        if (at >= head.size() || head[at] != L'<')
            return std::wstring_view::npos;
        std::wstring_view end;
        if (head.substr(at, 2) == L"<?") {
            end = L"?>";
        } else if (head.substr(at, 4) == L"<!--") {
            end = L"-->";
        } else if (head.substr(at, 2) == L"<!") {
            end = L">";
        } else {
            return at;
        }
        const std::size_t found = head.find(end, at + 2);
        if (found == std::wstring_view::npos)
            return std::wstring_view::npos;
        at = found + end.size();
    }
}

// The qualified name that starts at "<" + 1, up to a blank, "/" or ">".
std::wstring_view TagName(std::wstring_view head, std::size_t at)
{
    std::size_t end = at;
    while (end < head.size() && !IsXmlSpace(head[end]) && head[end] != L'>' && head[end] != L'/')
        ++end;
    return head.substr(at, end - at);
}

std::wstring_view LocalName(std::wstring_view qualified)
{
    const std::size_t colon = qualified.rfind(L':');
    return colon == std::wstring_view::npos ? qualified : qualified.substr(colon + 1);
}

// The text of the first element named NomeFile, any prefix; empty when there is none.
std::wstring FindNomeFile(std::wstring_view head, std::size_t from)
{
    for (std::size_t at = head.find(L'<', from); at != std::wstring_view::npos; at = head.find(L'<', at + 1)) {
        const std::wstring_view name = TagName(head, at + 1);
        if (LocalName(name) != L"NomeFile")
            continue;
        const std::size_t open = head.find(L'>', at);
        if (open == std::wstring_view::npos || head[open - 1] == L'/')
            return {};
        std::size_t end = head.find(L'<', open + 1);
        if (end == std::wstring_view::npos)
            end = head.size();
        return ReplaceXmlReferences(vyx::Trim(std::wstring(head.substr(open + 1, end - open - 1))));
    }
    return {};
}

// The key of a folder's names table entry: what the name points at, and how.
std::wstring TargetKey(TCompanionNameKind kind, std::wstring_view target)
{
    return (kind == TCompanionNameKind::Stem ? L"S" : L"W") + CompanionNameKey(target);
}

std::wstring StemOf(std::wstring_view name)
{
    return std::wstring(name.substr(0, name.find(L'.')));
}

std::wstring WithoutExtension(std::wstring_view name)
{
    const std::wstring_view ext = vyx::ExtensionView(name);
    return std::wstring(name.substr(0, name.size() - ext.size()));
}

// The head of a file held open, as an invoice's is read; empty when it cannot be read.
std::wstring HeadOrEmpty(TOpenFile& file)
{
    try {
        return ReadHeldHead(file);
    } catch (const TStreamReadError&) {
        return {};
    }
}

} // namespace

TCompanionName ParseCompanionName(std::wstring_view name)
{
    TCompanionName parsed;
    if (name.size() > kMetadataTail.size() && EndsWithIgnoreCase(name, kMetadataTail)) {
        parsed.Kind = TCompanionNameKind::Whole;
        parsed.Target = name.substr(0, name.size() - kMetadataTail.size());
        parsed.Tail = name.substr(parsed.Target.size());
        return parsed;
    }
    std::size_t end = 0;
    if (EndsWithIgnoreCase(name, L".xml.p7m")) {
        end = name.size() - 8;
    } else if (EndsWithIgnoreCase(name, L".xml")) {
        end = name.size() - 4;
    } else {
        return parsed;
    }
    // "_TT_" then digits, just before the extension.
    std::size_t digits = end;
    while (digits > 0 && IsDigit(name[digits - 1]))
        --digits;
    if (digits == end || digits < 5)
        return parsed;
    const std::size_t at = digits - 4;
    if (name[at] != L'_' || name[digits - 1] != L'_' || !IsMessageCode(name.substr(at + 1, 2)))
        return parsed;
    const std::wstring_view stem = name.substr(0, at);
    if (stem.empty() || stem.find(L'.') != std::wstring_view::npos)
        return parsed;
    parsed.Kind = TCompanionNameKind::Stem;
    parsed.Target = stem;
    parsed.Tail = name.substr(at);
    return parsed;
}

TExchangeMessage FindExchangeMessage(std::wstring_view head)
{
    TExchangeMessage message;
    const std::size_t root = RootStart(head);
    if (root == std::wstring_view::npos)
        return message;
    const std::wstring_view name = LocalName(TagName(head, root + 1));
    for (const TMessageKind& kind : kMessageKinds) {
        if (name == kind.Root) {
            message.Code = kind.Code;
            message.NomeFile = FindNomeFile(head, root + 1);
            break;
        }
    }
    return message;
}

std::wstring CompanionNameKey(std::wstring_view name)
{
    return os::FileNamesIgnoreCase() ? os::UpperCase(name) : std::wstring(name);
}

// A folder's names as the run found them when its first invoice was renamed.
struct TCompanions::TFolder
{
    struct TEntry
    {
        std::wstring Name;
        std::wstring Tail;
        bool Ambiguous = false; // its stem is that of several invoices here: its head says which
    };
    // TargetKey -> the names that point at that invoice.
    std::unordered_map<std::wstring, std::vector<TEntry>> ByName;
    // Key of a NomeFile -> the messages (not named after their invoice) that name it.
    std::unordered_map<std::wstring, std::vector<TEntry>> ByContent;

    // The entries that point at the invoice, each once, in the listing's order, with whether its head decides.
    std::vector<std::pair<const TEntry*, bool>> CompanionsOf(const std::wstring& invoiceName,
                                                             const std::wstring& invoiceKey) const
    {
        std::vector<std::pair<const TEntry*, bool>> found;
        const auto add = [&found](const auto& map, const std::wstring& key, bool byContent) {
            const auto it = map.find(key);
            if (it == map.end())
                return;
            for (const TEntry& entry : it->second) {
                bool seen = false;
                for (const auto& [other, otherByContent] : found)
                    seen = seen || other->Name == entry.Name;
                if (!seen)
                    found.emplace_back(&entry, byContent || entry.Ambiguous);
            }
        };
        if (!ByName.empty()) {
            add(ByName, TargetKey(TCompanionNameKind::Stem, StemOf(invoiceName)), false);
            add(ByName, TargetKey(TCompanionNameKind::Whole, invoiceName), false);
        }
        add(ByContent, invoiceKey, true);
        std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
            const int order = os::CompareTextIgnoreCase(a.first->Name, b.first->Name);
            return order != 0 ? order < 0 : a.first->Name < b.first->Name;
        });
        return found;
    }
};

TCompanions::TCompanions(const vyx::TFileList& files, std::wstring_view input, TFileOps& fileOps, bool enabled,
                         THeldAhead heldAhead)
    : fFiles(files), fFileOps(fileOps), fEnabled(enabled), fHeldAhead(std::move(heldAhead))
{
    const std::wstring_view mask = vyx::NameView(input);
    fListsWholeFolders = enabled && (mask == L"*" || mask == L"*.*" || os::DirExists(input));
}

TCompanions::~TCompanions() = default;

std::size_t TCompanions::ListedAt(std::wstring_view path)
{
    if (!fListedMade) {
        fListedMade = true;
        fListed.reserve(fFiles.size());
        for (std::size_t i = 0; i < fFiles.size(); ++i)
            fListed.emplace_back(PathHash(fFiles.Path(i)), i);
        std::sort(fListed.begin(), fListed.end());
    }
    const std::uint64_t hash = PathHash(path);
    for (auto it = std::lower_bound(fListed.begin(), fListed.end(), std::make_pair(hash, std::size_t{0}));
         it != fListed.end() && it->first == hash; ++it) {
        if (SamePath(fFiles.Path(it->second), path))
            return it->second;
    }
    return std::wstring::npos;
}

std::pair<std::size_t, std::size_t> TCompanions::ListedInFolder(std::wstring_view folderPath) const
{
    const std::size_t current = fTurn == 0 ? 0 : fTurn - 1;
    if (current >= fFiles.size() || fFiles.Folder(current) != folderPath)
        return {0, 0};
    std::size_t first = current;
    while (first > 0 && fFiles.Folder(first - 1) == folderPath)
        --first;
    std::size_t last = current + 1;
    while (last < fFiles.size() && fFiles.Folder(last) == folderPath)
        ++last;
    return {first, last};
}

vyx::TFileList TCompanions::ListFolder(std::wstring_view folderPath, std::wstring_view movedFrom,
                                       std::wstring_view movedTo)
{
    os::TFindHandle find;
    os::TFindEntry entry;
    vyx::TFileList names;
    // The invoice that made the folder be listed has just moved: it is listed under the name it had.
    if (!movedFrom.empty())
        names.Add(folderPath, movedFrom);
    for (bool found =
             find.First(std::wstring(folderPath) + L"*", os::kAttrNormal | os::kAttrArchive, entry, os::kFindAnyOrder);
         found; found = find.Next(entry)) {
        // Counted once under its old name: a preview still finds it there, a run under its new one.
        if (movedFrom.empty() || (entry.Name != movedTo && entry.Name != movedFrom))
            names.Add(folderPath, entry.Name);
    }
    return names;
}

void TCompanions::ReadUnlisted(TFolder& folder, std::wstring_view folderPath, std::wstring_view name)
{
    const std::wstring path = std::wstring(folderPath) + std::wstring(name);
    if (ListedAt(path) != std::wstring::npos)
        return;
    std::error_code ec;
    const std::unique_ptr<TOpenFile> file = fFileOps.OpenForRead(path, ec);
    if (!file)
        return;
    const TExchangeMessage message = FindExchangeMessage(HeadOrEmpty(*file));
    if (!message.Code.empty() && !message.NomeFile.empty()) {
        folder.ByContent[CompanionNameKey(message.NomeFile)].push_back(
            {std::wstring(name), L"_" + message.Code + L"_001" + vyx::ExtensionPart(name)});
    }
}

TCompanions::TFolder& TCompanions::Folder(std::wstring_view folderPath, std::wstring_view movedFrom,
                                          std::wstring_view movedTo)
{
    // A run's files mostly share one folder: the last one answers without a lookup.
    if (fLastFolder != nullptr && folderPath == fLastFolderPath)
        return *fLastFolder;
    auto& folder = fFolders[std::wstring(folderPath)];
    fLastFolderPath = folderPath;
    if (folder) {
        fLastFolder = folder.get();
        return *folder;
    }
    folder = std::make_unique<TFolder>();
    fLastFolder = folder.get();
    // The folder's names: the run's list where it holds them all, else a listing of our own.
    vyx::TFileList ownNames;
    const vyx::TFileList* names = &fFiles;
    std::vector<std::size_t> others; // of names, those not made after an invoice's: invoices, messages renamed by hand
    std::vector<std::size_t> xml;    // of others, those of XML files: their heads may name an invoice
    std::size_t entries = 0;
    const auto add = [&](std::size_t at, std::wstring_view name) {
        ++entries;
        TCompanionName parsed = ParseCompanionName(name);
        if (parsed.Kind != TCompanionNameKind::None) {
            folder->ByName[TargetKey(parsed.Kind, parsed.Target)].push_back(
                {std::wstring(name), std::move(parsed.Tail)});
            return;
        }
        if (EndsWithIgnoreCase(name, L".xml"))
            xml.push_back(others.size());
        others.push_back(at);
    };
    const auto [first, last] = ListedInFolder(folderPath);
    if (fListsWholeFolders && first < last) {
        // The run's list holds the folder's every file already, by the names they had: no listing of our own.
        for (std::size_t i = first; i < last; ++i)
            add(i, fFiles.Name(i));
    } else {
        ownNames = ListFolder(folderPath, movedFrom, movedTo);
        names = &ownNames;
        for (std::size_t i = 0; i < ownNames.size(); ++i)
            add(i, ownNames.Name(i));
    }
    // A stem several invoices share ("X.xml" beside "X.xml.p7m") does not say which one a receipt belongs to.
    if (!folder->ByName.empty()) {
        std::unordered_map<std::wstring, int> invoices;
        for (const std::size_t at : others) {
            const auto it = folder->ByName.find(TargetKey(TCompanionNameKind::Stem, StemOf(names->Name(at))));
            if (it != folder->ByName.end() && ++invoices[it->first] == 2) {
                for (TFolder::TEntry& companion : it->second)
                    companion.Ambiguous = true;
            }
        }
    }
    // The run reads the heads of the files it lists itself; only the others are read here. Where the run lists
    // as many of the folder's files as the folder holds (a folder as input), it lists them all.
    if (xml.empty() || last - first == entries)
        return *folder;
    for (const std::size_t at : xml)
        ReadUnlisted(*folder, folderPath, names->Name(others[at]));
    return *folder;
}

bool TCompanions::TakeTurn(TPreparedFile& prepared, const TLogLine& log, TRenameOutcome& outcome)
{
    ++fTurn;
    // Until a companion moved or a message was read, a file is the run's own: nothing to look up.
    const bool message = !prepared.MessageCode.empty() && !prepared.MessageNomeFile.empty() && prepared.File;
    if (!fEnabled || prepared.ReadError || (fMoved.empty() && !message))
        return false;
    if (fMoved.contains(CompanionNameKey(prepared.SourcePath))) {
        outcome = TRenameOutcome::Renamed;
        return true;
    }
    if (!message)
        return false;
    // A message reached after its invoice moved: it follows now, from the file its read holds.
    const std::size_t invoice = ListedAt(vyx::FolderPart(prepared.SourcePath) + prepared.MessageNomeFile);
    const std::wstring invoiceTarget = invoice == std::wstring::npos ? std::wstring() : TargetOf(invoice);
    if (invoiceTarget.empty())
        return false;
    const std::wstring name = vyx::NamePart(prepared.SourcePath);
    const TCompanionName parsed = ParseCompanionName(name);
    const TFollower follower{parsed.Kind != TCompanionNameKind::None
                                 ? parsed.Tail
                                 : L"_" + prepared.MessageCode + L"_001" + vyx::ExtensionPart(name),
                             prepared.MessageNomeFile, invoiceTarget, false};
    outcome = MoveCompanion(prepared.SourcePath, follower, log, prepared.File.get()) == TMoveResult::Moved
                  ? TRenameOutcome::Renamed
                  : TRenameOutcome::Failed;
    return true;
}

void TCompanions::NoteMessage(const TPreparedFile& prepared)
{
    const std::wstring name = vyx::NamePart(prepared.SourcePath);
    fMessagesRead.insert(CompanionNameKey(prepared.SourcePath));
    if (ParseCompanionName(name).Kind == TCompanionNameKind::None) {
        Folder(vyx::FolderPart(prepared.SourcePath))
            .ByContent[CompanionNameKey(prepared.MessageNomeFile)]
            .push_back({name, L"_" + prepared.MessageCode + L"_001" + vyx::ExtensionPart(name)});
    }
}

bool TCompanions::MayMoveAhead(const TPreparedFile& prepared, const TPreparedFile* last) const
{
    if (!fEnabled)
        return true;
    const std::wstring_view folder = vyx::FolderView(prepared.SourcePath);
    return !prepared.ReadError && prepared.MessageCode.empty() && fLastFolder != nullptr && folder == fLastFolderPath &&
           (last == nullptr || vyx::FolderView(last->SourcePath) == folder) && fLastFolder->ByName.empty() &&
           fLastFolder->ByContent.empty();
}

void TCompanions::FileFinished(TPreparedFile& prepared, TRenameOutcome outcome, const TLogLine& log, int& failed)
{
    if (!fEnabled)
        return;
    const std::wstring& source = prepared.SourcePath;
    // A message reached before its invoice: it follows when its invoice is renamed.
    if (!prepared.MessageCode.empty() && !prepared.MessageNomeFile.empty()) {
        NoteMessage(prepared);
        return;
    }
    if (outcome != TRenameOutcome::Renamed || prepared.TargetPath.empty())
        return;
    TFolder& folder = Folder(vyx::FolderView(source), vyx::NameView(source), vyx::NameView(prepared.TargetPath));
    // Kept for its messages that the run reaches later; the file's turn is over, its new name is taken over.
    fTargetOf.push_back(fTurn - 1);
    fTargets.Add(prepared.TargetPath);
    const std::wstring target = std::move(prepared.TargetPath);
    // A folder without companions costs the invoice nothing more.
    if (folder.ByName.empty() && folder.ByContent.empty())
        return;
    const std::wstring folderPath = vyx::FolderPart(source);
    const std::wstring invoiceName = vyx::NamePart(source);
    const std::wstring invoiceKey = CompanionNameKey(invoiceName);
    for (const auto& [entry, byContent] : folder.CompanionsOf(invoiceName, invoiceKey)) {
        const std::wstring path = folderPath + entry->Name;
        const std::wstring key = CompanionNameKey(path);
        if (fMoved.contains(key) || key == CompanionNameKey(source))
            continue;
        // A listed file whose turn has passed was the run's own, unless it was a message.
        const std::size_t at = ListedAt(path);
        if (at != std::wstring::npos && at < fTurn && !fMessagesRead.contains(key))
            continue;
        const TFollower follower{entry->Tail, invoiceName, target, byContent};
        if (MoveCompanion(path, follower, log, nullptr) == TMoveResult::Failed)
            ++failed;
    }
}

std::wstring TCompanions::TargetOf(std::size_t index) const
{
    const auto it = std::lower_bound(fTargetOf.begin(), fTargetOf.end(), index);
    return it != fTargetOf.end() && *it == index ? fTargets.Path(static_cast<std::size_t>(it - fTargetOf.begin()))
                                                 : std::wstring();
}

TCompanions::TMoveResult TCompanions::MoveCompanion(const std::wstring& path, const TFollower& follower,
                                                    const TLogLine& log, TOpenFile* held)
{
    const std::wstring prefix = L"   + \"" + vyx::ShownName(vyx::NamePart(path)) + L"\" ";
    std::unique_ptr<TOpenFile> own;
    if (held == nullptr) {
        if (!fFileOps.ProbeForWrite(path, own)) {
            // The run itself may hold it, read ahead: it moves from the file held, and its turn finds it moved.
            const std::size_t at = ListedAt(path);
            held = at != std::wstring::npos && at >= fTurn && fHeldAhead ? fHeldAhead(at) : nullptr;
            if (held == nullptr) {
                log(prefix + L"Non modificabile.");
                return TMoveResult::Failed;
            }
        } else if (!own) {
            std::error_code ec;
            own = fFileOps.OpenForRead(path, ec);
            if (!own) {
                log(prefix + os::ErrorText(ec));
                return TMoveResult::Failed;
            }
        }
        if (own)
            held = own.get();
    }
    if (follower.ByContent) {
        // Held now: what moves is the file whose head names the invoice.
        const TExchangeMessage message = FindExchangeMessage(HeadOrEmpty(*held));
        if (message.Code.empty() || CompanionNameKey(message.NomeFile) != CompanionNameKey(follower.InvoiceName))
            return TMoveResult::NotOne;
    }
    const std::wstring builtPath = vyx::FolderPart(follower.InvoiceTarget) +
                                   WithoutExtension(vyx::NameView(follower.InvoiceTarget)) + follower.Tail;
    std::wstring targetPath;
    if (!MoveToFreePath(*held, path, builtPath, fTurn, fFileOps, targetPath)) {
        log(prefix + L"Cambio nome non riuscito.");
        return TMoveResult::Failed;
    }
    fMoved.insert(CompanionNameKey(path));
    log(prefix + L" ->  \"" + vyx::ShownName(vyx::NamePart(targetPath)) + L"\"");
    return TMoveResult::Moved;
}

} // namespace rivanome
