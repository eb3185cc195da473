#include "core/nztfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "core/pack.h"
#include "core/paths.h"

namespace {
// A growing block grows in steps of 1 MB, so that many small writes reallocate rarely.
constexpr uint64_t GrowStep = 0x100000;
}  // namespace

NztFile::~NztFile() {
    if (file) std::fclose(file);
    if (ownsBlock) std::free(memoryBlock);
}

bool NztFile::OpenRead(const char* name, QvzPackTree* pack) {
    CloseAndClear();
    if (pack) {
        PackBytes data = pack->GetFileData(name);
        if (data.found) {
            AdoptFixedBlock(data.bytes.release(), data.size);
            return true;
        }
    }
    const char* path = DataPath(name);
    return *path && OpenFile(path, NztFileRead);
}

bool NztFile::OpenFile(const char* path, uint32_t openMode) {
    CloseAndClear();
    if (openMode < NztFileRead || openMode > NztFileReadWriteNew) return false;
    file = OpenFileMode(path, openMode);
    if (!file) return false;
    mode = openMode;
    return true;
}

void NztFile::OpenMemory(const void* data, uint32_t bytes) {
    CloseAndClear();
    memoryStream = true;
    mode = NztFileRead;
    fixed = 1;
    memoryBlock = static_cast<uint8_t*>(const_cast<void*>(data));
    cursor = memoryBlock;
    size = data ? bytes : 0;
}

void NztFile::AdoptFixedBlock(uint8_t* block, uint32_t bytes) {
    OpenMemory(block, bytes);
    ownsBlock = block != nullptr;
}

void NztFile::OpenGrowingBlock() {
    CloseAndClear();
    memoryStream = true;
    mode = NztFileWrite;
}

uint32_t NztFile::Read(uint32_t n, void* destination) {
    uint8_t* out = static_cast<uint8_t*>(destination);
    uint32_t got = 0;
    if (memoryStream) {
        uint32_t available = memoryPosition < size ? size - memoryPosition : 0;
        got = n < available ? n : available;
        cursor = memoryBlock + memoryPosition;
        if (got) std::memcpy(out, cursor, got);
        memoryPosition += got;
    } else if (file) {
        if (mode >= NztFileReadWrite && lastOperation == 2) std::fseek(file, filePosition, SEEK_SET);
        lastOperation = 1;
        got = static_cast<uint32_t>(std::fread(out, 1, n, file));
        filePosition += got;
    }
    if (got < n) {
        std::memset(out + got, 0, n - got);
        shortRead = true;
    }
    return got;
}

bool NztFile::GrowTo(uint64_t needed) {
    uint64_t wanted = needed + GrowStep;
    if (wanted > UINT32_MAX) wanted = UINT32_MAX;
    if (wanted < needed) return false;
    uint8_t* grown = static_cast<uint8_t*>(std::realloc(ownsBlock ? memoryBlock : nullptr, wanted));
    if (!grown) return false;
    if (!ownsBlock && memoryBlock && capacity) std::memcpy(grown, memoryBlock, capacity);
    memoryBlock = grown;
    ownsBlock = true;
    capacity = static_cast<uint32_t>(wanted);
    return true;
}

uint32_t NztFile::Write(uint32_t n, const void* source) {
    if (memoryStream) {
        uint64_t newSize = uint64_t{size} + n;
        uint64_t end = uint64_t{memoryPosition} + n;
        if (fixed || newSize > UINT32_MAX || end > UINT32_MAX) {
            shortRead = true;
            return 0;
        }
        uint64_t needed = newSize > end ? newSize : end;
        if (needed > capacity && !GrowTo(needed)) {
            shortRead = true;
            return 0;
        }
        size = static_cast<uint32_t>(newSize);
        cursor = memoryBlock + memoryPosition;
        if (n) std::memcpy(cursor, source, n);
        memoryPosition += n;
        return n;
    }
    if (!file) {
        shortRead = true;
        return 0;
    }
    if (mode >= NztFileReadWrite && lastOperation == 1) std::fseek(file, filePosition, SEEK_SET);
    lastOperation = 2;
    uint32_t put = static_cast<uint32_t>(std::fwrite(source, 1, n, file));
    filePosition += put;
    if (put < n) shortRead = true;
    return put;
}

uint32_t NztFile::Tell() {
    if (memoryStream) return memoryPosition;
    if (!file) return 0;
    long pos = std::ftell(file);
    filePosition = pos < 0 ? 0 : static_cast<uint32_t>(pos);
    return filePosition;
}

bool NztFile::Seek(uint32_t pos) {
    if (memoryStream) {
        if (pos > size) return false;
        memoryPosition = pos;
        cursor = memoryBlock + pos;
        return true;
    }
    if (!file || pos > Length() || std::fseek(file, pos, SEEK_SET) != 0) return false;
    filePosition = pos;
    lastOperation = 0;
    return true;
}

bool NztFile::Skip(uint32_t n) {
    if (memoryStream) {
        if (n > size - std::min(memoryPosition, size)) return false;
        memoryPosition += n;
        cursor = memoryBlock + memoryPosition;
        return true;
    }
    if (!file) return false;
    if (mode != NztFileRead) return Seek(Tell() + n);
    // A short hop is read through the stream's buffer, which usually holds it already; a long one
    // is a seek from here.
    constexpr uint32_t ReadThrough = 4096;
    if (n <= ReadThrough) {
        uint8_t scratch[ReadThrough];
        if (std::fread(scratch, 1, n, file) != n) return false;
    } else if (std::fseek(file, static_cast<long>(n), SEEK_CUR) != 0) {
        return false;
    }
    filePosition += n;
    lastOperation = 1;
    return true;
}

uint32_t NztFile::Length() {
    if (memoryStream) return size;
    if (!file) return 0;
    std::fflush(file);
    struct stat st;
    if (fstat(fileno(file), &st) != 0 || st.st_size < 0) return 0;
    return st.st_size > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(st.st_size);
}

uint8_t* NztFile::TakeBlock(uint32_t* bytes) {
    uint8_t* block = memoryBlock;
    if (bytes) *bytes = size;
    memoryBlock = cursor = nullptr;
    ownsBlock = false;
    memoryStream = false;
    memoryPosition = size = capacity = fixed = 0;
    return block;
}

void NztFile::Close() {
    if (memoryStream) {
        cursor = nullptr;
        fixed = 0;
        if (mode != NztFileWrite) {
            // Pack bytes are this stream's own copy: another stream on the same entry has its own.
            if (ownsBlock) std::free(memoryBlock);
            memoryBlock = nullptr;
        }
        // A write-mode block stays in memoryBlock; from here on it belongs to the stream's owner.
        ownsBlock = false;
        memoryStream = false;
        memoryPosition = size = capacity = 0;
    }
    if (file) {
        std::fclose(file);
        file = nullptr;
        lastOperation = 0;
        filePosition = 0;
    }
}

void NztFile::CloseWrite() { Close(); }

void NztFile::CloseAndClear() {
    if (file) std::fclose(file);
    if (ownsBlock) std::free(memoryBlock);
    file = nullptr;
    mode = lastOperation = filePosition = memoryPosition = capacity = size = fixed = 0;
    memoryBlock = cursor = nullptr;
    memoryStream = ownsBlock = shortRead = false;
}

AtomicSave::~AtomicSave() {
    if (stream_.file) {
        stream_.CloseAndClear();
        std::remove(temp_.c_str());
    }
}

namespace {

// Creates a temporary of its own beside path: "<path>.<unique>.tmp", made with O_EXCL, so that two
// writers of one file (two games quitting together, two threads saving one slot) never write into
// or rename each other's temporary. The name mixes the process, a count of this process's saves
// and the clock; one that exists already is passed over. Permissions are those fopen gives.
FILE* CreateSaveTemporary(const std::string& path, std::string* temp) {
    static std::atomic<uint64_t> saves{0};
    const uint64_t pid = static_cast<uint64_t>(getpid());
    for (int attempt = 0; attempt < 64; ++attempt) {
        const uint64_t count = saves.fetch_add(1, std::memory_order_relaxed);
        const uint64_t clock = static_cast<uint64_t>(
            std::chrono::steady_clock::now().time_since_epoch().count());
        char unique[64];
        std::snprintf(unique, sizeof unique, ".%llx-%llx-%llx.tmp", static_cast<unsigned long long>(pid),
                      static_cast<unsigned long long>(count), static_cast<unsigned long long>(clock & 0xFFFFFF));
        *temp = path + unique;
        const int fd = open(temp->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return nullptr;
        }
        if (FILE* file = fdopen(fd, "wb")) return file;
        const int error = errno;
        close(fd);
        unlink(temp->c_str());
        errno = error;
        return nullptr;
    }
    errno = EEXIST;
    return nullptr;
}

// The writer's process id in a temporary's name "<name>.<pid>-<count>-<clock>.tmp" (three runs of
// hex digits); false for any other name.
bool SaveTemporaryWriter(const char* entry, const std::string& name, pid_t* pid) {
    if (std::strncmp(entry, name.c_str(), name.size()) != 0 || entry[name.size()] != '.') return false;
    const char* p = entry + name.size() + 1;
    uint64_t fields[3] = {0, 0, 0};
    for (int f = 0; f < 3; ++f) {
        int digits = 0;
        for (; digits <= 16; ++digits, ++p) {
            const char c = *p;
            const int v = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
            if (v < 0) break;
            fields[f] = fields[f] * 16 + static_cast<uint64_t>(v);
        }
        if (digits == 0 || digits > 16) return false;
        if (f < 2 && *p++ != '-') return false;
    }
    if (std::strcmp(p, ".tmp") != 0 || fields[0] == 0 || fields[0] > INT_MAX) return false;
    *pid = static_cast<pid_t>(fields[0]);
    return true;
}

// A small file of /proc read whole (they report a size of 0, so they are read to their end).
bool ReadProcFile(const char* path, std::string* out) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    out->clear();
    char buffer[4096];
    ssize_t got;
    while ((got = read(fd, buffer, sizeof buffer)) > 0 && out->size() < (1u << 20))
        out->append(buffer, static_cast<size_t>(got));
    close(fd);
    return got == 0;
}

// When the boot happened, in whole seconds since the epoch (the "btime" line of /proc/stat).
bool BootTime(int64_t* seconds) {
    std::string stat;
    if (!ReadProcFile("/proc/stat", &stat)) return false;
    const size_t at = stat.find("\nbtime ");
    if (at == std::string::npos) return false;
    char* end = nullptr;
    const long long value = std::strtoll(stat.c_str() + at + 7, &end, 10);
    if (end == stat.c_str() + at + 7 || value <= 0) return false;
    *seconds = value;
    return true;
}

// When process pid started, in seconds since the epoch, never later than it did: the boot time is
// whole seconds rounded down and the start is counted in clock ticks from it. False when it cannot
// be read (no such process, no /proc).
bool ProcessStartTime(pid_t pid, int64_t bootTime, double* seconds) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    std::string stat;
    if (!ReadProcFile(path, &stat)) return false;
    // "pid (name) state ..." where the name may hold spaces and parentheses: the fields after the
    // last ')' are counted from the third, and the start time is the twenty-second.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) return false;
    const char* p = stat.c_str() + close + 1;
    for (int field = 3; field < 22; ++field) {
        while (*p == ' ') ++p;
        while (*p != ' ' && *p != 0) ++p;
    }
    char* end = nullptr;
    const unsigned long long ticks = std::strtoull(p, &end, 10);
    const long perSecond = sysconf(_SC_CLK_TCK);
    if (end == p || perSecond <= 0) return false;
    *seconds = static_cast<double>(bootTime) + static_cast<double>(ticks) / static_cast<double>(perSecond);
    return true;
}

// Removes the temporaries of path that saves left when they were killed or their machine stopped
// between creating the temporary and renaming it. A temporary is left alone while the process its
// name holds may still be writing it: one that runs and started no later than the temporary was
// last written. A process id that another process took since (the writer ended, the id was given
// again) is told apart by that start: a process that started after the last write cannot have
// made it. The margin covers file systems that keep times to two seconds. Runs before each save,
// so a file's temporaries never outlast its next save.
void RemoveAbandonedTemporaries(const std::string& path) {
    constexpr double kTimeMarginSeconds = 2.0;
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty()) return;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return;
    const int dirFd = dirfd(dir);
    int64_t bootTime = 0;
    bool bootTimeRead = false, bootTimeKnown = false;
    while (const dirent* entry = readdir(dir)) {
        pid_t pid = 0;
        if (!SaveTemporaryWriter(entry->d_name, name, &pid)) continue;
        struct stat st;
        if (fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
        bool abandoned = kill(pid, 0) != 0 && errno == ESRCH;
        if (!abandoned) {
            if (!bootTimeRead) {
                bootTimeKnown = BootTime(&bootTime);
                bootTimeRead = true;
            }
            double started = 0.0;
            const double written = static_cast<double>(st.st_mtim.tv_sec) + st.st_mtim.tv_nsec * 1e-9;
            abandoned = bootTimeKnown && ProcessStartTime(pid, bootTime, &started) &&
                        written + kTimeMarginSeconds < started;
        }
        if (abandoned) unlinkat(dirFd, entry->d_name, 0);
    }
    closedir(dir);
}

}  // namespace

// SIGXFSZ ends the process unless it is ignored or handled; a handler someone else installed is
// left in place.
void KeepFileSizeLimitFromEndingTheProcess() {
    struct sigaction current;
    if (sigaction(SIGXFSZ, nullptr, &current) != 0 || current.sa_handler != SIG_DFL ||
        (current.sa_flags & SA_SIGINFO) != 0)
        return;
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, nullptr);
}

bool AtomicSave::Open(const char* path) {
    if (stream_.file) {
        stream_.CloseAndClear();
        std::remove(temp_.c_str());
    }
    path_ = path;
    KeepFileSizeLimitFromEndingTheProcess();
    RemoveAbandonedTemporaries(path_);
    FILE* file = CreateSaveTemporary(path_, &temp_);
    if (file == nullptr) {
        std::fprintf(stderr, "file: %s: cannot create a temporary to save it (%s)\n", path_.c_str(),
                     std::strerror(errno));
        return false;
    }
    stream_.CloseAndClear();
    stream_.file = file;
    stream_.mode = NztFileWrite;
    return true;
}

bool AtomicSave::Commit() {
    if (!stream_.file) return false;
    FILE* f = stream_.file;
    bool ok = !stream_.ShortRead() && std::fflush(f) == 0 && !std::ferror(f) && fsync(fileno(f)) == 0;
    stream_.file = nullptr;
    ok = std::fclose(f) == 0 && ok;
    stream_.CloseAndClear();
    if (ok && std::rename(temp_.c_str(), path_.c_str()) == 0) return true;
    std::fprintf(stderr, "file: %s: save failed (%s); the previous file is kept\n", path_.c_str(),
                 std::strerror(errno));
    std::remove(temp_.c_str());
    return false;
}

bool NztFile::ReadToEnd(std::vector<uint8_t>& out, uint32_t maxBytes) {
    out.clear();
    const uint32_t length = Length();
    const uint32_t position = Tell();
    const uint32_t remaining = position < length ? length - position : 0;
    if (remaining > maxBytes) return false;
    out.resize(remaining);
    if (remaining != 0 && Read(remaining, out.data()) != remaining) {
        out.clear();
        return false;
    }
    return true;
}
