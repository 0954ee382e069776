// Preloaded into rivanome-cli by the concurrency test: the no-replace rename is refused as older NFS, FUSE and
// CIFS mounts refuse it, so every move takes the reservation way.
#include <cerrno>

// The declaration every function with external linkage has; the shim includes no header that has it.
extern "C" int renameat2(int oldDirFd, const char* oldPath, int newDirFd, const char* newPath, unsigned int flags);

extern "C" int renameat2(int /*oldDirFd*/, const char* /*oldPath*/, int /*newDirFd*/, const char* /*newPath*/,
                         unsigned int /*flags*/)
{
    errno = EINVAL;
    return -1;
}
