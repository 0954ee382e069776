#include "renaming/TargetName.h"

#include "VyxFunct/VyxFunzioniBase.h"
#include "os/Os.h"

namespace rivanome
{
namespace
{

constexpr std::size_t kMaxNameLength = 200;
constexpr std::wstring_view kUnwelcomeChars = L"?*&$\u00A3\"%|";

} // namespace

std::wstring BuildTargetName(std::wstring_view sourcePath, const InvoiceFields& fields)
{
    std::wstring name = fields.TipoDocumento + L" " + fields.Data + L"  " + fields.Numero + L"  " + fields.IdCodice +
                        L" " + fields.Denominazione;
    name = vyx::ReplacePairs(name, {{L"amp;", L" "}, {L"/", L"-"}, {L"\\", L"-"}, {L".", L""}});
    if (name.size() > kMaxNameLength)
        name.resize(kMaxNameLength);
    // Cleaning only the new name and extension: cleaning the folder too would send the file to another
    // folder (an "&" or "$" in a folder name is common, e.g. an administrative share "d$").
    std::wstring nameAndExtension = name + vyx::ExtensionPart(sourcePath);
    nameAndExtension = vyx::DeleteControlChars(vyx::DeleteChars(nameAndExtension, kUnwelcomeChars));
    return vyx::FolderPart(sourcePath) + nameAndExtension;
}

std::wstring MakeFreeFileName(std::wstring_view path, std::uint8_t digits, const TExistsTest& exists)
{
    const std::wstring ext = vyx::ExtensionPart(path);
    std::wstring base(path.substr(0, path.size() - ext.size()));
    const std::size_t suffixLength = std::size_t{digits} + 1;
    if (!ext.empty() && base.size() >= suffixLength) {
        const std::wstring_view tail = std::wstring_view(base).substr(base.size() - suffixLength);
        if (tail.front() == L'_' && vyx::IsHexText(tail.substr(1)))
            base.resize(base.size() - suffixLength);
    }
    const auto candidate = [&](std::uint64_t n) { return base + L"_" + vyx::UpperHex(n, digits) + ext; };
    const auto taken = [&](std::uint64_t n) {
        const std::wstring name = candidate(n);
        return exists ? exists(name) : os::FileExists(name);
    };

    std::uint64_t n = 1;
    bool growing = true;
    bool done = false;
    while (!done) {
        const bool found = taken(n);
        if (growing && found)
            n += 10;
        if (growing && !found)
            growing = false;
        if (!growing && found)
            done = true;
        if (!growing && !found)
            --n;
        if (n == 0)
            done = true;
    }
    return candidate(n + 1);
}

} // namespace rivanome
