#ifndef RIVANOME_TESTS_SUPPORT_TRACECAPTURE_H
#define RIVANOME_TESTS_SUPPORT_TRACECAPTURE_H

#include "VyxFunct/VyxFunzioniBase.h"

#include <string>
#include <vector>

namespace rivanome::test
{

// Collects the DebugTrace lines written while it lives, in place of the debug channel; the sink before it
// comes back when it ends. Captures nest: the newest one collects.
class TTraceCapture
{
public:
    TTraceCapture();
    ~TTraceCapture();
    TTraceCapture(const TTraceCapture&) = delete;
    TTraceCapture& operator=(const TTraceCapture&) = delete;

    std::vector<std::wstring> Lines;

private:
    vyx::TDebugTraceSink fPreviousSink;
    TTraceCapture* fOuter;
};

} // namespace rivanome::test

#endif
