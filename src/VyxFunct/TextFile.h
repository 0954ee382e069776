#ifndef RIVANOME_VYXFUNCT_TEXTFILE_H
#define RIVANOME_VYXFUNCT_TEXTFILE_H

#include <cstddef>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

// Whole text files: the encoding is chosen by the byte-order mark, else UTF-8 when the bytes are valid
// UTF-8, else Windows-1252; a file is written back in the encoding it was read in.
namespace rivanome::vyx
{

enum class TTextEncoding
{
    Utf8, // no byte-order mark
    Utf8Bom,
    Utf16Le, // with its byte-order mark
    Utf16Be, // with its byte-order mark
    Ansi,    // Windows-1252, one character per byte
};

// Text files above this size are refused: the program's text files are a few kilobytes at most.
constexpr std::size_t kMaxTextFileBytes = 16u << 20;

// True when every character of text has a byte in Windows-1252.
bool FitsCp1252(std::wstring_view text);
// The encoding of a new file holding text. Where the system reads text files in its ANSI code page
// (ansiSystem: Windows, whose profile functions read INI files so), Windows-1252 when every character fits,
// else UTF-8 with a byte-order mark; elsewhere UTF-8 without one.
TTextEncoding NewFileEncoding(std::wstring_view text, bool ansiSystem);
// The same for this system.
TTextEncoding NewFileEncoding(std::wstring_view text);

// Bytes -> text, byte-order mark removed; encoding tells what was found.
std::wstring DecodeText(std::string_view bytes, TTextEncoding& encoding);
// Text -> bytes in the given encoding, with its byte-order mark where it has one.
std::string EncodeText(std::wstring_view text, TTextEncoding encoding);

// Splits at CR LF, LF or CR. A line end at the very end opens no further line; empty text has no lines.
std::vector<std::wstring> SplitLines(std::wstring_view text);
// The first line end in text ("\r\n", "\n" or "\r"); empty when it has none.
std::wstring_view FirstLineBreak(std::wstring_view text);

// Reads a whole file (never blocks, refuses folders, FIFOs and files above kMaxTextFileBytes). On
// failure returns false with ec set; text is then empty and encoding is Utf8.
[[nodiscard]] bool ReadTextFile(std::wstring_view path, std::wstring& text, TTextEncoding& encoding,
                                std::error_code& ec);
// The same, split into lines.
[[nodiscard]] bool ReadTextFileLines(std::wstring_view path, std::vector<std::wstring>& lines, std::error_code& ec);
// Replaces the file with text in the given encoding, in one piece. On failure returns false with ec set and
// the old file stays as it was.
[[nodiscard]] bool WriteTextFile(std::wstring_view path, std::wstring_view text, TTextEncoding encoding,
                                 std::error_code& ec);

} // namespace rivanome::vyx

#endif
