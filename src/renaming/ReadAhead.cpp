#include "renaming/ReadAhead.h"

#include "renaming/FileOps.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace rivanome
{

TReadAhead::TReadAhead(const std::vector<std::wstring>& files, TFileOps& fileOps, std::size_t window,
                       std::size_t threads)
    : fFiles(files), fFileOps(fileOps)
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
    if (fThreads.empty())
        fSlots.clear();
}

TReadAhead::~TReadAhead()
{
    {
        const std::lock_guard lock(fMutex);
        fStop = true;
    }
    fWork.notify_all();
    for (std::thread& thread : fThreads)
        thread.join();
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
            slot.Prepared = PrepareFile(static_cast<int>(index + 1), fFiles[index], useSupplier, fFileOps);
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

TPreparedFile TReadAhead::Take(bool useSupplier)
{
    const std::size_t index = fTaken;
    if (fSlots.empty()) {
        ++fTaken;
        return PrepareFile(static_cast<int>(index + 1), fFiles[index], useSupplier, fFileOps);
    }
    TSlot slot;
    {
        std::unique_lock lock(fMutex);
        fUseSupplier = useSupplier;
        if (!fStarted) {
            fStarted = true;
            fWork.notify_all();
        }
        TSlot& ready = fSlots[index % fSlots.size()];
        fReady.wait(lock, [&ready] { return ready.Ready; });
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

void TReadAhead::Release(std::unique_ptr<TOpenFile> file)
{
    if (!file)
        return;
    if (fThreads.empty())
        return;
    {
        const std::lock_guard lock(fMutex);
        fToClose.push_back(std::move(file));
    }
    fWork.notify_one();
}

} // namespace rivanome
