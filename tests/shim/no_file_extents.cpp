// Preloaded (LD_PRELOAD) under the tests of cache files and whole-file
// writes: the file system then seems to tell nothing of where a file's
// blocks are (FIEMAP), as tmpfs does, so that the tests that guard that call
// must skip, and the rest pass.
#include <dlfcn.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstdarg>

extern "C" int ioctl(int fd, unsigned long request, ...) {
    va_list rest;
    va_start(rest, request);
    void* argument = va_arg(rest, void*);
    va_end(rest);
    if (request == FS_IOC_FIEMAP) {
        errno = EOPNOTSUPP;
        return -1;
    }
    using Ioctl = int (*)(int, unsigned long, ...);
    static const Ioctl next = reinterpret_cast<Ioctl>(dlsym(RTLD_NEXT, "ioctl"));
    if (!next) {
        errno = ENOSYS;
        return -1;
    }
    return next(fd, request, argument);
}
