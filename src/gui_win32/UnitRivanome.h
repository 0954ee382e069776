#ifndef RIVANOME_GUI_WIN32_UNITRIVANOME_H
#define RIVANOME_GUI_WIN32_UNITRIVANOME_H

#include <string>

// The program's one window in native Win32 controls, a view over the form presenter.
namespace rivanome::win32
{

// Control ids; a test probe outside the process finds the controls by them.
enum TControlId : int
{
    kIdEdtFileName = 101,
    kIdBrowse,
    kIdCbCercaSottoCartelle,
    kIdCbModifica01,
    kIdCbModifica02,
    kIdBtnEsegui,
    kIdBtnChiudi,
    kIdMemoLog,
    kIdLblSitoWeb,
    kIdLabel1,
    kIdLabel2,
    kIdLabel3,
    kIdLabel4,
    kIdBtnAnteprima,
    kIdBtnAnnulla,
};

// Where the settings live (form::DefaultSettingsPath).
std::wstring DefaultSettingsPath();

// Creates the window with its settings at settingsPath, shows it and runs the message loop until it
// is closed; the settings file is written on the way out. The process exit status.
int RunFormRivanome(std::wstring settingsPath, int showCommand);

} // namespace rivanome::win32

#endif
