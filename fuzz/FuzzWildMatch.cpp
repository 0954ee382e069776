// The finder's wildcard match against a plain recursive matcher, over a small alphabet so that the two meet.
#include "os/internal/WildMatch.h"

#include <cstdint>
#include <string>
#include <vector>

namespace
{

bool ReferenceMatch(std::wstring_view pattern, std::wstring_view name, std::vector<signed char>& memo)
{
    // Both views are suffixes of the first call's strings, so their lengths identify the
    // subproblem. With 3 pattern and 5 name characters left, the slot is 3 * 64 + 5 = 197. The
    // reference stays valid because the recursion never resizes memo.
    signed char& known = memo[pattern.size() * 64 + name.size()];
    if (known >= 0)
        return known != 0;
    bool result;
    if (pattern.empty())
        result = name.empty();
    else if (pattern.front() == L'*')
        result = ReferenceMatch(pattern.substr(1), name, memo) ||
                 (!name.empty() && ReferenceMatch(pattern, name.substr(1), memo));
    else
        result = !name.empty() && (pattern.front() == L'?' || pattern.front() == name.front()) &&
                 ReferenceMatch(pattern.substr(1), name.substr(1), memo);
    known = result ? 1 : 0;
    return result;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // An empty input has no data[0] and would make the remainder below divide by zero.
    if (size == 0 || size > 120)
        return 0;
    constexpr wchar_t kAlphabet[] = L"AB.*?";
    // With size 10 and data[0] 23, split is 3: bytes 1 to 3 form the pattern, 4 to 9 the name.
    const std::size_t split = data[0] % size;
    std::wstring pattern;
    std::wstring name;
    for (std::size_t i = 1; i < size; ++i) {
        const wchar_t c = kAlphabet[data[i] % 5];
        if (i <= split)
            pattern.push_back(c);
        else if (c != L'*' && c != L'?')
            name.push_back(c);
    }
    // A length of 64 would run into the next memo row.
    if (pattern.size() >= 64 || name.size() >= 64)
        return 0;
    std::vector<signed char> memo(64 * 64, -1);
    if (rivanome::os::WildMatch(pattern, name) != ReferenceMatch(pattern, name, memo))
        __builtin_trap();
    return 0;
}
