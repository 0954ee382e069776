#ifndef RIVANOME_OS_INTERNAL_WILDMATCH_H
#define RIVANOME_OS_INTERNAL_WILDMATCH_H

#include <cstddef>
#include <string_view>

// Internal to the OS layer's POSIX finder (and its fuzz target): the wildcard match of one name.
namespace rivanome::os
{

// Whole-name match: "*" any run, "?" one character, everything else itself. Letter case is the caller's
// business (both texts upper-cased). One backtrack point: at most pattern times name steps.
inline bool WildMatch(std::wstring_view pattern, std::wstring_view name)
{
    std::size_t p = 0;
    std::size_t n = 0;
    std::size_t starP = std::wstring_view::npos;
    std::size_t starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == L'?' || pattern[p] == name[n])) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == L'*') {
            starP = p++;
            starN = n;
        } else if (starP != std::wstring_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == L'*')
        ++p;
    return p == pattern.size();
}

} // namespace rivanome::os

#endif
