/*
 * Supplies the text, path, trace and message helpers that the rest of the library builds on. The
 * path functions rest on LastDelimiter: FolderView and NameView cut at the position it finds, so
 * their results joined give the path again, and the Part functions return copies of those views.
 * Searching and replacing without regard to case work on upper-cased copies and carry the
 * positions found back to the original text. InputPaths and InputTextFor convert between a line of
 * input and a list of paths. The only state kept here is the trace level and the trace sink.
 */
#include "VyxFunct/VyxFunzioniBase.h"

#include "os/Files.h"
#include "os/System.h"
#include "os/Text.h"

#include <algorithm>
#include <charconv>
#include <iterator>

namespace rivanome::vyx
{

int DebugTraceLevel = 1;

namespace
{

// nullptr stands for the operating system's debug channel. This is a plain global, so set it
// before other threads begin to trace.
TDebugTraceSink gTraceSink = nullptr;

bool IsBlank(wchar_t c)
{
    // The cast turns a negative wchar_t, possible where the type is signed, into a large number
    // that is not blank. Code 0 counts as blank, the no-break space (160) does not.
    return static_cast<unsigned>(c) <= 32;
}

std::size_t LastDelimiter(std::wstring_view path)
{
    // By hand: find_last_of asks the library once per character, and this runs several times per file.
    const std::wstring_view delimiters = os::PathDelimiters();
    // The test comes before the decrement, so the body sees size - 1 down to 0, and an empty path
    // never enters the loop.
    for (std::size_t at = path.size(); at-- > 0;) {
        for (const wchar_t delimiter : delimiters) {
            if (path[at] == delimiter)
                return at;
        }
    }
    return std::wstring_view::npos;
}

// True when no character but c itself equals c ignoring case: ASCII characters that are not letters.
bool CaseFree(wchar_t c)
{
    // Everything from 0x80 up is treated as having case, which at worst costs ReplaceAllIgnoreCase
    // its shortcut.
    return c < 0x80 && !(c >= L'a' && c <= L'z') && !(c >= L'A' && c <= L'Z');
}

} // namespace

void DebugTrace(std::wstring_view line)
{
    // The level is checked before the sink, so an installed sink receives nothing either while
    // tracing is off.
    if (DebugTraceLevel <= 0)
        return;
    if (gTraceSink != nullptr) {
        gTraceSink(line);
    } else {
        os::WriteDebugLine(line);
    }
}

TDebugTraceSink SetDebugTraceSink(TDebugTraceSink sink)
{
    const TDebugTraceSink previous = gTraceSink;
    gTraceSink = sink;
    return previous;
}

std::wstring Trim(std::wstring_view text)
{
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && IsBlank(text[first]))
        ++first;
    while (last > first && IsBlank(text[last - 1]))
        --last;
    return std::wstring(text.substr(first, last - first));
}

std::wstring TrimRight(std::wstring_view text)
{
    std::size_t last = text.size();
    while (last > 0 && IsBlank(text[last - 1]))
        --last;
    return std::wstring(text.substr(0, last));
}

std::wstring UnquotedPath(std::wstring_view text)
{
    std::wstring path = Trim(text);
    // A lone quote is both front and back of its text; the length test keeps it as it is. Blanks
    // inside the quotes are kept, since trimming came first.
    if (path.size() >= 2 && path.front() == L'"' && path.back() == L'"')
        return path.substr(1, path.size() - 2);
    return path;
}

// Accepts a list only when the whole text fits the quoted form; at the first deviation everything
// is read as one path. For "a" "b" the quotes close at 2 and 6, which yields a and b. The result
// always has at least one element: empty text gives one empty path.
std::vector<std::wstring> InputPaths(std::wstring_view text)
{
    const std::wstring trimmed = Trim(text);
    // A view into trimmed, which must live as long as the scan; the paths are stored as copies.
    const std::wstring_view rest(trimmed);
    std::vector<std::wstring> paths;
    std::size_t at = 0;
    while (at < rest.size()) {
        const std::size_t close = rest[at] == L'"' ? rest.find(L'"', at + 1) : std::wstring_view::npos;
        // Text outside quotes or a quote that is never closed: not a list.
        if (close == std::wstring_view::npos)
            return {UnquotedPath(trimmed)};
        if (close > at + 1)
            paths.emplace_back(rest.substr(at + 1, close - at - 1));
        at = close + 1;
        const std::size_t next = rest.find_first_not_of(L" \t", at);
        // Quoted paths are apart: a quote right after a closing one is no list.
        if (next == at && next < rest.size())
            return {UnquotedPath(trimmed)};
        at = next == std::wstring_view::npos ? rest.size() : next;
    }
    if (paths.size() < 2)
        return {UnquotedPath(trimmed)};
    return paths;
}

std::wstring InputTextFor(const std::vector<std::wstring>& paths)
{
    // A single path goes out without quotes, which UnquotedPath reads back just as well. An empty
    // list falls through the loop and gives empty text.
    if (paths.size() == 1)
        return paths.front();
    std::wstring text;
    for (const std::wstring& path : paths) {
        if (!text.empty())
            text += L' ';
        text += L'"' + path + L'"';
    }
    return text;
}

std::wstring ReplaceAllIgnoreCase(std::wstring_view text, std::wstring_view oldText, std::wstring_view newText)
{
    if (oldText.empty())
        return std::wstring(text);
    // The usual case (a symbol dropped from a name) needs no upper-cased copies: case cannot matter.
    const bool caseFree = std::all_of(oldText.begin(), oldText.end(), CaseFree);
    // Upper-casing keeps every length, so positions in the upper-cased copy are positions in text.
    const std::wstring upperTextCopy = caseFree ? std::wstring() : os::UpperCase(text);
    const std::wstring upperOldCopy = caseFree ? std::wstring() : os::UpperCase(oldText);
    // These views refer either to the arguments or to the copies above, so the copies must stay
    // alive until the loop is done.
    const std::wstring_view upperText = caseFree ? text : std::wstring_view(upperTextCopy);
    const std::wstring_view upperOld = caseFree ? oldText : std::wstring_view(upperOldCopy);
    std::wstring out;
    out.reserve(text.size());
    std::size_t from = 0;
    for (std::size_t at = upperText.find(upperOld); at != std::wstring_view::npos;
         at = upperText.find(upperOld, from)) {
        // Matches are found in upperText but copied from text, which keeps the original case.
        // Replacing "x" by "-" in "aXbx" finds 1 and 3 and gives "a-b-".
        out.append(text.substr(from, at - from));
        out.append(newText);
        // Moves past the match in the source, so newText is never searched and may itself contain
        // oldText.
        from = at + oldText.size();
    }
    out.append(text.substr(from));
    return out;
}

std::wstring UpperHex(std::uint64_t value, std::size_t minDigits)
{
    static constexpr wchar_t kHex[] = L"0123456789ABCDEF";
    std::wstring out;
    // Digits come lowest first and go in at the front. The body runs before the test so that 0
    // still gives "0"; 0x2F with minDigits 4 becomes "2F", then "002F".
    do {
        out.insert(out.begin(), kHex[value % 16]);
        value /= 16;
    } while (value != 0);
    if (out.size() < minDigits)
        out.insert(0, minDigits - out.size(), L'0');
    return out;
}

int HexDigitValue(wchar_t c)
{
    if (c >= L'0' && c <= L'9')
        return c - L'0';
    if (c >= L'A' && c <= L'F')
        return c - L'A' + 10;
    if (c >= L'a' && c <= L'f')
        return c - L'a' + 10;
    return -1;
}

bool IsHexText(std::wstring_view text)
{
    // all_of is true for an empty range, hence the separate test for empty text.
    return !text.empty() && std::all_of(text.begin(), text.end(), [](wchar_t c) { return HexDigitValue(c) >= 0; });
}

bool HasWildcard(std::wstring_view text)
{
    return text.find_first_of(L"*?") != std::wstring_view::npos;
}

std::wstring DeleteControlChars(std::wstring_view text)
{
    std::wstring out;
    out.reserve(text.size());
    for (const wchar_t c : text) {
        // Tabs and line ends go as well; code 127 stays, unlike in ShownName, which masks it.
        if (static_cast<unsigned>(c) > 31)
            out.push_back(c);
    }
    return out;
}

bool SameText(std::wstring_view a, std::wstring_view b)
{
    // Case is compared character by character, so texts of different length can never match: "ß"
    // does not equal "SS".
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (os::UpperChar(a[i]) != os::UpperChar(b[i]))
            return false;
    }
    return true;
}

std::size_t FindIgnoreCase(std::wstring_view text, std::wstring_view what, std::size_t from)
{
    // Upper-casing keeps the length, so the position is valid in text as well. Both strings are
    // copied on every call; to replace many matches, ReplaceAllIgnoreCase copies them only once.
    return os::UpperCase(text).find(os::UpperCase(what), from);
}

bool ContainsIgnoreCase(std::wstring_view text, std::wstring_view what)
{
    return FindIgnoreCase(text, what) != std::wstring::npos;
}

std::wstring_view FolderView(std::wstring_view path)
{
    const std::size_t at = LastDelimiter(path);
    // The delimiter stays with the folder: in "C:\dir\a.txt" it is at 6, so the folder is
    // "C:\dir\" and the name "a.txt". A path that ends in a delimiter has an empty name.
    return at == std::wstring_view::npos ? std::wstring_view() : path.substr(0, at + 1);
}

std::wstring_view NameView(std::wstring_view path)
{
    const std::size_t at = LastDelimiter(path);
    return at == std::wstring_view::npos ? path : path.substr(at + 1);
}

std::wstring_view ExtensionView(std::wstring_view path)
{
    // The dot is looked for in the name alone, so "my.dir/file" has no extension. A name such as
    // ".profile" is all extension.
    const std::wstring_view name = NameView(path);
    const std::size_t dot = name.rfind(L'.');
    return dot == std::wstring_view::npos ? std::wstring_view() : name.substr(dot);
}

std::wstring FolderPart(std::wstring_view path)
{
    return std::wstring(FolderView(path));
}

std::wstring NamePart(std::wstring_view path)
{
    return std::wstring(NameView(path));
}

std::wstring ExtensionPart(std::wstring_view path)
{
    return std::wstring(ExtensionView(path));
}

bool IsAbsolutePath(std::wstring_view path)
{
    // The comparison with the backslash limits the drive test to Windows; elsewhere "a:b" is an
    // ordinary relative name.
    return !path.empty() && (os::PathDelimiters().find(path.front()) != std::wstring_view::npos ||
                             (os::PathDelimiter() == L'\\' && path.size() > 1 && path[1] == L':'));
}

std::wstring IncludeTrailingDelimiter(std::wstring_view path)
{
    std::wstring out(path);
    // Only the delimiter itself counts: "C:" still gets one, so it names the drive's root, not its current folder.
    if (out.empty() || out.back() != os::PathDelimiter())
        out.push_back(os::PathDelimiter());
    return out;
}

std::wstring WithFullStop(std::wstring_view text)
{
    std::wstring result(text);
    // No other closing mark counts, and empty text becomes ".".
    if (!text.ends_with(L'.'))
        result.push_back(L'.');
    return result;
}

namespace
{

// Shared by ShownName and FileNamePrefix. It puts out one character for each one read, so the
// space reserved from the name's length is enough.
void AppendShownName(std::wstring& out, std::wstring_view name)
{
    for (const wchar_t c : name)
        out.push_back(c < 0x20 || (c >= 0x7F && c <= 0x9F) ? L'?' : c);
}

} // namespace

std::wstring ShownName(std::wstring_view name)
{
    std::wstring shown;
    shown.reserve(name.size());
    AppendShownName(shown, name);
    return shown;
}

std::wstring FileNamePrefix(int n, std::wstring_view path)
{
    // Built in one string: this runs once per file.
    const std::wstring_view name = NameView(path);
    // The longest 32-bit int, "-2147483648", takes 11 characters, so to_chars cannot run out of
    // room and its error code is not read. It writes no terminator, hence the end pointer.
    char digits[16];
    char* digitsEnd = std::to_chars(std::begin(digits), std::end(digits), n).ptr;
    std::wstring prefix;
    // The 16 covers up to 11 characters of number, three for the bracket, blank and quote before
    // the name, and two after it.
    prefix.reserve(name.size() + 16);
    prefix.append(std::begin(digits), digitsEnd);
    prefix.append(L") \"");
    AppendShownName(prefix, name);
    prefix.append(L"\" ");
    return prefix;
}

std::wstring SafeFormat(std::wstring_view pattern, std::initializer_list<std::wstring_view> args)
{
    std::wstring out;
    auto next = args.begin();
    bool failed = false;
    for (std::size_t i = 0; i < pattern.size() && !failed; ++i) {
        if (pattern[i] != L'%') {
            out.push_back(pattern[i]);
            continue;
        }
        // A "%" at the very end has no conversion character; the zero used in its place makes the
        // formatting fail.
        const wchar_t kind = i + 1 < pattern.size() ? pattern[i + 1] : L'\0';
        if (kind == L'%') {
            out.push_back(L'%');
        } else if (kind == L's' && next != args.end()) {
            // The argument is appended without being scanned, so a "%" inside a file name has no
            // effect. Arguments left over at the end are ignored.
            out.append(*next++);
        } else {
            failed = true;
        }
        ++i;
    }
    if (!failed)
        return out;
    // The fallback keeps the message readable: every placeholder becomes one blank.
    std::wstring fallback;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        // Starts again from the pattern, so no argument already inserted survives: "%s of %s" with
        // one argument becomes " of " with one more blank on each side. A conversion such as "%d"
        // is copied as written.
        if (pattern[i] == L'%' && i + 1 < pattern.size() && pattern[i + 1] == L's') {
            fallback.push_back(L' ');
            ++i;
        } else {
            fallback.push_back(pattern[i]);
        }
    }
    return fallback;
}

// The text is the lookup key, so translate a pattern before SafeFormat fills it; the filled text
// would not be found.
std::wstring _(std::wstring_view text)
{
    return os::TranslateMessage(text);
}

std::wstring GetExeDir()
{
    return FolderPart(os::GetExePath());
}

std::wstring TextAfterChar(std::wstring_view text, wchar_t ch)
{
    const std::size_t at = text.find(ch);
    // Only the first ch splits: "k=v=w" at "=" gives "v=w" here and "k" from TextBeforeChar. Empty
    // text can mean that ch is absent or that it is the last character.
    return at == std::wstring_view::npos ? std::wstring() : std::wstring(text.substr(at + 1));
}

std::wstring TextBeforeChar(std::wstring_view text, wchar_t ch)
{
    const std::size_t at = text.find(ch);
    return at == std::wstring_view::npos ? std::wstring() : std::wstring(text.substr(0, at));
}

bool TextStartsWith(std::wstring_view text, std::wstring_view prefix)
{
    if (prefix.empty())
        return true;
    return text.size() >= prefix.size() && SameText(text.substr(0, prefix.size()), prefix);
}

bool TextEndsWith(std::wstring_view text, std::wstring_view suffix)
{
    if (suffix.empty())
        return true;
    // The length test must come first: with a suffix longer than the text the unsigned subtraction
    // would wrap, and substr would throw std::out_of_range.
    return text.size() >= suffix.size() && SameText(text.substr(text.size() - suffix.size()), suffix);
}

} // namespace rivanome::vyx
