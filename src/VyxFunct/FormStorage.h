#ifndef RIVANOME_VYXFUNCT_FORMSTORAGE_H
#define RIVANOME_VYXFUNCT_FORMSTORAGE_H

#include "os/WindowPlacement.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The window's settings store: what of the window is remembered in "Rivanome.ini", and when. The
// window toolkit stays outside; the store talks to its window through TStoredWindow and TStoredForm.
namespace rivanome::vyx
{

// The placement record as the window system keeps it (the settings' "Flags", "MinMaxPos", "NormPos").
using os::TWindowPlacement;

// The window system's side of the store's window (the real one, or a fake one in tests): its placement
// and the screens it may be placed on.
class TStoredWindow
{
public:
    virtual ~TStoredWindow() = default;

    // The placement record of the window as it is now.
    virtual TWindowPlacement Placement() = 0;
    // Moves and sizes the window by the record, without showing it when it is not yet visible.
    virtual void ApplyPlacement(const TWindowPlacement& placement) = 0;
    // Resets the maximized position to the window system's standard one.
    virtual void ResetMaximizedPosition() = 0;
    // The screen's logical resolution in pixels per inch.
    virtual int PixelsPerInch() = 0;
    // Width and height of the virtual desktop (the rectangle that bounds all monitors).
    virtual int DesktopWidth() = 0;
    virtual int DesktopHeight() = 0;
    virtual bool PointOnMonitor(int x, int y) = 0;
};

// The form's side of the store's window: its first-show rule, its error box and its stored controls.
class TStoredForm
{
public:
    virtual ~TStoredForm() = default;

    // Switches off the designed "centred on the screen" rule of the first show.
    virtual void DisableDesignedPlacement() = 0;
    // The standard error box.
    virtual void ShowError(std::wstring_view text) = 0;

    // Stored properties. HasControl is false for a name the window does not have.
    virtual bool HasControl(std::wstring_view name) = 0;
    virtual std::wstring ControlText(std::wstring_view name) = 0;
    virtual void SetControlText(std::wstring_view name, std::wstring_view text) = 0;
    virtual bool ControlChecked(std::wstring_view name) = 0;
    virtual void SetControlChecked(std::wstring_view name, bool checked) = 0;
};

// Reads an integer the way the settings file holds it: optional blanks, an optional sign, decimal
// digits (or "$"/"0x" and hex digits). False for anything else, an empty text included.
bool ParseSettingsInteger(std::wstring_view text, int& value);

class TIniFile;

// AppIniFileStorage: the settings file held in memory. Reads the whole file on construction (empty
// content when it is missing or unreadable) and notes its read-only state; Flush writes it back whole,
// in the encoding it was read in, with CR LF line ends and an empty line after every section. Values are
// addressed by "Section\Key" and stored as they are: quotes around a value are part of it.
class TAppIniFileStorage
{
public:
    explicit TAppIniFileStorage(std::wstring filePath);
    // Writes the content to disk (see Flush), as the storage goes away at program end.
    ~TAppIniFileStorage();
    TAppIniFileStorage(const TAppIniFileStorage&) = delete;
    TAppIniFileStorage& operator=(const TAppIniFileStorage&) = delete;

    bool ValueExists(std::wstring_view path) const;
    // The value without surrounding blanks (quotes stay); defaultValue when the key is missing.
    std::wstring ReadString(std::wstring_view path, std::wstring_view defaultValue) const;
    // Missing key: defaultValue and true. A value that is not an integer: false, and error holds
    // "''<value>'' is not a valid integer value".
    bool ReadInteger(std::wstring_view path, int defaultValue, int& value, std::wstring& error) const;
    // Skipped while the read-only note is set.
    void WriteString(std::wstring_view path, std::wstring_view value);
    void WriteInteger(std::wstring_view path, int value);
    void WriteBool(std::wstring_view path, bool value);

    // Writes the whole content through a temporary file renamed over the old one, so a failed write
    // leaves the old file as it was; a file that did not exist at start gets the system's encoding for new
    // files. Nothing is written while read-only, nor over a file that existed but could not be read. False,
    // with a trace line, when the settings could not be written.
    bool Flush();

private:
    std::wstring fFilePath;
    bool fReadOnly = false;
    bool fWritable = true;
    bool fNewFile = false;
    std::unique_ptr<TIniFile> fIni;
};

enum class TPropertyKind
{
    kText,
    kChecked
};

struct TStoredProperty
{
    std::wstring Object;
    TPropertyKind Kind;
};

// FormStorage: restores the window at its first show and saves it into the storage at close.
class TFormStorage
{
public:
    // window and form are the two sides of one window. Entries whose object the window does not have are
    // dropped here, with a trace line each.
    TFormStorage(TAppIniFileStorage& storage, TStoredWindow& window, TStoredForm& form, std::wstring formName,
                 const std::vector<TStoredProperty>& properties);
    TFormStorage(const TFormStorage&) = delete;
    TFormStorage& operator=(const TFormStorage&) = delete;

    // The window is being shown: restores it the first time (until a restore has gone through).
    void FormShow();
    // The close query went through: saves into memory.
    void FormCloseQuery();
    // The window is going away: saves into memory unless a save completed since the restore.
    void FormDestroy();

    bool Restored() const { return fRestored; }
    bool Saved() const { return fSaved; }

    // Keys of a stored property and of the desktop-size variants.
    static std::wstring PropertyKey(const TStoredProperty& property);

private:
    void Restore();
    // False when an integer setting could not be read (the error box has shown it).
    [[nodiscard]] bool RestorePlacement();
    void RestoreProperties();
    void Save();
    // Reads an integer setting, defaultValue when missing; shows the conversion error and returns false
    // when the stored text is not an integer.
    [[nodiscard]] bool ReadInteger(std::wstring_view key, int defaultValue, int& value);
    // The text of the key's variant for the current desktop size when there is one, else of the key itself.
    std::wstring PositionText(std::wstring_view key);
    std::wstring Path(std::wstring_view key) const;
    std::wstring DesktopKey(std::wstring_view key);
    bool PointOnMonitor(std::int64_t x, std::int64_t y);

    TAppIniFileStorage& fStorage;
    TStoredWindow& fWindow;
    TStoredForm& fForm;
    std::wstring fSection;
    std::vector<TStoredProperty> fProperties;
    bool fRestored = false;
    // The restore met an unreadable integer: the next save writes a complete set in place of the bad one.
    bool fRestoreFailed = false;
    bool fSaved = false;
};

} // namespace rivanome::vyx

#endif
