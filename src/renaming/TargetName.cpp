#include "renaming/TargetName.h"

#include "VyxFunct/VyxFunzioniBase.h"
#include "os/Files.h"
#include "os/Text.h"

#include <algorithm>
#include <cstdint>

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
    // Invoice names are mostly ASCII, a byte a character: no conversion needed to count them.
    if (os::IsAscii(text))
        return text.size();
    return os::WideToUtf8(text).size();
}

// The name with the classic replacements made, in one pass: "amp;" in any case becomes a blank (first, over
// the whole text), "/" and "\" a dash, and "." goes. One character never makes another's match, so one pass
// gives what the replacements made one after the other give.
std::wstring ReplacedName(std::wstring_view text)
{
    constexpr std::wstring_view kEntity = L"AMP;";
    std::wstring out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (text.size() - i >= kEntity.size() &&
            std::equal(kEntity.begin(), kEntity.end(), text.begin() + static_cast<std::ptrdiff_t>(i),
                       [](wchar_t want, wchar_t c) { return os::UpperNameChar(c) == want; })) {
            out.push_back(L' ');
            i += kEntity.size();
            continue;
        }
        const wchar_t c = text[i++];
        if (c == L'/' || c == L'\\') {
            out.push_back(L'-');
        } else if (c != L'.') {
            out.push_back(c);
        }
    }
    return out;
}

// Drops the characters no name should carry: control characters and those of kUnwelcomeChars.
void Clean(std::wstring& text)
{
    std::erase_if(text, [](wchar_t c) {
        return static_cast<unsigned>(c) <= 31 || kUnwelcomeChars.find(c) != std::wstring_view::npos;
    });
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

// The path without its extension and, when it has one, without a "_" + digits hex suffix: what the free-name
// search numbers.
std::wstring FreeNameBase(std::wstring_view path, std::wstring_view ext, std::uint8_t digits)
{
    std::wstring base(path.substr(0, path.size() - ext.size()));
    const std::size_t suffixLength = std::size_t{digits} + 1;
    if (!ext.empty() && base.size() >= suffixLength) {
        const std::wstring_view tail = std::wstring_view(base).substr(base.size() - suffixLength);
        if (tail.front() == L'_' && vyx::IsHexText(tail.substr(1)))
            base.erase(base.size() - suffixLength);
    }
    return base;
}

} // namespace

std::wstring BuildTargetName(std::wstring_view sourcePath, const InvoiceFields& fields, std::size_t maxNameBytes)
{
    std::wstring joined;
    joined.reserve(fields.TipoDocumento.size() + fields.Data.size() + fields.Numero.size() + fields.IdCodice.size() +
                   fields.Denominazione.size() + 6);
    joined.append(fields.TipoDocumento).append(L" ").append(fields.Data).append(L"  ").append(fields.Numero);
    joined.append(L"  ").append(fields.IdCodice).append(L" ").append(fields.Denominazione);
    std::wstring name = ReplacedName(joined);
    if (name.size() > kMaxNameLength) {
        // A character of two UTF-16 units is kept whole or dropped whole.
        const bool splitsPair = IsHighSurrogate(name[kMaxNameLength - 1]) && IsLowSurrogate(name[kMaxNameLength]);
        name.resize(splitsPair ? kMaxNameLength - 1 : kMaxNameLength);
    }
    // Cleaning only the new name and extension: cleaning the folder too would send the file to another
    // folder (an "&" or "$" in a folder name is common, e.g. an administrative share "d$").
    Clean(name);
    std::wstring extension(vyx::ExtensionView(sourcePath));
    Clean(extension);
    if (maxNameBytes != 0) {
        const std::size_t fixedBytes = NameBytes(extension) + kFreeNameSuffixRoom;
        CutToBytes(name, maxNameBytes > fixedBytes ? maxNameBytes - fixedBytes : 0);
    }
    const std::wstring_view folder = vyx::FolderView(sourcePath);
    std::wstring path;
    path.reserve(folder.size() + name.size() + extension.size());
    path.append(folder).append(name).append(extension);
    return path;
}

std::wstring MakeFreeFileName(std::wstring_view path, std::uint8_t digits, const TExistsTest& exists)
{
    const std::wstring ext = vyx::ExtensionPart(path);
    const std::wstring base = FreeNameBase(path, ext, digits);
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

bool IsFreeNameOf(std::wstring_view path, std::wstring_view builtPath, std::uint8_t digits)
{
    // Sixteen hex digits hold any number the search can reach.
    constexpr std::size_t kMaxDigits = 16;
    const std::wstring ext = vyx::ExtensionPart(builtPath);
    const std::wstring base = FreeNameBase(builtPath, ext, digits);
    if (path.size() < base.size() + ext.size() + 1 + digits)
        return false;
    const std::wstring_view suffix = path.substr(base.size(), path.size() - base.size() - ext.size());
    if (suffix.front() != L'_' || suffix.size() - 1 > kMaxDigits || !vyx::IsHexText(suffix.substr(1)))
        return false;
    std::uint64_t n = 0;
    for (const wchar_t c : suffix.substr(1))
        n = n * 16 + static_cast<std::uint64_t>(vyx::HexDigitValue(c));
    // The candidate made again from the number: the padding, the case and the rest of the path must all agree.
    return n != 0 && os::SameStoredName(path, base + L"_" + vyx::UpperHex(n, digits) + ext);
}

} // namespace rivanome
