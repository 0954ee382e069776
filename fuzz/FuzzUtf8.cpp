// The lossless UTF-8 conversion: any bytes come back unchanged, and the validity test agrees with the decoder.
#include "os/Os.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace rivanome::os;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::wstring text = Utf8ToWide(bytes);
    if (WideToUtf8(text) != bytes)
        __builtin_trap();
    bool escaped = false;
    for (const wchar_t c : text)
        escaped = escaped || (c >= 0xDC80 && c <= 0xDCFF);
    if (IsValidUtf8(bytes) == escaped)
        __builtin_trap();
    return 0;
}
