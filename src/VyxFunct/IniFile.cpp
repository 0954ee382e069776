/*
 * Holds an INI text as a list of lines, each kept as it was written beside what the reading rules
 * make of it: lookups use the parsed half, writing out uses the raw half. Loading and the two
 * setters fill the list, and the find methods turn names into line indexes on which both reading
 * and editing build. Such an index is good only until the next insertion. Lines enter the list
 * through MakeLine, which keeps the two halves in step.
 */
#include "VyxFunct/IniFile.h"

#include "VyxFunct/Codepage.h"
#include "VyxFunct/VyxFunzioniBase.h"
#include "os/Files.h"
#include "os/System.h"
#include "os/Text.h"

#include <map>

namespace rivanome::vyx
{
namespace
{

constexpr std::size_t npos = std::wstring::npos;

bool IsQuote(wchar_t c)
{
    return c == L'"' || c == L'\'';
}

bool HasEnclosingQuotes(std::wstring_view value)
{
    // A lone quote cannot open and close a value at once, hence the minimum of two characters. The
    // closing mark must equal the opening one, so "abc' keeps both.
    return value.size() >= 2 && IsQuote(value.front()) && value.back() == value.front();
}

std::wstring ProfileValue(std::wstring_view raw, std::size_t maxChars, bool quoted)
{
    std::wstring_view value = raw;
    // Quotes go before the cut, so the limit counts only the characters inside them. With maxChars
    // at npos, substr returns the whole value.
    if (quoted && HasEnclosingQuotes(value))
        value = value.substr(1, value.size() - 2);
    return std::wstring(value.substr(0, maxChars));
}

// The written form of a value: one line, and with the quote rule one that reads back as written (quotes
// keep blanks at either end and a value that is itself enclosed in quotes).
std::wstring StoredValue(std::wstring_view value, bool quoted)
{
    std::wstring out(value);
    for (wchar_t& c : out) {
        if (c == L'\r' || c == L'\n')
            c = L' ';
    }
    // Tested after line breaks became blanks, so a value ending in a line feed is quoted too. A
    // value that is itself "x" with its quotes is written as ""x"", and reading drops just the
    // outer pair.
    if (quoted && (out != Trim(out) || HasEnclosingQuotes(out)))
        out = L"\"" + out + L"\"";
    return out;
}

} // namespace

TIniFile::TLine TIniFile::ParseLine(std::wstring_view line)
{
    TLine parsed;
    const std::wstring text = Trim(line);
    if (text.empty() || text.front() == L';')
        return parsed;
    // A line with "[" but no "]" is not given up here: it goes on to the entry test, where "[a=1"
    // becomes an entry named "[a".
    if (text.front() == L'[') {
        const std::size_t close = text.rfind(L']');
        if (close != npos && close > 0) {
            parsed.Kind = TLine::TKind::kSection;
            parsed.Name = text.substr(1, close - 1);
            return parsed;
        }
    }
    // The first "=" splits, so "a=b=c" is entry a with value b=c. A line such as "=x" has no name
    // and stays kOther: it is kept in the text, but no lookup finds it.
    const std::size_t equal = text.find(L'=');
    if (equal == npos)
        return parsed;
    parsed.Name = TrimRight(std::wstring_view(text).substr(0, equal));
    if (parsed.Name.empty())
        return parsed;
    parsed.Kind = TLine::TKind::kEntry;
    parsed.Value = Trim(std::wstring_view(text).substr(equal + 1));
    return parsed;
}

TIniFile::TStoredLine TIniFile::MakeLine(std::wstring text)
{
    // Parsing must come before the move, which leaves text without dependable content.
    TLine parsed = ParseLine(text);
    return {std::move(text), std::move(parsed)};
}

bool TIniFile::LoadFromFile(std::wstring_view path, std::error_code& ec)
{
    std::wstring text;
    TTextEncoding encoding = TTextEncoding::Utf8;
    const bool ok = ReadTextFile(path, text, encoding, ec);
    SetText(text);
    fEncoding = encoding;
    fReadAsAscii = encoding == TTextEncoding::Utf8 && os::IsAscii(text);
    return ok;
}

bool TIniFile::SaveToFile(std::wstring_view path, std::error_code& ec) const
{
    const std::wstring text = Text();
    // Chosen anew from the current text at each save; fEncoding itself stays as it was read.
    TTextEncoding encoding = fEncoding;
    if (fReadAsAscii) {
        // Windows' profile functions read a file without a mark as ANSI: UTF-8 there needs its mark.
        encoding = NewFileEncoding(text);
    } else if (encoding == TTextEncoding::Ansi && !FitsCp1252(text)) {
        encoding = TTextEncoding::Utf8Bom;
    }
    return WriteTextFile(path, text, encoding, ec);
}

void TIniFile::SetText(std::wstring_view text)
{
    fLines.clear();
    for (std::wstring& line : SplitLines(text))
        fLines.push_back(MakeLine(std::move(line)));
    fLineBreak = std::wstring(FirstLineBreak(text));
    // An empty text counts as ended, so lines added to a new file get a closing break. A file that
    // lacked one is written back without it.
    fFinalLineBreak = text.empty() || text.back() == L'\r' || text.back() == L'\n';
}

void TIniFile::SetSectionLines(std::wstring_view section, const std::vector<std::wstring>& lines)
{
    fLines.clear();
    fLines.push_back(MakeLine(L"[" + std::wstring(section) + L"]"));
    for (const std::wstring& line : lines)
        fLines.push_back(MakeLine(line));
}

std::wstring TIniFile::Text() const
{
    std::wstring_view lineBreak = fWrittenLineBreak;
    if (lineBreak.empty())
        lineBreak = fLineBreak.empty() ? os::NativeLineBreak() : std::wstring_view(fLineBreak);
    std::wstring out;
    // Breaks stand between lines; the one after the last line depends on fFinalLineBreak alone.
    for (std::size_t i = 0; i < fLines.size(); ++i) {
        if (i > 0)
            out.append(lineBreak);
        out.append(fLines[i].Text);
    }
    if (!fLines.empty() && fFinalLineBreak)
        out.append(lineBreak);
    return out;
}

std::size_t TIniFile::FindSection(std::wstring_view section) const
{
    const std::wstring wanted = Trim(section);
    for (std::size_t i = 0; i < fLines.size(); ++i) {
        const TLine& parsed = fLines[i].Parsed;
        if (parsed.Kind == TLine::TKind::kSection && SameText(parsed.Name, wanted))
            return i;
    }
    return npos;
}

std::size_t TIniFile::SectionEnd(std::size_t header) const
{
    // For the last section this runs to fLines.size(), so the result serves as a loop bound and as
    // an insertion point, but may not be read as a line.
    std::size_t i = header + 1;
    while (i < fLines.size() && fLines[i].Parsed.Kind != TLine::TKind::kSection)
        ++i;
    return i;
}

std::size_t TIniFile::FindEntry(std::wstring_view section, std::wstring_view key) const
{
    const std::wstring wanted = Trim(key);
    if (wanted.empty())
        return npos;
    const std::size_t header = FindSection(section);
    if (header == npos)
        return npos;
    const std::size_t end = SectionEnd(header);
    for (std::size_t i = header + 1; i < end; ++i) {
        const TLine& parsed = fLines[i].Parsed;
        if (parsed.Kind == TLine::TKind::kEntry && SameText(parsed.Name, wanted))
            return i;
    }
    return npos;
}

std::vector<std::pair<std::wstring, std::wstring>> TIniFile::ReadSection(std::wstring_view section) const
{
    std::vector<std::pair<std::wstring, std::wstring>> entries;
    const std::size_t header = FindSection(section);
    if (header == npos)
        return entries;
    // Keyed by upper-case name. try_emplace leaves an existing value alone, so "A=1" followed by
    // "a=2" yields the pairs A, 1 and a, 1: each name keeps its own spelling but carries the first
    // value.
    std::map<std::wstring, std::wstring> firstValues;
    const std::size_t end = SectionEnd(header);
    for (std::size_t i = header + 1; i < end; ++i) {
        const TLine& parsed = fLines[i].Parsed;
        if (parsed.Kind != TLine::TKind::kEntry)
            continue;
        const auto at =
            firstValues
                .try_emplace(os::UpperCase(parsed.Name), ProfileValue(parsed.Value, fMaxValueChars, fQuotedValues))
                .first;
        entries.emplace_back(parsed.Name, at->second);
    }
    return entries;
}

bool TIniFile::ValueExists(std::wstring_view section, std::wstring_view key) const
{
    return FindEntry(section, key) != npos;
}

std::wstring TIniFile::ReadString(std::wstring_view section, std::wstring_view key,
                                  std::wstring_view defaultValue) const
{
    // An entry that is present but empty gives empty text; the default stands in only for a
    // missing one.
    const std::size_t at = FindEntry(section, key);
    if (at == npos)
        return std::wstring(defaultValue);
    return ProfileValue(fLines[at].Parsed.Value, fMaxValueChars, fQuotedValues);
}

void TIniFile::WriteString(std::wstring_view section, std::wstring_view key, std::wstring_view value)
{
    const std::wstring name = Trim(key);
    const std::wstring sectionName = Trim(section);
    if (name.empty() || sectionName.empty())
        return;
    const std::wstring stored = StoredValue(value, fQuotedValues);
    if (const std::size_t at = FindEntry(sectionName, name); at != npos) {
        // The whole line is rebuilt around the name as the file spells it, so "Key = 1" set to 5
        // becomes "Key=5".
        fLines[at] = MakeLine(fLines[at].Parsed.Name + L"=" + stored);
        return;
    }
    const std::size_t header = FindSection(sectionName);
    if (header == npos) {
        if (!fLines.empty() && !Trim(fLines.back().Text).empty())
            fLines.push_back(MakeLine(L""));
        fLines.push_back(MakeLine(L"[" + sectionName + L"]"));
        fLines.push_back(MakeLine(name + L"=" + stored));
        return;
    }
    // After the section's last non-blank line, so the blank line before the next section stays there.
    std::size_t insertAt = SectionEnd(header);
    // With the lines [a], x=1, blank, [b], insertAt starts at 3 and steps back to 2, right after
    // x=1. The bound header + 1 keeps the entry below its header when the section holds only blank
    // lines.
    while (insertAt > header + 1 && Trim(fLines[insertAt - 1].Text).empty())
        --insertAt;
    fLines.insert(fLines.begin() + static_cast<std::ptrdiff_t>(insertAt), MakeLine(name + L"=" + stored));
}

std::vector<std::pair<std::wstring, std::wstring>> ReadIniSection(std::wstring_view path, std::wstring_view section)
{
    TIniFile ini;
    if (os::HasProfileFunctions()) {
        ini.SetSectionLines(section, os::ReadProfileSectionLines(path, section));
    } else {
        // The error is dropped, so a caller cannot tell an unreadable file from a section without
        // entries.
        std::error_code ec;
        if (!ini.LoadFromFile(path, ec))
            return {};
    }
    return ini.ReadSection(section);
}

void TIniFile::SeparateSections()
{
    const auto blank = [this](std::size_t i) { return Trim(fLines[i].Text).empty(); };
    for (std::size_t i = 1; i < fLines.size(); ++i) {
        if (fLines[i].Parsed.Kind == TLine::TKind::kSection && !blank(i - 1)) {
            fLines.insert(fLines.begin() + static_cast<std::ptrdiff_t>(i), MakeLine(L""));
            // The insertion moved the header to i + 1; this steps onto it so that the loop
            // continues behind it.
            ++i;
        }
    }
    if (!fLines.empty() && !blank(fLines.size() - 1))
        fLines.push_back(MakeLine(L""));
    // A blank last line shows as an empty line only if it is itself ended. Without this break, x=1
    // and a blank line would come out as x=1 with a single break.
    fFinalLineBreak = true;
}

} // namespace rivanome::vyx
