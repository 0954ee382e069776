#include "renaming/RenameOneFile.h"

#include "VyxFunct/VyxFunzioniBase.h"
#include "os/Os.h"
#include "renaming/InvoiceReader.h"
#include "renaming/TargetName.h"

#include <string>
#include <system_error>

namespace rivanome
{
namespace
{

class TFileByteStream final : public TByteStream
{
public:
    explicit TFileByteStream(os::TReadStream& stream) : fStream(stream) {}

    std::size_t ReadAt(std::uint64_t offset, char* buffer, std::size_t size) override
    {
        std::error_code ec;
        const std::ptrdiff_t n = fStream.ReadAt(offset, buffer, size, ec);
        if (n < 0)
            throw TStreamReadError(os::WideToUtf8(os::ErrorText(ec)));
        return static_cast<std::size_t>(n);
    }

private:
    os::TReadStream& fStream;
};

} // namespace

bool RenameOneFile(int n, std::wstring_view sourcePath, bool useSupplier, const TLogLine& Log, const TYieldToUi& Yield)
{
    return RenameOneFileOutcome(n, sourcePath, useSupplier, Log, Yield) == TRenameOutcome::Renamed;
}

TRenameOutcome RenameOneFileOutcome(int n, std::wstring_view sourcePath, bool useSupplier, const TLogLine& Log,
                                    const TYieldToUi& Yield)
{
    const std::wstring prefix = vyx::FileNamePrefix(n, sourcePath);
    bool ok = !sourcePath.empty();

    if (!os::CanOpenForWrite(sourcePath)) {
        ok = false;
        Log(prefix + L"Non modificabile.");
    }

    InvoiceFields fields;
    if (ok) {
        os::TReadStream stream;
        std::error_code ec;
        if (!stream.Open(sourcePath, ec)) {
            ok = false;
            Log(prefix + os::ErrorText(ec));
        } else {
            // One read of the head serves all five lookups: the values are the same as five reads.
            TFileByteStream bytes(stream);
            fields = FindInvoiceFields(ReadInvoiceHead(bytes), useSupplier);
            if (fields.TipoDocumento.empty() || fields.Numero.empty() || fields.Data.empty()) {
                ok = false;
                Log(prefix + L"Dati non trovati, forse non \u00E8 un XML.");
            }
            // The file must be closed before it is moved.
            stream.Close();
            Yield();
        }
    }

    std::wstring targetPath;
    if (ok) {
        targetPath = BuildTargetName(sourcePath, fields);
        if (targetPath == sourcePath) {
            Log(prefix + L"File con nome gi\u00E0 cambiato.");
            return TRenameOutcome::AlreadyRenamed;
        }
    }

    if (!ok)
        return TRenameOutcome::Failed;
    if (os::FileExists(targetPath))
        targetPath = MakeFreeFileName(targetPath, 3);
    vyx::DebugTrace(std::to_wstring(n) + L" " + std::wstring(sourcePath) + L"   ->   " + targetPath);
    std::error_code ec;
    if (!os::MoveFileNoReplace(sourcePath, targetPath, ec)) {
        Log(prefix + L"Cambio nome non riuscito.");
        return TRenameOutcome::Failed;
    }
    Log(prefix + L" ->  \"" + vyx::NamePart(targetPath) + L"\"");
    return TRenameOutcome::Renamed;
}

} // namespace rivanome
