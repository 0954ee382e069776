#include "renaming/RenameOneFile.h"

#include "VyxFunct/VyxFunzioniBase.h"
#include "os/Files.h"
#include "os/Text.h"
#include "renaming/Companions.h"
#include "renaming/FileOps.h"
#include "renaming/InvoiceReader.h"
#include "renaming/TargetName.h"

#include <chrono>
#include <exception>
#include <memory>
#include <string>
#include <system_error>

namespace rivanome
{
namespace
{

// How often a target taken between the free-name search and the move sends us searching again.
constexpr int kMoveTries = 16;
constexpr std::uint8_t kSuffixDigits = 3;

// The invoice reader's view of an open file: reads on after a short count, so only the end reads short.
class TWholeReadStream final : public TByteStream
{
public:
    explicit TWholeReadStream(TOpenFile& file) : fFile(file) {}

    std::size_t ReadAt(std::uint64_t offset, char* buffer, std::size_t size) override
    {
        std::size_t done = 0;
        while (done < size) {
            std::error_code ec;
            const std::ptrdiff_t n = fFile.ReadAt(offset + done, buffer + done, size - done, ec);
            if (n < 0)
                throw TStreamReadError(os::WideToUtf8(os::ErrorText(ec)));
            if (n == 0)
                break;
            done += static_cast<std::size_t>(n);
        }
        return done;
    }

private:
    TOpenFile& fFile;
};

bool HasRequiredFields(const InvoiceFields& fields)
{
    return !fields.TipoDocumento.empty() && !fields.Numero.empty() && !fields.Data.empty();
}

std::wstring FreeTarget(const std::wstring& builtPath, TFileOps& fileOps)
{
    if (!fileOps.EntryExists(builtPath))
        return builtPath;
    return MakeFreeFileName(builtPath, kSuffixDigits,
                            [&fileOps](std::wstring_view path) { return fileOps.EntryExists(path); });
}

TRenameOutcome LogMove(const TPreparedFile& prepared, bool moved, const TLogLine& log)
{
    const std::wstring prefix = vyx::FileNamePrefix(prepared.N, prepared.SourcePath);
    if (!moved) {
        log(prefix + L"Cambio nome non riuscito.");
        return TRenameOutcome::Failed;
    }
    log(prefix + L" ->  \"" + vyx::ShownName(vyx::NamePart(prepared.TargetPath)) + L"\"");
    return TRenameOutcome::Renamed;
}

// Moves the file to the free name its values give.
TRenameOutcome MoveToFreeName(TPreparedFile& prepared, const std::wstring& prefix, const TLogLine& log,
                              TFileOps& fileOps, bool unconfirmed)
{
    const std::wstring& sourcePath = prepared.SourcePath;
    const std::wstring builtPath =
        BuildTargetName(sourcePath, prepared.Fields, fileOps.MaxNameBytes(vyx::FolderPart(sourcePath)));
    // A numbered copy (its name taken by another invoice when it was renamed) keeps its number: moving it to
    // the next free one would move it on every run.
    if (os::SameStoredName(builtPath, sourcePath) || IsFreeNameOf(sourcePath, builtPath, kSuffixDigits)) {
        log(prefix + L"File con nome gi\u00E0 cambiato.");
        return TRenameOutcome::AlreadyRenamed;
    }
    const bool moved = MoveToFreePath(*prepared.File, sourcePath, builtPath, static_cast<std::size_t>(prepared.N),
                                      fileOps, prepared.TargetPath, !unconfirmed);
    prepared.Unconfirmed = moved && unconfirmed;
    return prepared.Unconfirmed ? TRenameOutcome::Renamed : LogMove(prepared, moved, log);
}

void ReadFields(TPreparedFile& prepared, bool useSupplier)
{
    try {
        // One read of the head serves all five lookups: the values are the same as five reads.
        TWholeReadStream stream(*prepared.File);
        prepared.Fields = ReadInvoiceFields(stream, useSupplier);
        if (!HasRequiredFields(prepared.Fields)) {
            // Read again only for a file that is no invoice: a receipt stays held to follow its invoice.
            TExchangeMessage message = FindExchangeMessage(ReadInvoiceHead(stream));
            prepared.MessageCode = std::move(message.Code);
            prepared.MessageNomeFile = std::move(message.NomeFile);
        }
    } catch (...) {
        // Handed to the run's order: it ends the run when this file's turn comes.
        prepared.ReadError = std::current_exception();
        prepared.File.reset();
        return;
    }
    if (!HasRequiredFields(prepared.Fields)) {
        prepared.FailText = L"Dati non trovati, forse non \u00E8 un XML.";
        if (prepared.MessageCode.empty())
            prepared.File.reset();
    }
}

} // namespace

std::wstring ReadHeldHead(TOpenFile& file)
{
    TWholeReadStream stream(file);
    return ReadInvoiceHead(stream);
}

bool MoveToFreePath(TOpenFile& file, const std::wstring& sourcePath, const std::wstring& builtPath, std::size_t n,
                    TFileOps& fileOps, std::wstring& targetPath, bool confirm)
{
    // Made only when traced: the usual run makes no trace line, and this is once per file.
    const auto trace = [n](const std::wstring& text) {
        if (vyx::DebugTraceLevel > 0)
            vyx::DebugTrace(std::to_wstring(n) + L" " + text);
    };
    std::wstring tried;
    std::error_code ec;
    for (int attempt = 1; attempt <= kMoveTries; ++attempt) {
        std::wstring candidate = FreeTarget(builtPath, fileOps);
        if (attempt > 1) {
            // The search gives the same name when it cannot get past what holds it: nothing more to try.
            if (candidate == tried)
                break;
            trace(tried + L" taken meanwhile, searching again");
        }
        if (vyx::DebugTraceLevel > 0)
            trace(sourcePath + L"   ->   " + candidate);
        if (confirm ? fileOps.MoveNoReplace(file, sourcePath, candidate, ec)
                    : fileOps.MoveUnconfirmed(file, sourcePath, candidate, ec)) {
            targetPath = std::move(candidate);
            return true;
        }
        if (ec != std::errc::file_exists)
            break;
        tried = std::move(candidate);
    }
    trace(sourcePath + L" not moved: " + os::ErrorText(ec));
    return false;
}

TPreparedFile::TPreparedFile() = default;
TPreparedFile::~TPreparedFile() = default;
TPreparedFile::TPreparedFile(TPreparedFile&&) noexcept = default;
TPreparedFile& TPreparedFile::operator=(TPreparedFile&&) noexcept = default;

TPreparedFile PrepareFile(int n, std::wstring_view sourcePath, bool useSupplier, TFileOps& fileOps)
{
    TPreparedFile prepared;
    prepared.N = n;
    prepared.SourcePath = sourcePath;
    const auto start = std::chrono::steady_clock::now();
    if (sourcePath.empty() || !fileOps.ProbeForWrite(sourcePath, prepared.File)) {
        prepared.FailText = L"Non modificabile.";
        return prepared;
    }
    if (!prepared.File) {
        std::error_code ec;
        prepared.File = fileOps.OpenForRead(sourcePath, ec);
        if (!prepared.File) {
            prepared.FailText = os::ErrorText(ec);
            return prepared;
        }
    }
    prepared.Opening = std::chrono::steady_clock::now() - start;
    prepared.Read = true;
    ReadFields(prepared, useSupplier);
    return prepared;
}

void ReadFieldsAgain(TPreparedFile& prepared, bool useSupplier)
{
    if (prepared.File && !prepared.ReadError && prepared.FailText.empty())
        ReadFields(prepared, useSupplier);
}

TRenameOutcome FinishFile(TPreparedFile& prepared, const TLogLine& log, const TYieldToUi& yield, TFileOps& fileOps,
                          bool unconfirmed)
{
    if (prepared.ReadError)
        std::rethrow_exception(prepared.ReadError);
    const std::wstring prefix = vyx::FileNamePrefix(prepared.N, prepared.SourcePath);
    if (!prepared.FailText.empty())
        log(prefix + prepared.FailText);
    if (!prepared.Read)
        return TRenameOutcome::Failed;
    yield();
    if (!prepared.FailText.empty())
        return TRenameOutcome::Failed;
    return MoveToFreeName(prepared, prefix, log, fileOps, unconfirmed);
}

TRenameOutcome ConfirmFile(TPreparedFile& prepared, const TLogLine& log, TFileOps& fileOps)
{
    prepared.Unconfirmed = false;
    std::error_code ec;
    const bool moved = fileOps.ConfirmMove(*prepared.File, prepared.SourcePath, prepared.TargetPath, ec);
    if (!moved && vyx::DebugTraceLevel > 0)
        vyx::DebugTrace(std::to_wstring(prepared.N) + L" " + prepared.SourcePath + L" not moved: " + os::ErrorText(ec));
    if (!moved)
        prepared.TargetPath.clear();
    return LogMove(prepared, moved, log);
}

TRenameOutcome RenameOneFile(int n, std::wstring_view sourcePath, bool useSupplier, const TLogLine& log,
                             const TYieldToUi& yield, TFileOps& fileOps)
{
    TPreparedFile prepared = PrepareFile(n, sourcePath, useSupplier, fileOps);
    return FinishFile(prepared, log, yield, fileOps);
}

} // namespace rivanome
