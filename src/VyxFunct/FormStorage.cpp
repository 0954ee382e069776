#include "VyxFunct/FormStorage.h"

#include "VyxFunct/IniFile.h"
#include "VyxFunct/VyxFunzioniBase.h"
#include "os/Files.h"
#include "os/Text.h"

#include <climits>
#include <cstdint>

namespace rivanome::vyx
{

namespace
{

constexpr std::wstring_view kFormVersion = L"FormVersion";
constexpr std::wstring_view kFlags = L"Flags";
constexpr std::wstring_view kPixelsPerInch = L"PixelsPerInch";
constexpr std::wstring_view kMinMaxPos = L"MinMaxPos";
constexpr std::wstring_view kNormPos = L"NormPos";
constexpr int kFormVersionValue = 0;

bool IsWordBreak(wchar_t c)
{
    return c == L' ' || c == L',';
}

// "Section\Key" split at the last backslash.
void SplitPath(std::wstring_view path, std::wstring_view& section, std::wstring_view& key)
{
    const std::size_t at = path.rfind(L'\\');
    if (at == std::wstring_view::npos) {
        section = {};
        key = path;
        return;
    }
    section = path.substr(0, at);
    key = path.substr(at + 1);
}

int ClampToInt(std::int64_t value)
{
    return value < INT_MIN ? INT_MIN : value > INT_MAX ? INT_MAX : static_cast<int>(value);
}

std::wstring FourIntegersText(int a, int b, int c, int d)
{
    return std::to_wstring(a) + L"," + std::to_wstring(b) + L"," + std::to_wstring(c) + L"," + std::to_wstring(d);
}

} // namespace

bool ParseSettingsInteger(std::wstring_view text, int& value)
{
    std::size_t i = 0;
    while (i < text.size() && text[i] == L' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == L'-' || text[i] == L'+')) {
        negative = text[i] == L'-';
        ++i;
    }
    int base = 10;
    if (i < text.size() && text[i] == L'$') {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text[i] == L'0' && (text[i + 1] == L'x' || text[i + 1] == L'X')) {
        base = 16;
        i += 2;
    }
    if (i >= text.size())
        return false;
    std::int64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        const int digit = HexDigitValue(text[i]);
        if (digit < 0 || digit >= base)
            return false;
        magnitude = magnitude * base + digit;
        if (magnitude > std::int64_t{INT_MAX} + 1)
            return false;
    }
    const std::int64_t result = negative ? -magnitude : magnitude;
    if (result > INT_MAX || result < INT_MIN)
        return false;
    value = static_cast<int>(result);
    return true;
}

namespace
{

// The boolean rule: "TRUE", "YES", "Y" / "FALSE", "NO", "N" in any case, else an integer (empty is 0,
// non-zero is true). False when the text is none of these.
bool ParseSettingsBool(std::wstring_view text, bool& value)
{
    const std::wstring upper = os::UpperCase(text);
    if (upper == L"TRUE" || upper == L"YES" || upper == L"Y") {
        value = true;
        return true;
    }
    if (upper == L"FALSE" || upper == L"NO" || upper == L"N") {
        value = false;
        return true;
    }
    int number = 0;
    if (!text.empty() && !ParseSettingsInteger(text, number))
        return false;
    value = number != 0;
    return true;
}

// The n-th (1-based) word of text, words being runs of characters other than blank and comma, read
// as an integer; fallback when the word is missing or not an integer.
int SettingsWordInt(std::wstring_view text, int n, int fallback)
{
    int index = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && IsWordBreak(text[i]))
            ++i;
        if (i >= text.size())
            break;
        std::size_t end = i;
        while (end < text.size() && !IsWordBreak(text[end]))
            ++end;
        if (++index == n) {
            int value = 0;
            return ParseSettingsInteger(text.substr(i, end - i), value) ? value : fallback;
        }
        i = end;
    }
    return fallback;
}

} // namespace

// ---- AppIniFileStorage ----

TAppIniFileStorage::TAppIniFileStorage(std::wstring filePath)
    : fFilePath(std::move(filePath)), fIni(std::make_unique<TIniFile>())
{
    fReadOnly = os::FileIsReadOnly(fFilePath);
    fNewFile = !os::FileExists(fFilePath) && !os::DirExists(fFilePath);
    // The settings give their values back whole and as they stand: the input text is bound neither to the
    // profile functions' buffer nor to their quote rule.
    fIni->SetMaxValueChars(std::wstring::npos);
    fIni->SetQuotedValues(false);
    fIni->SetLineBreak(L"\r\n");
    std::error_code ec;
    // A missing or unreadable file leaves an empty content; the store goes on with that.
    const bool read = fIni->LoadFromFile(fFilePath, ec);
    // A file that is there but could not be read (locked, no rights, a folder, a FIFO, too large) is
    // never replaced by what little we hold in memory.
    fWritable = read || (!os::FileExists(fFilePath) && !os::DirExists(fFilePath));
}

TAppIniFileStorage::~TAppIniFileStorage()
{
    // A failed write at program end leaves the old file as it was; Flush has traced it.
    (void)Flush();
}

bool TAppIniFileStorage::ValueExists(std::wstring_view path) const
{
    std::wstring_view section;
    std::wstring_view key;
    SplitPath(path, section, key);
    return fIni->ValueExists(section, key);
}

std::wstring TAppIniFileStorage::ReadString(std::wstring_view path, std::wstring_view defaultValue) const
{
    std::wstring_view section;
    std::wstring_view key;
    SplitPath(path, section, key);
    if (!fIni->ValueExists(section, key))
        return std::wstring(defaultValue);
    return Trim(fIni->ReadString(section, key));
}

bool TAppIniFileStorage::ReadInteger(std::wstring_view path, int defaultValue, int& value, std::wstring& error) const
{
    if (!ValueExists(path)) {
        value = defaultValue;
        return true;
    }
    const std::wstring text = ReadString(path, L"");
    if (ParseSettingsInteger(text, value))
        return true;
    error = SafeFormat(L"''%s'' is not a valid integer value", {text});
    return false;
}

void TAppIniFileStorage::WriteString(std::wstring_view path, std::wstring_view value)
{
    if (fReadOnly)
        return;
    std::wstring_view section;
    std::wstring_view key;
    SplitPath(path, section, key);
    // Blanks around a value are not kept by the file: store it as it will read back.
    fIni->WriteString(section, key, Trim(value));
}

void TAppIniFileStorage::WriteInteger(std::wstring_view path, int value)
{
    WriteString(path, std::to_wstring(value));
}

void TAppIniFileStorage::WriteBool(std::wstring_view path, bool value)
{
    WriteString(path, value ? L"TRUE" : L"FALSE");
}

bool TAppIniFileStorage::Flush()
{
    if (fReadOnly)
        return true;
    if (!fWritable) {
        DebugTrace(L"Impostazioni non salvate: il file " + fFilePath + L" esiste ma non si è potuto leggere");
        return false;
    }
    TIniFile out = *fIni;
    out.SeparateSections();
    std::error_code ec;
    bool written = false;
    if (fNewFile) {
        const std::wstring text = out.Text();
        written = WriteTextFile(fFilePath, text, NewFileEncoding(text), ec);
    } else {
        written = out.SaveToFile(fFilePath, ec);
    }
    if (!written)
        DebugTrace(L"Impostazioni non salvate in " + fFilePath + L": " + os::ErrorText(ec));
    return written;
}

// ---- FormStorage ----

TFormStorage::TFormStorage(TAppIniFileStorage& storage, TStoredWindow& window, TStoredForm& form, std::wstring formName,
                           const std::vector<TStoredProperty>& properties)
    : fStorage(storage), fWindow(window), fForm(form), fSection(std::move(formName))
{
    for (const TStoredProperty& property : properties) {
        if (form.HasControl(property.Object)) {
            fProperties.push_back(property);
        } else {
            DebugTrace(L"FormStorage: la finestra non ha il controllo " + property.Object + L", non salvato");
        }
    }
}

std::wstring TFormStorage::PropertyKey(const TStoredProperty& property)
{
    return property.Object + (property.Kind == TPropertyKind::kText ? L"_Text" : L"_Checked");
}

std::wstring TFormStorage::Path(std::wstring_view key) const
{
    return fSection + L"\\" + std::wstring(key);
}

std::wstring TFormStorage::DesktopKey(std::wstring_view key)
{
    return std::wstring(key) + L"(" + std::to_wstring(fWindow.DesktopWidth()) + L"x" +
           std::to_wstring(fWindow.DesktopHeight()) + L")";
}

bool TFormStorage::PointOnMonitor(std::int64_t x, std::int64_t y)
{
    // A point beyond the integer range lies on no monitor.
    return x == ClampToInt(x) && y == ClampToInt(y) && fWindow.PointOnMonitor(static_cast<int>(x), static_cast<int>(y));
}

void TFormStorage::FormShow()
{
    if (!fRestored)
        Restore();
}

void TFormStorage::FormCloseQuery()
{
    Save();
}

void TFormStorage::FormDestroy()
{
    if (!fSaved)
        Save();
}

void TFormStorage::Restore()
{
    fSaved = false;
    int version = 0;
    if (!ReadInteger(kFormVersion, 0, version)) {
        fRestoreFailed = true;
        return;
    }
    // An older version restores nothing at this start, but the restore counts as done and ends as usual.
    if (version >= kFormVersionValue) {
        if (!RestorePlacement()) {
            fRestoreFailed = true;
            return;
        }
        RestoreProperties();
    }
    fRestored = true;
    fWindow.ResetMaximizedPosition();
}

bool TFormStorage::ReadInteger(std::wstring_view key, int defaultValue, int& value)
{
    std::wstring error;
    if (fStorage.ReadInteger(Path(key), defaultValue, value, error))
        return true;
    fForm.ShowError(error);
    return false;
}

std::wstring TFormStorage::PositionText(std::wstring_view key)
{
    const std::wstring suffixed = Path(DesktopKey(key));
    if (fStorage.ValueExists(suffixed))
        return fStorage.ReadString(suffixed, L"");
    return fStorage.ReadString(Path(key), L"");
}

bool TFormStorage::RestorePlacement()
{
    TWindowPlacement placement = fWindow.Placement();
    if (!ReadInteger(kFlags, placement.flags, placement.flags))
        return false;
    const std::wstring minMax = PositionText(kMinMaxPos);
    if (!minMax.empty()) {
        placement.minX = SettingsWordInt(minMax, 1, 0);
        placement.minY = SettingsWordInt(minMax, 2, 0);
        placement.maxX = SettingsWordInt(minMax, 3, 0);
        placement.maxY = SettingsWordInt(minMax, 4, 0);
    }
    const std::wstring norm = PositionText(kNormPos);
    if (!norm.empty()) {
        const int currentWidth = ClampToInt(std::int64_t{placement.right} - placement.left);
        const int currentHeight = ClampToInt(std::int64_t{placement.bottom} - placement.top);
        placement.left = SettingsWordInt(norm, 1, placement.left);
        placement.top = SettingsWordInt(norm, 2, placement.top);
        // A missing right or bottom word falls back on the current width or height, not on an edge.
        placement.right = SettingsWordInt(norm, 3, currentWidth);
        placement.bottom = SettingsWordInt(norm, 4, currentHeight);
    }
    const int screenPpi = fWindow.PixelsPerInch();
    int storedPpi = screenPpi;
    if (!ReadInteger(kPixelsPerInch, screenPpi, storedPpi))
        return false;
    const bool found = !minMax.empty() || !norm.empty();
    const bool accepted = found && storedPpi == screenPpi && placement.right > placement.left &&
                          PointOnMonitor(placement.left, placement.top) &&
                          PointOnMonitor(std::int64_t{placement.right} - 1, std::int64_t{placement.bottom} - 1);
    if (accepted) {
        fForm.DisableDesignedPlacement();
        fWindow.ApplyPlacement(placement);
    }
    return true;
}

void TFormStorage::RestoreProperties()
{
    for (const TStoredProperty& property : fProperties) {
        const std::wstring path = Path(PropertyKey(property));
        if (!fStorage.ValueExists(path))
            continue;
        const std::wstring value = fStorage.ReadString(path, L"");
        if (property.Kind == TPropertyKind::kText) {
            fForm.SetControlText(property.Object, value);
            continue;
        }
        bool checked = false;
        if (ParseSettingsBool(value, checked))
            fForm.SetControlChecked(property.Object, checked);
    }
}

void TFormStorage::Save()
{
    fStorage.WriteInteger(Path(kFormVersion), kFormVersionValue);
    // After a failed restore the whole set is written too, so the bad value and its error box go away.
    if (fRestored || fRestoreFailed) {
        const TWindowPlacement placement = fWindow.Placement();
        fStorage.WriteInteger(Path(kFlags), placement.flags);
        fStorage.WriteInteger(Path(kPixelsPerInch), fWindow.PixelsPerInch());
        const std::wstring minMax = FourIntegersText(placement.minX, placement.minY, placement.maxX, placement.maxY);
        fStorage.WriteString(Path(DesktopKey(kMinMaxPos)), minMax);
        fStorage.WriteString(Path(kMinMaxPos), minMax);
        const std::wstring norm = FourIntegersText(placement.left, placement.top, placement.right, placement.bottom);
        fStorage.WriteString(Path(DesktopKey(kNormPos)), norm);
        fStorage.WriteString(Path(kNormPos), norm);
        for (const TStoredProperty& property : fProperties) {
            const std::wstring path = Path(PropertyKey(property));
            if (property.Kind == TPropertyKind::kText) {
                fStorage.WriteString(path, fForm.ControlText(property.Object));
            } else {
                fStorage.WriteBool(path, fForm.ControlChecked(property.Object));
            }
        }
    }
    fSaved = true;
}

} // namespace rivanome::vyx
