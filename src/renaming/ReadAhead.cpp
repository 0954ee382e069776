#include "renaming/ReadAhead.h"

#include "renaming/FileOps.h"

#include <algorithm>
#include <chrono>
#include <system_error>
#include <utility>

namespace rivanome
{

namespace
{

// An open that takes this long waited for the file system; a local open of a cached file takes microseconds.
constexpr std::chrono::microseconds kWaitingOpen{100};
// So many in a row: one slow open is as likely a busy machine.
constexpr int kWaitingOpensToStart = 3;

} // namespace

TReadAhead::TReadAhead(const vyx::TFileList& files, TFileOps& fileOps, std::size_t window, std::size_t threads,
                       TReadAheadStart start)
    : fFiles(files), fFileOps(fileOps), fStartWhenOpensWait(start == TReadAheadStart::WhenOpensWait)
{
    // A single file has nothing to overlap with.
    if (window == 0 || threads == 0 || files.size() < 2)
        return;
    fSlots.resize(std::min(window, files.size()));
    const std::size_t wanted = std::min(threads, fSlots.size());
    fThreads.reserve(wanted);
    while (fThreads.size() < wanted) {
        try {
            fThreads.emplace_back([this] { Work(); });
        } catch (const std::system_error&) {
            // The threads that did start are enough; with none, each file is prepared when taken.
            break;
        }
    }
    if (fThreads.empty()) {
        fSlots.clear();
        return;
    }
    try {
        while (fCheckers.size() < 2)
            fCheckers.emplace_back([this] { Check(); });
    } catch (const std::system_error&) {
        // With one the looks take turns; with none each move makes its own.
    }
}

TReadAhead::~TReadAhead()
{
    {
        const std::lock_guard lock(fMutex);
        fStop = true;
    }
    fWork.notify_all();
    fCheck.notify_all();
    for (std::thread& thread : fThreads)
        thread.join();
    for (std::thread& thread : fCheckers)
        thread.join();
}

void TReadAhead::Check()
{
    std::unique_lock lock(fMutex);
    for (;;) {
        fCheck.wait(lock, [this] { return fStop || !fLooks.empty(); });
        if (fStop)
            return;
        const TLook look = std::move(fLooks.back());
        fLooks.pop_back();
        lock.unlock();
        // The file stays put while the look is pending: its slot is not taken, or the caller waits for it.
        try {
            look.File->CheckNameAhead(look.Path);
        } catch (...) {
            // No look ahead: the move or its confirmation makes its own.
        }
        lock.lock();
        *look.Pending = false;
        fReady.notify_one();
    }
}

void TReadAhead::Work()
{
    std::unique_lock lock(fMutex);
    for (;;) {
        fWork.wait(lock, [this] {
            return fStop || !fToClose.empty() ||
                   (fStarted && fClaimed < fFiles.size() && fClaimed < fTaken + fSlots.size());
        });
        if (fStop)
            return;
        if (!fToClose.empty()) {
            std::unique_ptr<TOpenFile> file = std::move(fToClose.back());
            fToClose.pop_back();
            lock.unlock();
            file.reset();
            lock.lock();
            continue;
        }
        const std::size_t index = fClaimed++;
        const bool useSupplier = fUseSupplier;
        lock.unlock();
        TSlot slot;
        slot.UseSupplier = useSupplier;
        try {
            slot.Prepared = PrepareFile(static_cast<int>(index + 1), fFiles.Path(index), useSupplier, fFileOps);
        } catch (...) {
            slot.Error = std::current_exception();
        }
        slot.Ready = true;
        lock.lock();
        fSlots[index % fSlots.size()] = std::move(slot);
        // Only the caller waits on a slot; it takes them in order, so one wake-up is enough.
        fReady.notify_one();
    }
}

void TReadAhead::CheckNext()
{
    if (fCheckers.empty() || fTaken >= fFiles.size())
        return;
    const std::lock_guard lock(fMutex);
    TSlot& slot = fSlots[fTaken % fSlots.size()];
    // Only a file read well enough to be moved; one still being read gets its check from its own move.
    if (!slot.Ready || slot.Checking || slot.Error || !slot.Prepared.File || slot.Prepared.ReadError ||
        !slot.Prepared.FailText.empty())
        return;
    slot.Checking = true;
    fLooks.push_back({slot.Prepared.File.get(), slot.Prepared.SourcePath, &slot.Checking});
    fCheck.notify_one();
}

void TReadAhead::LookAfterMove(TOpenFile& file, std::wstring_view path)
{
    const std::lock_guard lock(fMutex);
    fLookingAfterMove = true;
    fLooks.push_back({&file, std::wstring(path), &fLookingAfterMove});
    fCheck.notify_one();
}

void TReadAhead::WaitLookAfterMove()
{
    std::unique_lock lock(fMutex);
    fReady.wait(lock, [this] { return !fLookingAfterMove; });
}

// The file prepared on the caller's thread, before the threads start or without them; watches its open.
TPreparedFile TReadAhead::TakeHere(bool useSupplier)
{
    const std::size_t index = fTaken;
    TPreparedFile prepared = PrepareFile(static_cast<int>(index + 1), fFiles.Path(index), useSupplier, fFileOps);
    fWaitingOpens = prepared.Opening >= kWaitingOpen ? fWaitingOpens + 1 : 0;
    const std::lock_guard lock(fMutex);
    // The threads, once started, read for the option the run has now.
    fUseSupplier = useSupplier;
    ++fTaken;
    fClaimed = fTaken;
    if (!fSlots.empty() && fWaitingOpens >= kWaitingOpensToStart) {
        fStarted = true;
        fWork.notify_all();
    }
    return prepared;
}

TPreparedFile TReadAhead::Take(bool useSupplier)
{
    const std::size_t index = fTaken;
    if (fSlots.empty() || (!fStarted && fStartWhenOpensWait))
        return TakeHere(useSupplier);
    TSlot slot;
    {
        std::unique_lock lock(fMutex);
        fUseSupplier = useSupplier;
        if (!fStarted) {
            fStarted = true;
            fWork.notify_all();
        }
        TSlot& ready = fSlots[index % fSlots.size()];
        fReady.wait(lock, [&ready] { return ready.Ready && !ready.Checking; });
        slot = std::exchange(ready, TSlot{});
        ++fTaken;
    }
    // The slot freed lets a worker claim the file one window further.
    fWork.notify_one();
    if (slot.Error)
        std::rethrow_exception(slot.Error);
    if (slot.UseSupplier != useSupplier)
        ReadFieldsAgain(slot.Prepared, useSupplier);
    return std::move(slot.Prepared);
}

TOpenFile* TReadAhead::HeldFile(std::size_t index)
{
    if (fSlots.empty() || !fStarted)
        return nullptr;
    std::unique_lock lock(fMutex);
    // Files from fTaken to fClaimed are a worker's: read, or being read.
    if (index < fTaken || index >= fClaimed)
        return nullptr;
    TSlot& slot = fSlots[index % fSlots.size()];
    fReady.wait(lock, [&slot] { return slot.Ready && !slot.Checking; });
    return slot.Error ? nullptr : slot.Prepared.File.get();
}

void TReadAhead::Release(std::unique_ptr<TOpenFile> file)
{
    // Before the threads start the caller closes its files itself: on a local disk that is cheaper.
    if (!file || !fStarted)
        return;
    {
        const std::lock_guard lock(fMutex);
        fToClose.push_back(std::move(file));
    }
    fWork.notify_one();
}

} // namespace rivanome
