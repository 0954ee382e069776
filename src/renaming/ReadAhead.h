#ifndef RIVANOME_RENAMING_READAHEAD_H
#define RIVANOME_RENAMING_READAHEAD_H

#include "VyxFunct/FileList.h"
#include "renaming/RenameOneFile.h"

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace rivanome
{

class TFileOps;
class TOpenFile;

// Runs the first half of each file's rename (probe, open, read) for the files after the one the run is
// handling, on a few threads of its own, so that the waits of different files overlap (a network share).
// At most window files are held open ahead of the run, each locked from its read until the run lets it go.
// Files are handed out strictly in list order; whatever was read ahead and never taken is closed untouched when
// the object ends, which first stops and joins its threads. Only the probe and the open of fileOps are called
// off the caller's thread. Where no thread can be had, or window is 0, each file is prepared when taken.
// Two threads of their own look at names while the caller moves a file (TOpenFile::CheckNameAhead): asked just
// before the move (CheckNext), that the next file's name still holds it; asked just after (LookAfterMove), that
// the new name holds the file moved, while the caller moves the next. On a share the looks' waits then overlap
// the moves' instead of following them, and the time from check to move stays that of one move.
// When the threads start reading ahead.
enum class TReadAheadStart
{
    AtOnce,
    // Once the opens are seen to wait (a share, a cold disk): until then each file is prepared when taken, on
    // the caller's thread, as on a local disk the handing over between threads costs more than the calls.
    WhenOpensWait,
};

class TReadAhead
{
public:
    TReadAhead(const vyx::TFileList& files, TFileOps& fileOps, std::size_t window, std::size_t threads,
               TReadAheadStart start = TReadAheadStart::AtOnce);
    ~TReadAhead();
    TReadAhead(const TReadAhead&) = delete;
    TReadAhead& operator=(const TReadAhead&) = delete;

    // True once the threads read ahead.
    bool ReadingAhead() const { return fStarted; }
    // The next file of the list (the first call gives the first) read for the naming option given, waiting
    // until it is ready; a file read ahead for the other party is read again from the file it holds. Throws
    // what escaped its first half other than a read error (which FinishFile throws). Not past the list's end.
    TPreparedFile Take(bool useSupplier);
    // Has the file after the one last taken checked ahead, when it is read and could be moved; a no-op
    // otherwise. Call it just before the move of the file taken, never earlier.
    void CheckNext();
    // True when the threads read ahead and can look at names.
    bool CanLookAfterMove() const { return fStarted && !fCheckers.empty(); }
    // Has the name a file has just been moved to looked at, for TFileOps::ConfirmMove (only when
    // CanLookAfterMove). The file must stay open until WaitLookAfterMove returns.
    void LookAfterMove(TOpenFile& file, std::wstring_view path);
    void WaitLookAfterMove();
    // The file at index of the list (after the one last taken) as a thread holds it read ahead, once it is read;
    // null when no thread holds it. It stays the slot's: valid until the file is taken, for a move meanwhile.
    TOpenFile* HeldFile(std::size_t index);
    // A file the run is done with, closed off the caller's thread where there is one.
    void Release(std::unique_ptr<TOpenFile> file);

private:
    struct TSlot
    {
        TPreparedFile Prepared;
        std::exception_ptr Error; // escaped the first half: thrown when the file is taken
        bool UseSupplier = true;
        bool Ready = false;
        bool Checking = false; // the checker has its file; not to be taken until it is done
    };

    struct TLook
    {
        TOpenFile* File = nullptr;
        std::wstring Path;
        bool* Pending = nullptr; // cleared when the look is done
    };

    void Work();
    void Check();
    TPreparedFile TakeHere(bool useSupplier);

    const vyx::TFileList& fFiles; // the run's list: a path is made only for the file being prepared
    TFileOps& fFileOps;
    std::mutex fMutex;
    std::condition_variable fWork;  // workers: a file may be claimed, a file waits to be closed, or stop
    std::condition_variable fReady; // the caller: a slot is ready and not being checked, or a look is done
    std::condition_variable fCheck; // the checkers: a look to make, or stop
    std::vector<TSlot> fSlots;      // file i in slot i % window
    std::vector<std::unique_ptr<TOpenFile>> fToClose;
    std::size_t fTaken = 0;   // files handed out
    std::size_t fClaimed = 0; // files a worker started on
    bool fUseSupplier = true; // the option the last Take asked for: files claimed from now on are read so
    bool fStarted = false;    // the threads read ahead; written by the caller only
    bool fStartWhenOpensWait = false;
    int fWaitingOpens = 0; // in a row, of the files prepared when taken
    bool fStop = false;
    std::vector<TLook> fLooks; // at most two: the next file's name, the last moved file's new name
    bool fLookingAfterMove = false;
    std::vector<std::thread> fThreads;
    std::vector<std::thread> fCheckers; // apart: the workers may all be busy reading when a look is due
};

} // namespace rivanome

#endif
