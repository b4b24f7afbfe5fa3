// A preloaded library for the fault tests (LD_PRELOAD): it ends its own
// process with SIGKILL at one chosen call, as a crash or a power cut would
// end it, so that a test can show what a write leaves behind when it is cut
// at each of its steps. Production code carries nothing of it.
//
//   QZ_KILL_CALL  write | fwrite | fsync | fdatasync | rename
//                 (rename covers rename, renameat and renameat2)
//   QZ_KILL_PATH  text the call's path must contain: the path of the
//                 descriptor as /proc/self/fd names it (a folder for a
//                 folder's fsync), the stream's for fwrite, either name of
//                 a rename
//   QZ_KILL_AT    N: the N-th matching call, counted from 1
//
// A write or fwrite is cut after half its bytes have reached the file (a
// kill in the middle of a large write leaves that); the other calls are cut
// before they run. Before the kill one line goes to standard error:
// "kill-at-call: killed at CALL N on PATH". The variables are taken out of
// the environment when the library loads, so that programs this process
// starts run unhindered.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

enum { kPathMax = 4096 };

static char g_call[16];
static char g_pattern[kPathMax];
static long g_at;
static long g_seen;

__attribute__((constructor)) static void readChoice(void)
{
    const char* call = getenv("QZ_KILL_CALL");
    const char* pattern = getenv("QZ_KILL_PATH");
    const char* at = getenv("QZ_KILL_AT");
    if (call && pattern && at && *pattern) {
        snprintf(g_call, sizeof g_call, "%s", call);
        snprintf(g_pattern, sizeof g_pattern, "%s", pattern);
        g_at = strtol(at, NULL, 10);
    }
    unsetenv("QZ_KILL_CALL");
    unsetenv("QZ_KILL_PATH");
    unsetenv("QZ_KILL_AT");
}

static void* next(const char* name)
{
    return dlsym(RTLD_NEXT, name);
}

static int chosen(const char* call)
{
    return g_at > 0 && strcmp(g_call, call) == 0;
}

static int descriptorPath(int fd, char* path, size_t size)
{
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, path, size - 1);
    if (n < 0)
        return 0;
    path[n] = '\0';
    return 1;
}

// Counts a matching call; true when it is the one to cut.
static int countMatch(const char* path)
{
    if (!path || !strstr(path, g_pattern))
        return 0;
    return __atomic_add_fetch(&g_seen, 1, __ATOMIC_SEQ_CST) == g_at;
}

static void killSelf(const char* call, const char* path)
{
    char line[kPathMax + 96];
    const int n = snprintf(line, sizeof line, "kill-at-call: killed at %s %ld on %s\n", call, g_at, path);
    if (n > 0)
        syscall(SYS_write, 2, line, (size_t)n < sizeof line ? (size_t)n : sizeof line - 1);
    syscall(SYS_kill, getpid(), SIGKILL);
    for (;;)
        pause();
}

static int descriptorChosen(const char* call, int fd, char* path)
{
    return chosen(call) && descriptorPath(fd, path, kPathMax) && countMatch(path);
}

ssize_t write(int fd, const void* bytes, size_t count)
{
    static ssize_t (*real)(int, const void*, size_t);
    if (!real)
        real = (ssize_t(*)(int, const void*, size_t))next("write");
    char path[kPathMax];
    if (descriptorChosen("write", fd, path)) {
        if (count / 2 > 0)
            real(fd, bytes, count / 2);
        killSelf("write", path);
    }
    return real(fd, bytes, count);
}

size_t fwrite(const void* items, size_t size, size_t count, FILE* stream)
{
    static size_t (*real)(const void*, size_t, size_t, FILE*);
    if (!real)
        real = (size_t(*)(const void*, size_t, size_t, FILE*))next("fwrite");
    char path[kPathMax];
    if (chosen("fwrite") && descriptorPath(fileno(stream), path, sizeof path) && countMatch(path)) {
        const size_t half = size * count / 2;
        if (half > 0) {
            real(items, 1, half, stream);
            fflush(stream);
        }
        killSelf("fwrite", path);
    }
    return real(items, size, count, stream);
}

int fsync(int fd)
{
    static int (*real)(int);
    if (!real)
        real = (int (*)(int))next("fsync");
    char path[kPathMax];
    if (descriptorChosen("fsync", fd, path))
        killSelf("fsync", path);
    return real(fd);
}

int fdatasync(int fd)
{
    static int (*real)(int);
    if (!real)
        real = (int (*)(int))next("fdatasync");
    char path[kPathMax];
    if (descriptorChosen("fdatasync", fd, path))
        killSelf("fdatasync", path);
    return real(fd);
}

// A name relative to a folder descriptor, as one path.
static void joinedPath(int folder, const char* name, char* path)
{
    char base[kPathMax / 2];
    if (name[0] != '/' && folder != AT_FDCWD && descriptorPath(folder, base, sizeof base))
        snprintf(path, kPathMax, "%s/%s", base, name);
    else
        snprintf(path, kPathMax, "%s", name);
}

static void cutRename(int oldFolder, const char* oldName, int newFolder, const char* newName)
{
    if (!chosen("rename"))
        return;
    char from[kPathMax];
    char to[kPathMax];
    joinedPath(oldFolder, oldName, from);
    joinedPath(newFolder, newName, to);
    if (countMatch(strstr(from, g_pattern) ? from : to))
        killSelf("rename", to);
}

int rename(const char* oldName, const char* newName)
{
    static int (*real)(const char*, const char*);
    if (!real)
        real = (int (*)(const char*, const char*))next("rename");
    cutRename(AT_FDCWD, oldName, AT_FDCWD, newName);
    return real(oldName, newName);
}

int renameat(int oldFolder, const char* oldName, int newFolder, const char* newName)
{
    static int (*real)(int, const char*, int, const char*);
    if (!real)
        real = (int (*)(int, const char*, int, const char*))next("renameat");
    cutRename(oldFolder, oldName, newFolder, newName);
    return real(oldFolder, oldName, newFolder, newName);
}

int renameat2(int oldFolder, const char* oldName, int newFolder, const char* newName, unsigned int flags)
{
    static int (*real)(int, const char*, int, const char*, unsigned int);
    if (!real)
        real = (int (*)(int, const char*, int, const char*, unsigned int))next("renameat2");
    cutRename(oldFolder, oldName, newFolder, newName);
    return real(oldFolder, oldName, newFolder, newName, flags);
}
