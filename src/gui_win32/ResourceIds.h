#ifndef RIVANOME_GUI_WIN32_RESOURCEIDS_H
#define RIVANOME_GUI_WIN32_RESOURCEIDS_H

// Resource ids of the window's program file, shared by the resource script and the code (hence macros:
// the resource compiler reads no C++).
#define RIVANOME_ICON_PROGRAM 1
#define RIVANOME_ICON_ESEGUI 11
#define RIVANOME_ICON_ANTEPRIMA 12
#define RIVANOME_ICON_CHIUDI 13
#define RIVANOME_ICON_ANNULLA 14

#endif
