// Win32 implementation of the file services, locale and debug channel of Os.h.
#include "os/Os.h"

// The handle helpers need <windows.h> before them.
// clang-format off
#include <windows.h>
#include "os/Win32Handle.h"
// clang-format on

#include <clocale>
#include <string>
#include <utility>

namespace rivanome::os
{
namespace
{

using win32::LastError;
using win32::OpenExistingDiskFile;
using win32::SystemError;
using win32::TScopedHandle;

DWORD AttributesOf(std::wstring_view path)
{
    if (path.empty())
        return INVALID_FILE_ATTRIBUTES;
    const std::wstring native(path);
    return ::GetFileAttributesW(native.c_str());
}

// Opens the existing file with the given access and sharing and closes it at once. Only disk files
// qualify: a device name (CON, COM1, a pipe) is never an invoice and opening one may block.
bool ProbeOpen(std::wstring_view path, DWORD access, DWORD share)
{
    if (path.empty())
        return false;
    std::error_code ec;
    TScopedHandle handle(OpenExistingDiskFile(path, access, share, ec));
    if (!handle.IsValid())
        return false;
    if ((access & GENERIC_WRITE) == 0)
        return true;
    // Wine running as root opens a read-only file for writing; Windows refuses. Check the attribute so
    // both agree.
    BY_HANDLE_FILE_INFORMATION info{};
    return ::GetFileInformationByHandle(handle.Get(), &info) != 0 &&
           (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) == 0;
}

std::wstring TrimLineEnd(std::wstring text)
{
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' '))
        text.pop_back();
    return text;
}

} // namespace

std::wstring_view PathDelimiters()
{
    return L"\\:";
}

wchar_t PathDelimiter()
{
    return L'\\';
}

bool FileNamesIgnoreCase()
{
    return true;
}

void InitLocale()
{
    std::setlocale(LC_ALL, "");
    // The CLI writes UTF-8; a console left on the OEM code page would show it garbled.
    ::SetConsoleOutputCP(CP_UTF8);
}

wchar_t UpperChar(wchar_t c)
{
    wchar_t out = c;
    if (::LCMapStringEx(LOCALE_NAME_USER_DEFAULT, LCMAP_UPPERCASE, &c, 1, &out, 1, nullptr, nullptr, 0) != 1)
        return c;
    return out;
}

std::wstring UpperCase(std::wstring_view text)
{
    std::wstring out(text);
    if (text.empty())
        return out;
    const int length = static_cast<int>(text.size());
    // Upper-casing maps code unit to code unit, so the length never changes; on any surprise keep the text.
    if (::LCMapStringEx(LOCALE_NAME_USER_DEFAULT, LCMAP_UPPERCASE, text.data(), length, out.data(), length, nullptr,
                        nullptr, 0) != length)
        return std::wstring(text);
    return out;
}

int CompareTextIgnoreCase(std::wstring_view a, std::wstring_view b)
{
    const int r = ::CompareStringEx(LOCALE_NAME_USER_DEFAULT, NORM_IGNORECASE, a.data(), static_cast<int>(a.size()),
                                    b.data(), static_cast<int>(b.size()), nullptr, nullptr, 0);
    if (r != 0 && r != CSTR_EQUAL)
        return r - CSTR_EQUAL;
    // Collation may call distinct names equal (ignorable characters); order them by code so a sorted
    // list is the same on every run.
    return UpperCase(a).compare(UpperCase(b));
}

bool FileExists(std::wstring_view path)
{
    const DWORD attributes = AttributesOf(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool DirExists(std::wstring_view path)
{
    const DWORD attributes = AttributesOf(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool FileIsReadOnly(std::wstring_view path)
{
    const DWORD attributes = AttributesOf(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
           (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

bool CanOpenForWrite(std::wstring_view path)
{
    return ProbeOpen(path, GENERIC_WRITE, 0);
}

bool CanOpenForRead(std::wstring_view path)
{
    return ProbeOpen(path, GENERIC_READ, FILE_SHARE_READ);
}

bool MoveFileNoReplace(std::wstring_view from, std::wstring_view to, std::error_code& ec)
{
    ec.clear();
    const std::wstring src(from);
    const std::wstring dst(to);
    // MoveFileW never replaces: an existing target fails with ERROR_ALREADY_EXISTS.
    if (::MoveFileW(src.c_str(), dst.c_str()) != 0)
        return true;
    const DWORD error = ::GetLastError();
    ec = error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? std::make_error_code(std::errc::file_exists)
                                                                     : SystemError(error);
    return false;
}

bool MoveFileByReservation(std::wstring_view from, std::wstring_view to, std::error_code& ec)
{
    return MoveFileNoReplace(from, to, ec);
}

std::size_t MaxNameBytes(std::wstring_view /*folder*/)
{
    return 0;
}

TReadStream::~TReadStream()
{
    Close();
}

bool TReadStream::Open(std::wstring_view path, std::error_code& ec)
{
    Close();
    ec.clear();
    const HANDLE handle = OpenExistingDiskFile(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, ec);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    fHandle = reinterpret_cast<std::intptr_t>(handle);
    return true;
}

bool TReadStream::OpenExclusive(std::wstring_view path, bool& readable)
{
    Close();
    readable = false;
    if (path.empty())
        return false;
    std::error_code ec;
    TScopedHandle handle(OpenExistingDiskFile(path, GENERIC_READ | GENERIC_WRITE, 0, ec));
    if (!handle.IsValid()) {
        // Writable but not readable: the probe passes on its own handle, and the caller's read says why it fails.
        return static_cast<DWORD>(ec.value()) == ERROR_ACCESS_DENIED && ProbeOpen(path, GENERIC_WRITE, 0);
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileInformationByHandle(handle.Get(), &info) == 0 ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0)
        return false;
    fHandle = reinterpret_cast<std::intptr_t>(handle.Release());
    readable = true;
    return true;
}

std::ptrdiff_t TReadStream::ReadAt(std::uint64_t offset, void* buffer, std::size_t size, std::error_code& ec)
{
    ec.clear();
    if (!IsOpen()) {
        ec = std::error_code(ERROR_INVALID_HANDLE, std::system_category());
        return -1;
    }
    auto* out = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < size) {
        constexpr std::size_t kMaxChunk = 1U << 30;
        const DWORD chunk = static_cast<DWORD>(size - done < kMaxChunk ? size - done : kMaxChunk);
        const std::uint64_t at = offset + done;
        OVERLAPPED position{};
        position.Offset = static_cast<DWORD>(at & 0xFFFFFFFFU);
        position.OffsetHigh = static_cast<DWORD>(at >> 32);
        DWORD count = 0;
        if (::ReadFile(reinterpret_cast<HANDLE>(fHandle), out + done, chunk, &count, &position) == 0) {
            if (::GetLastError() == ERROR_HANDLE_EOF)
                break;
            ec = LastError();
            return -1;
        }
        if (count == 0)
            break;
        done += count;
    }
    return static_cast<std::ptrdiff_t>(done);
}

void TReadStream::Close()
{
    if (IsOpen()) {
        ::CloseHandle(reinterpret_cast<HANDLE>(fHandle));
        fHandle = kNoHandle;
    }
}

std::wstring GetExePath()
{
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0)
            return {};
        if (n < buffer.size()) {
            buffer.resize(n);
            return buffer;
        }
        // Truncated: long paths (\\?\ prefix) can reach 32767 characters.
        if (buffer.size() >= 32768)
            return {};
        buffer.resize(buffer.size() * 2);
    }
}

std::wstring GetCurrentDir()
{
    const DWORD needed = ::GetCurrentDirectoryW(0, nullptr);
    if (needed == 0)
        return {};
    std::wstring buffer(needed, L'\0');
    const DWORD n = ::GetCurrentDirectoryW(needed, buffer.data());
    if (n == 0 || n >= needed)
        return {};
    buffer.resize(n);
    return buffer;
}

void WriteDebugLine(std::wstring_view line)
{
    const std::wstring text(line);
    ::OutputDebugStringW(text.c_str());
}

std::wstring ErrorText(const std::error_code& ec)
{
    if (ec.category() != std::system_category())
        return Utf8ToWide(ec.message());
    wchar_t* message = nullptr;
    // Language 0: the user's language, falling back as the system does.
    const DWORD n =
        ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                         nullptr, static_cast<DWORD>(ec.value()), 0, reinterpret_cast<LPWSTR>(&message), 0, nullptr);
    if (n == 0 || message == nullptr)
        return L"Error " + std::to_wstring(static_cast<DWORD>(ec.value()));
    std::wstring text(message, n);
    ::LocalFree(message);
    return TrimLineEnd(std::move(text));
}

std::wstring TranslateMessage(std::wstring_view msgId)
{
    // No message catalogue ships with the Windows build: the Italian text is the message.
    return std::wstring(msgId);
}

} // namespace rivanome::os
