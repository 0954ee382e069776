#ifndef RIVANOME_GUI_WIN32_PATHSUGGESTIONS_H
#define RIVANOME_GUI_WIN32_PATHSUGGESTIONS_H

// Suggestions of existing paths under an edit control while the user types.
namespace rivanome::win32
{

// Attaches the system's autocomplete drop-down to the edit, fed by our own list of the typed folder's
// entries (the shell's ready-made file-system source is missing under Wine). False when the system has no
// autocomplete object; the edit then works without suggestions. COM must be initialised on the thread.
bool AttachPathSuggestions(void* edit);

} // namespace rivanome::win32

#endif
