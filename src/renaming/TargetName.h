#ifndef RIVANOME_RENAMING_TARGETNAME_H
#define RIVANOME_RENAMING_TARGETNAME_H

#include "renaming/InvoiceReader.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace rivanome
{

// Room a name keeps for the "_NNN" suffix of a free-name search.
inline constexpr std::size_t kFreeNameSuffixRoom = 4;

// Folder of sourcePath + "Tipo Data  Numero  IdCodice Denominazione" (entity letters "amp;" blanked,
// slashes to "-", dots dropped, cut at 200 characters) + the source's last extension; then the characters
// ?*&$£"%|<>: and control characters are removed from the new name and extension. The folder stays as it is.
// With maxNameBytes (the file system's limit, 0 for none) the name is cut further, at a character boundary,
// until name, extension and suffix room fit in that many bytes of the file system's encoding.
std::wstring BuildTargetName(std::wstring_view sourcePath, const InvoiceFields& fields, std::size_t maxNameBytes = 0);

using TExistsTest = std::function<bool(std::wstring_view path)>;

// The highest suffix number the free-name search tries (some 100,000 existence tests).
inline constexpr std::uint64_t kMaxFreeNameSuffix = 0xFFFFF;

// A free variant of a taken path: a "_" + digits upper-case hex suffix before the extension (replacing an
// existing suffix of that form when there is an extension), found by jumping ahead in tens while candidates
// exist and walking back to the first gap. Grows past digits when the number needs it. When every candidate up
// to kMaxFreeNameSuffix is taken, the last one tried is returned, taken as it is.
std::wstring MakeFreeFileName(std::wstring_view path, std::uint8_t digits, const TExistsTest& exists);

// True when path is one of the names MakeFreeFileName(builtPath, digits, ...) can give: builtPath's name with a
// "_" + upper-case hex suffix of at least digits digits (no more zeros than the padding) numbered from 1, and its
// extension. A file so named is a numbered copy already renamed. Letter case counts, as in SameStoredName.
bool IsFreeNameOf(std::wstring_view path, std::wstring_view builtPath, std::uint8_t digits);

} // namespace rivanome

#endif
