#include "renaming/RenameOneFile.h"

#include "VyxFunct/VyxFunzioniBase.h"
#include "os/Files.h"
#include "os/Text.h"
#include "renaming/FileOps.h"
#include "renaming/InvoiceReader.h"
#include "renaming/TargetName.h"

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
    if (!fileOps.FileExists(builtPath))
        return builtPath;
    return MakeFreeFileName(builtPath, kSuffixDigits,
                            [&fileOps](std::wstring_view path) { return fileOps.FileExists(path); });
}

} // namespace

TRenameOutcome RenameOneFile(int n, std::wstring_view sourcePath, bool useSupplier, const TLogLine& log,
                             const TYieldToUi& yield, TFileOps& fileOps)
{
    const std::wstring prefix = vyx::FileNamePrefix(n, sourcePath);
    std::unique_ptr<TOpenFile> file;
    if (sourcePath.empty() || !fileOps.ProbeForWrite(sourcePath, file)) {
        log(prefix + L"Non modificabile.");
        return TRenameOutcome::Failed;
    }
    if (!file) {
        std::error_code ec;
        file = fileOps.OpenForRead(sourcePath, ec);
        if (!file) {
            log(prefix + os::ErrorText(ec));
            return TRenameOutcome::Failed;
        }
    }

    // One read of the head serves all five lookups: the values are the same as five reads.
    TWholeReadStream stream(*file);
    const InvoiceFields fields = ReadInvoiceFields(stream, useSupplier);
    const bool readable = HasRequiredFields(fields);
    if (!readable)
        log(prefix + L"Dati non trovati, forse non \u00E8 un XML.");
    // The file must be closed before it is moved.
    file.reset();
    yield();
    if (!readable)
        return TRenameOutcome::Failed;

    const std::wstring builtPath =
        BuildTargetName(sourcePath, fields, fileOps.MaxNameBytes(vyx::FolderPart(sourcePath)));
    if (builtPath == sourcePath) {
        log(prefix + L"File con nome gi\u00E0 cambiato.");
        return TRenameOutcome::AlreadyRenamed;
    }

    const std::wstring tracePrefix = std::to_wstring(n) + L" ";
    std::wstring tried;
    for (int attempt = 1; attempt <= kMoveTries; ++attempt) {
        const std::wstring targetPath = FreeTarget(builtPath, fileOps);
        if (attempt > 1) {
            // The search gives the same name when what holds it is no file (a folder): nothing more to try.
            if (targetPath == tried)
                break;
            vyx::DebugTrace(tracePrefix + tried + L" taken meanwhile, searching again");
        }
        vyx::DebugTrace(tracePrefix + std::wstring(sourcePath) + L"   ->   " + targetPath);
        std::error_code ec;
        if (fileOps.MoveNoReplace(sourcePath, targetPath, ec)) {
            log(prefix + L" ->  \"" + vyx::ShownName(vyx::NamePart(targetPath)) + L"\"");
            return TRenameOutcome::Renamed;
        }
        if (ec != std::errc::file_exists)
            break;
        tried = targetPath;
    }
    log(prefix + L"Cambio nome non riuscito.");
    return TRenameOutcome::Failed;
}

} // namespace rivanome
