/*
 * Stands in for a front end during a rename run: the run reads its settings from public fields,
 * and its log and summary are stored in others for a test to inspect.
 */
#ifndef RIVANOME_TESTS_SUPPORT_RECORDINGRUNEVENTS_H
#define RIVANOME_TESTS_SUPPORT_RECORDINGRUNEVENTS_H

#include "renaming/RenameRun.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace rivanome::test
{

// A front end that answers with its fields and keeps every log line and the run's summary.
class TRecordingRunEvents : public TRunEvents
{
public:
    // OnlyInvoices has no parameter here, so set the field before the run.
    explicit TRecordingRunEvents(std::wstring input = {}, bool sub = false) : Input(std::move(input)), Sub(sub) {}

    std::wstring InputText() override { return Input; }
    bool SubFolders() override { return Sub; }
    bool Supplier() override { return true; }
    bool InvoicesOnly() override { return OnlyInvoices; }
    bool StopRequested() override { return false; }
    void RunStarted() override {}
    // Copies the text, since a view may not outlive the call; lines add up if the object is
    // reused.
    void Log(std::wstring_view line) override { Lines.emplace_back(line); }
    void InputRejected() override {}
    void FileDone(int, std::wstring_view, TRenameOutcome) override {}
    void Yield() override {}
    // Overwrites the summary of an earlier run.
    void RunFinished(const TRunSummary& summary) override { Summary = summary; }

    std::wstring Input;
    bool Sub = false;
    bool OnlyInvoices = false;
    std::vector<std::wstring> Lines;
    TRunSummary Summary;
};

} // namespace rivanome::test

#endif
