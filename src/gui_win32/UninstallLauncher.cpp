// Uninstall.exe: starts the real uninstaller (uninstall.dat beside it, written by the installer) from a
// temporary copy and waits for it, so that whoever started Uninstall.exe gets the uninstall's own exit status.
// The NSIS uninstaller alone copies itself away, starts the copy and returns 0 before the copy has decided
// anything; started from a copy with "_?=<folder>" it works in place and exits with its real status. The
// copy removes the install folder with this program in it: a running program's file cannot be deleted, but
// it can be moved away, which the uninstaller does.
#include <windows.h>

#include <memory>
#include <string>
#include <type_traits>

namespace
{

constexpr int kCannotStart = 2;
constexpr wchar_t kCoreName[] = L"uninstall.dat";
constexpr wchar_t kInstDirSwitch[] = L" _?=";

struct THandleCloser
{
    void operator()(HANDLE handle) const { ::CloseHandle(handle); }
};
using THandleOwner = std::unique_ptr<std::remove_pointer_t<HANDLE>, THandleCloser>;

std::wstring ModulePath()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
            return {};
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

std::wstring FolderOf(const std::wstring& path)
{
    const std::size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

// The command line after the program's name, which the rules of the command line end at the first blank, or
// at the closing quote when it starts with one.
std::wstring ArgumentsOf(const std::wstring& commandLine)
{
    std::size_t end = 0;
    if (!commandLine.empty() && commandLine[0] == L'"') {
        end = commandLine.find(L'"', 1);
        end = end == std::wstring::npos ? commandLine.size() : end + 1;
    } else {
        end = commandLine.find_first_of(L" \t");
        if (end == std::wstring::npos)
            end = commandLine.size();
    }
    return commandLine.substr(end);
}

bool IsSilent(const std::wstring& arguments)
{
    // NSIS's rule: "/S" exactly, as a word of its own.
    for (std::size_t at = arguments.find(L"/S"); at != std::wstring::npos; at = arguments.find(L"/S", at + 1)) {
        const bool starts = at == 0 || arguments[at - 1] == L' ' || arguments[at - 1] == L'\t';
        const bool ends = at + 2 == arguments.size() || arguments[at + 2] == L' ' || arguments[at + 2] == L'\t';
        if (starts && ends)
            return true;
    }
    return false;
}

// A new folder of our own under the user's temporary folder.
std::wstring MakeWorkFolder()
{
    std::wstring temp(MAX_PATH + 1, L'\0');
    const DWORD length = ::GetTempPathW(static_cast<DWORD>(temp.size()), temp.data());
    if (length == 0 || length >= temp.size())
        return {};
    temp.resize(length);
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        const std::wstring folder = temp + L"Rivanome-disinstalla-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                                    std::to_wstring(attempt);
        if (::CreateDirectoryW(folder.c_str(), nullptr))
            return folder;
        if (::GetLastError() != ERROR_ALREADY_EXISTS)
            return {};
    }
    return {};
}

int Fail(bool silent, const wchar_t* what)
{
    if (!silent) {
        std::wstring text = L"La disinstallazione di Rivanome non può iniziare: ";
        text += what;
        ::MessageBoxW(nullptr, text.c_str(), L"Rivanome", MB_OK | MB_ICONERROR);
    }
    return kCannotStart;
}

} // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    std::wstring arguments = ArgumentsOf(::GetCommandLineW());
    // As NSIS reads it: the last " _?=" names the install folder and ends the arguments.
    std::wstring installFolder;
    if (const std::size_t at = arguments.rfind(kInstDirSwitch); at != std::wstring::npos) {
        installFolder = arguments.substr(at + std::size(kInstDirSwitch) - 1);
        arguments.erase(at);
    }
    const bool silent = IsSilent(arguments);
    const std::wstring ownFolder = FolderOf(ModulePath());
    if (ownFolder.empty())
        return Fail(silent, L"la cartella del programma non è nota.");
    if (installFolder.empty())
        installFolder = ownFolder;

    const std::wstring work = MakeWorkFolder();
    if (work.empty())
        return Fail(silent, L"impossibile creare una cartella temporanea.");
    // Neither this program nor the uninstaller may hold the install folder as its current folder: it could
    // not be removed.
    ::SetCurrentDirectoryW(work.c_str());
    const std::wstring core = work + L"\\uninstall-core.exe";
    if (!::CopyFileW((ownFolder + L"\\" + kCoreName).c_str(), core.c_str(), TRUE)) {
        ::RemoveDirectoryW(work.c_str());
        return Fail(silent, L"il file uninstall.dat manca o non si può copiare.");
    }

    std::wstring commandLine = L"\"" + core + L"\"" + arguments + kInstDirSwitch + installFolder;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(core.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, work.c_str(), &startup,
                          &process)) {
        ::DeleteFileW(core.c_str());
        ::RemoveDirectoryW(work.c_str());
        return Fail(silent, L"il programma di disinstallazione non si avvia.");
    }
    const THandleOwner processOwner(process.hProcess);
    const THandleOwner threadOwner(process.hThread);
    ::WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = kCannotStart;
    if (!::GetExitCodeProcess(process.hProcess, &status))
        status = kCannotStart;

    // The copy's file may stay locked for a moment after its process has ended.
    for (int attempt = 0; attempt < 20 && !::DeleteFileW(core.c_str()); ++attempt)
        ::Sleep(50);
    // Empty unless the uninstaller moved this program here; then it stays for the system's temporary-file
    // cleaning, as NSIS leaves its own copy.
    ::RemoveDirectoryW(work.c_str());
    return static_cast<int>(status);
}
