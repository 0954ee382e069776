#include "renaming/TargetName.h"

#include "VyxFunct/VyxFunzioniBase.h"
#include "os/Text.h"

namespace rivanome
{
namespace
{

constexpr std::size_t kMaxNameLength = 200;
// Besides the classic set, the characters Windows refuses in a name ("<", ">"; ":" names an NTFS stream), so
// that a name made here is also valid on a Windows share.
constexpr std::wstring_view kUnwelcomeChars = L"?*&$\u00A3\"%|<>:";

std::size_t NameBytes(std::wstring_view text)
{
    return os::WideToUtf8(text).size();
}

bool IsHighSurrogate(wchar_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}

bool IsLowSurrogate(wchar_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

// Drops characters from the end until the name takes at most maxBytes; never splits a surrogate pair
// (UTF-16), and a wide character is a whole one elsewhere, so no multi-byte sequence is cut.
void CutToBytes(std::wstring& name, std::size_t maxBytes)
{
    std::size_t bytes = NameBytes(name);
    while (!name.empty() && bytes > maxBytes) {
        const std::size_t keep = name.size() - 1;
        const bool pair = keep > 0 && IsHighSurrogate(name[keep - 1]) && IsLowSurrogate(name[keep]);
        bytes -= NameBytes(std::wstring_view(name).substr(pair ? keep - 1 : keep));
        name.resize(pair ? keep - 1 : keep);
    }
}

} // namespace

std::wstring BuildTargetName(std::wstring_view sourcePath, const InvoiceFields& fields, std::size_t maxNameBytes)
{
    std::wstring name = fields.TipoDocumento + L" " + fields.Data + L"  " + fields.Numero + L"  " + fields.IdCodice +
                        L" " + fields.Denominazione;
    name = vyx::ReplacePairs(name, {{L"amp;", L" "}, {L"/", L"-"}, {L"\\", L"-"}, {L".", L""}});
    if (name.size() > kMaxNameLength)
        name.resize(kMaxNameLength);
    // Cleaning only the new name and extension: cleaning the folder too would send the file to another
    // folder (an "&" or "$" in a folder name is common, e.g. an administrative share "d$").
    const auto clean = [](std::wstring_view text) {
        return vyx::DeleteControlChars(vyx::DeleteChars(text, kUnwelcomeChars));
    };
    name = clean(name);
    const std::wstring extension = clean(vyx::ExtensionPart(sourcePath));
    if (maxNameBytes != 0) {
        const std::size_t fixedBytes = NameBytes(extension) + kFreeNameSuffixRoom;
        CutToBytes(name, maxNameBytes > fixedBytes ? maxNameBytes - fixedBytes : 0);
    }
    return vyx::FolderPart(sourcePath) + name + extension;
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
    const auto taken = [&](std::uint64_t n) { return exists(candidate(n)); };

    // Jump ahead by ten while taken, then walk back to the highest taken number below that gap. An existence
    // test that never says no (a path the system cannot examine may answer so) must not hold the run for ever:
    // past kMaxFreeNameSuffix the taken name itself is given, and the move then fails as a taken target does.
    std::uint64_t n = 1;
    while (taken(n)) {
        if (n > kMaxFreeNameSuffix)
            return candidate(n);
        n += 10;
    }
    do {
        --n;
    } while (n != 0 && !taken(n));
    return candidate(n + 1);
}

} // namespace rivanome
