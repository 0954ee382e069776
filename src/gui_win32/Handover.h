#ifndef RIVANOME_GUI_WIN32_HANDOVER_H
#define RIVANOME_GUI_WIN32_HANDOVER_H

#include <cstdint>
#include <string>
#include <vector>

// One window for Explorer's selection: Explorer starts its verb once per selected item, and each start after
// the first hands its paths to the window already open rather than opening another.
namespace rivanome::win32
{

// The window's class: the starts look for it, and so do the installer and uninstaller.
inline constexpr wchar_t kWindowClass[] = L"TFormRivanome";
// WM_COPYDATA's dwData of a message that carries paths, each followed by a zero character.
inline constexpr std::uintptr_t kPathsMessage = 0x52564E4D; // "RVNM"

// Marks this process as a running start of the program for as long as it lives (a named object of the
// session). True when another start holds the mark: its window is open or about to open.
bool MarkRunningStart();

// Hands the paths to the program's window, waiting a few seconds for the other start's window to appear, and
// lets that window come to the front. True when the window took them; false when none appeared in time or the
// one found did not answer in time (hung): this start then opens its own window.
bool HandPathsToRunningWindow(const std::vector<std::wstring>& paths);

// The paths a kPathsMessage carries; empty for data of any other form.
std::vector<std::wstring> PathsOfMessage(std::uintptr_t kind, const void* data, unsigned long bytes);

} // namespace rivanome::win32

#endif
