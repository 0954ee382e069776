#ifndef RIVANOME_GUI_WIN32_CONTROLIDS_H
#define RIVANOME_GUI_WIN32_CONTROLIDS_H

#include <string_view>

// The Win32 window's control ids and the object names they stand for. A program outside the window (the
// whole-window check's probe) finds a control by its name through this table, never by a bare number.
namespace rivanome::win32
{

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
    kIdPbAvanzamento,
};

struct TControlName
{
    TControlId id;
    std::wstring_view name;
};

inline constexpr TControlName kControlNames[] = {
    {kIdEdtFileName, L"edtFileName"},
    {kIdBrowse, L"btnScegliFile"},
    {kIdCbCercaSottoCartelle, L"cbCercaSottoCartelle"},
    {kIdCbModifica01, L"cbModifica01"},
    {kIdCbModifica02, L"cbModifica02"},
    {kIdBtnEsegui, L"btnEsegui"},
    {kIdBtnChiudi, L"btnChiudi"},
    {kIdMemoLog, L"MemoLog"},
    {kIdLblSitoWeb, L"lblSitoWeb"},
    {kIdLabel1, L"Label1"},
    {kIdLabel2, L"Label2"},
    {kIdLabel3, L"Label3"},
    {kIdLabel4, L"Label4"},
    {kIdBtnAnteprima, L"btnAnteprima"},
    {kIdBtnAnnulla, L"btnAnnulla"},
    {kIdPbAvanzamento, L"pbAvanzamento"},
};

// The id of the control with that object name; 0 for a name the window does not have.
constexpr int ControlIdOf(std::wstring_view name)
{
    for (const TControlName& control : kControlNames) {
        if (control.name == name)
            return control.id;
    }
    return 0;
}

// The object name of a control id; empty for an id the window does not have.
constexpr std::wstring_view ControlNameOf(int id)
{
    for (const TControlName& control : kControlNames) {
        if (control.id == id)
            return control.name;
    }
    return {};
}

} // namespace rivanome::win32

#endif
