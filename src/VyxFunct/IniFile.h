#ifndef RIVANOME_VYXFUNCT_INIFILE_H
#define RIVANOME_VYXFUNCT_INIFILE_H

#include "VyxFunct/TextFile.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

// An INI file read by the rules of the Windows profile functions and written back keeping every line it
// does not change (order, comments, other sections and keys, encoding and line ends).
//
// Reading rules: lines are trimmed; "[name]" opens a section (name up to the last "]"); other lines are
// entries, the name before the first "=" without blanks around it, the value after it without blanks
// around it and without one pair of enclosing quotes (" or '), cut to kMaxIniValueChars. Lines starting
// with ";" are comments; lines without "=" are not entries. Section and entry names ignore letter case;
// of sections sharing a name only the first counts, of entries sharing a name the first gives the value.
namespace rivanome::vyx
{

// The profile functions' value buffer holds 2048 characters, the terminating NUL included.
constexpr std::size_t kMaxIniValueChars = 2047;

class TIniFile
{
public:
    TIniFile() = default;

    // Loads the file. A missing file fails with no_such_file_or_directory; on any failure the object is
    // left empty (and can still be filled and saved).
    [[nodiscard]] bool LoadFromFile(std::wstring_view path, std::error_code& ec);
    // Writes the whole file in one piece in the encoding it was read in. A file read without a mark that held
    // only ASCII (or nothing: a new one) was ANSI and UTF-8 alike, so it takes a new file's encoding for the text
    // (NewFileEncoding: on Windows ANSI, or UTF-8 with BOM when the text needs it). A Windows-1252 file that
    // gained characters outside that code page is written as UTF-8 with BOM instead, so nothing is lost. On
    // failure the old file stays as it was.
    [[nodiscard]] bool SaveToFile(std::wstring_view path, std::error_code& ec) const;

    void SetText(std::wstring_view text);
    std::wstring Text() const;
    // Replaces the contents with one section holding the given lines, as the platform's profile functions
    // return a section's lines.
    void SetSectionLines(std::wstring_view section, const std::vector<std::wstring>& lines);
    TTextEncoding Encoding() const { return fEncoding; }

    // The section's entries in file order, each with the value ReadString gives for its name (so a
    // repeated name carries its first occurrence's value); one pass, for sections of any size.
    std::vector<std::pair<std::wstring, std::wstring>> ReadSection(std::wstring_view section) const;
    bool ValueExists(std::wstring_view section, std::wstring_view key) const;
    // The entry's value; defaultValue when the section or entry is missing.
    std::wstring ReadString(std::wstring_view section, std::wstring_view key,
                            std::wstring_view defaultValue = {}) const;
    // Values read are cut to this many characters; kMaxIniValueChars unless set (npos: never cut).
    void SetMaxValueChars(std::size_t count) { fMaxValueChars = count; }
    // Whether values follow the profile functions' quote rule: one pair of enclosing quotes dropped on
    // reading and added on writing where a value needs it to read back as written. On unless switched off;
    // off, a value is read and written as it stands (only its surrounding blanks go).
    void SetQuotedValues(bool quoted) { fQuotedValues = quoted; }
    // The line break of every line when the text is written; unless set, the first one the text read had,
    // else the platform's.
    void SetLineBreak(std::wstring_view lineBreak) { fWrittenLineBreak = lineBreak; }

    // Sets the first entry of that name, else appends the entry at the end of the section, else appends
    // the section at the end of the file. Line breaks inside value become blanks, so a value never turns
    // into further lines; leading and trailing blanks are not kept by the reading rules.
    void WriteString(std::wstring_view section, std::wstring_view key, std::wstring_view value);
    // Puts an empty line after every section: before each section header that follows a line that is not
    // empty, and at the end of the text.
    void SeparateSections();

private:
    struct TLine
    {
        enum class TKind
        {
            kOther, // blank, comment, or without "="
            kSection,
            kEntry,
        };
        TKind Kind = TKind::kOther;
        std::wstring Name;  // section or entry name
        std::wstring Value; // entry value, before quote stripping and cut
    };
    // A line as it stands in the file, with what the reading rules make of it: parsed once, when it is
    // read or written, not at every lookup.
    struct TStoredLine
    {
        std::wstring Text;
        TLine Parsed;
    };
    static TLine ParseLine(std::wstring_view line);
    static TStoredLine MakeLine(std::wstring text);
    // Index of the first section header of that name; npos when absent.
    std::size_t FindSection(std::wstring_view section) const;
    // One past the last line that belongs to the section starting at header.
    std::size_t SectionEnd(std::size_t header) const;
    std::size_t FindEntry(std::wstring_view section, std::wstring_view key) const;

    std::vector<TStoredLine> fLines;
    TTextEncoding fEncoding = TTextEncoding::Utf8;
    bool fReadAsAscii = true; // read without a mark and held only ASCII: its encoding is not known
    std::wstring fLineBreak;  // the first one of the text read
    std::wstring fWrittenLineBreak;
    bool fFinalLineBreak = true;
    std::size_t fMaxValueChars = kMaxIniValueChars;
    bool fQuotedValues = true;
};

// The section's entries as TIniFile::ReadSection gives them. Read through the platform's profile functions
// where it has them (Windows), so the file is read as every other program there reads it, else from the
// file itself; both parsed by the rules above. A missing or unreadable file gives no entries.
std::vector<std::pair<std::wstring, std::wstring>> ReadIniSection(std::wstring_view path, std::wstring_view section);

} // namespace rivanome::vyx

#endif
