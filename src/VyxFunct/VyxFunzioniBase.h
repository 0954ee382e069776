#ifndef RIVANOME_VYXFUNCT_VYXFUNZIONIBASE_H
#define RIVANOME_VYXFUNCT_VYXFUNZIONIBASE_H

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

// The shared helpers of the utility library. Positions in comments are 0-based unless said otherwise.
namespace rivanome::vyx
{

// Process-wide trace switch: DebugTrace writes only while it is above 0. Starts at 1.
extern int DebugTraceLevel;
// Sends one line to the debug-output channel when DebugTraceLevel > 0.
void DebugTrace(std::wstring_view line);
// Where DebugTrace lines go: the OS debug channel by default (nullptr restores it). Returns the previous
// sink. Lets tests and front ends see the trace.
using TDebugTraceSink = void (*)(std::wstring_view line);
TDebugTraceSink SetDebugTraceSink(TDebugTraceSink sink);

// Removes leading and trailing characters whose code is 32 or less.
std::wstring Trim(std::wstring_view text);
// Removes trailing characters whose code is 32 or less.
std::wstring TrimRight(std::wstring_view text);
// The input text as a path: trimmed, and without one pair of double quotes around it (Explorer's "Copia come
// percorso" gives them).
std::wstring UnquotedPath(std::wstring_view text);
// The paths the input text names: several when it is two or more paths each between double quotes, separated
// by blanks ("a" "b", as the window shows several paths handed to it; empty ones dropped), else the one
// UnquotedPath gives. What the window's rules and the run both judge.
std::vector<std::wstring> InputPaths(std::wstring_view text);
// The input text that names the paths: one as it is, several each between double quotes, one blank apart.
std::wstring InputTextFor(const std::vector<std::wstring>& paths);

// Replaces every occurrence of oldText, ignoring letter case, scanning left to right; the scan resumes
// behind each replacement. An empty oldText leaves the text unchanged.
std::wstring ReplaceAllIgnoreCase(std::wstring_view text, std::wstring_view oldText, std::wstring_view newText);

// value in upper-case hexadecimal, zero-padded to at least minDigits digits.
std::wstring UpperHex(std::uint64_t value, std::size_t minDigits);
// The value of one hexadecimal digit (0-9, A-F, a-f); -1 for any other character.
int HexDigitValue(wchar_t c);
// True when text is not empty and every character is 0-9, A-F or a-f.
bool IsHexText(std::wstring_view text);
// Removes every character with code 0 to 31.
std::wstring DeleteControlChars(std::wstring_view text);

// True when the texts are equal ignoring letter case (locale upper-casing).
bool SameText(std::wstring_view a, std::wstring_view b);
// Case-insensitive search (locale upper-casing); npos when absent.
std::size_t FindIgnoreCase(std::wstring_view text, std::wstring_view what, std::size_t from = 0);
bool ContainsIgnoreCase(std::wstring_view text, std::wstring_view what);

// True when the text holds a wildcard, "*" or "?": a mask rather than a name.
bool HasWildcard(std::wstring_view text);

// Path parts by the platform's delimiters. Folder part: up to and including the last delimiter (empty
// when there is none). Name part: what follows. Extension: from the last "." of the name part, dot
// included; empty when the name part has no dot.
std::wstring FolderPart(std::wstring_view path);
std::wstring NamePart(std::wstring_view path);
std::wstring ExtensionPart(std::wstring_view path);
// The same parts as views into path, for the per-file paths where a copy would be an allocation.
std::wstring_view FolderView(std::wstring_view path);
std::wstring_view NameView(std::wstring_view path);
std::wstring_view ExtensionView(std::wstring_view path);
// True when the path starts at a root: with a delimiter, or on Windows with a drive ("C:").
bool IsAbsolutePath(std::wstring_view path);
// The path with the platform's delimiter ("/" or "\") appended when it does not already end in it; a
// Windows drive "C:" becomes "C:\".
std::wstring IncludeTrailingDelimiter(std::wstring_view path);

// The text with a full stop added unless it already ends with one: how an error is shown to the user (the
// window's error box, the CLI's last line).
std::wstring WithFullStop(std::wstring_view text);

// A name or path as log lines show it: every control character (U+0000-U+001F, U+007F-U+009F) as "?", so
// that a name can neither break its line nor send escape sequences to a terminal.
std::wstring ShownName(std::wstring_view name);
// "n) " + the name part of path (as ShownName shows it) between double quotes + " ": the head of every per-file
// log line.
std::wstring FileNamePrefix(int n, std::wstring_view path);

// printf-style formatting where every "%s" takes the next argument and "%%" is a percent sign. When
// formatting fails (too few arguments, an unknown conversion) the pattern comes back with every "%s"
// replaced by one blank.
std::wstring SafeFormat(std::wstring_view pattern, std::initializer_list<std::wstring_view> args);

// The text after / before the first ch; empty text when ch does not occur.
std::wstring TextAfterChar(std::wstring_view text, wchar_t ch);
std::wstring TextBeforeChar(std::wstring_view text, wchar_t ch);
// Prefix / suffix test ignoring case by the user's locale; an empty prefix or suffix always matches.
bool TextStartsWith(std::wstring_view text, std::wstring_view prefix);
bool TextEndsWith(std::wstring_view text, std::wstring_view suffix);

// Message lookup through the "rivanome" catalogue; the text itself when there is no translation.
std::wstring _(std::wstring_view text);

// Folder of the running executable with its trailing delimiter; empty text when unknown.
std::wstring GetExeDir();

} // namespace rivanome::vyx

#endif
