#include "TraceCapture.h"

namespace rivanome::test
{
namespace
{

// The sink is a plain function, so it finds the capture through this.
TTraceCapture* gActive = nullptr;

void Collect(std::wstring_view line)
{
    gActive->Lines.emplace_back(line);
}

} // namespace

TTraceCapture::TTraceCapture() : fPreviousSink(vyx::SetDebugTraceSink(Collect)), fOuter(gActive)
{
    gActive = this;
}

TTraceCapture::~TTraceCapture()
{
    gActive = fOuter;
    vyx::SetDebugTraceSink(fPreviousSink);
}

} // namespace rivanome::test
