// Preloaded by the concurrency trials beside the program: waits a random 0-255 microseconds before each lock,
// read and rename, so runs started together interleave where they race instead of one finishing first.
//   g++ -O2 -shared -fPIC -o delay.so DelayCalls.cpp -ldl
#include <cstdint>
#include <dlfcn.h>
#include <sys/types.h>
#include <unistd.h>

namespace
{

void Pause()
{
    thread_local std::uint32_t state = static_cast<std::uint32_t>(::getpid()) * 2654435761U + 1U;
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    ::usleep(state & 0xFFU);
}

template <typename TFunction>
TFunction Next(const char* name)
{
    return reinterpret_cast<TFunction>(::dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" int flock(int fd, int operation)
{
    static const auto next = Next<int (*)(int, int)>("flock");
    Pause();
    return next(fd, operation);
}

extern "C" ssize_t pread(int fd, void* buffer, size_t size, off_t offset)
{
    static const auto next = Next<ssize_t (*)(int, void*, size_t, off_t)>("pread");
    Pause();
    return next(fd, buffer, size, offset);
}

extern "C" int rename(const char* from, const char* to)
{
    static const auto next = Next<int (*)(const char*, const char*)>("rename");
    Pause();
    return next(from, to);
}

extern "C" int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned int flags)
{
    static const auto next = Next<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2");
    Pause();
    return next(fromDir, from, toDir, to, flags);
}
