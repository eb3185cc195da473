#include "core/nztfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>

#include "core/pack.h"
#include "core/paths.h"
#include "platform/signals.h"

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
    if (put < n) {
        shortRead = true;
        writeError = errno;
    }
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
    writeError = 0;
}

AtomicSave::~AtomicSave() { Abandon(); }

namespace {

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Takes the writer's lock on a temporary just created as name, and checks that the name still
// names it. Between the creation and the lock, a save's clean-up may have taken the lock itself and
// removed the name (it cannot tell a temporary not yet locked from an abandoned one): the file is
// then not ours to write, and false sends the writer to another name. A file system without locks
// refuses them to every clean-up as well, so there the temporary is kept unlocked.
bool LockNewTemporary(int fd, const char* name) {
    int locked;
    do locked = flock(fd, LOCK_EX | LOCK_NB);
    while (locked != 0 && errno == EINTR);
    if (locked != 0 && errno == EWOULDBLOCK) return false;  // a clean-up holds it and removes it
    struct stat mine, named;
    if (fstat(fd, &mine) != 0) return true;
    return lstat(name, &named) == 0 && SameFile(mine, named);
}

// Creates a temporary of its own beside path, "<path>.<unique>.tmp", with O_EXCL and locked (above),
// so that two writers of one file (two games quitting together, two threads saving one slot) never
// write into or rename each other's temporary. The name mixes the process, a count of this
// process's saves and the clock, and only has to be new: one that exists already is passed over.
// Permissions are those fopen gives. Answers the descriptor, or -1 with errno.
int CreateSaveTemporary(const std::string& path, std::string* temp) {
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
        // Writable, which a network file system needs for an exclusive lock.
        const int fd = open(temp->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return -1;
        }
        if (LockNewTemporary(fd, temp->c_str())) return fd;
        close(fd);
    }
    errno = EEXIST;
    return -1;
}

// Whether a folder entry is one of name's temporaries, "<name>.<x>-<x>-<x>.tmp" with three runs of
// 1 to 16 hex digits, the first not 0 (the writer's process id, which the temporary's fate does
// not depend on).
bool IsSaveTemporaryOf(const char* entry, const std::string& name) {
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
    return std::strcmp(p, ".tmp") == 0 && fields[0] != 0 && fields[0] <= INT_MAX;
}

// Removes one temporary when no writer holds its lock. Only a holder of the lock removes or
// renames a temporary (a writer at its end, a clean-up here), so while this clean-up holds it the
// name keeps naming the file it locked, and the check before the unlink cannot be overtaken. What is
// not a plain file, or cannot be opened or locked, stays.
void RemoveIfAbandoned(int dirFd, const char* entry) {
    struct stat named;
    if (fstatat(dirFd, entry, &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(named.st_mode)) return;
    constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int fd = openat(dirFd, entry, O_RDWR | kFlags);
    if (fd < 0 && errno == EACCES) fd = openat(dirFd, entry, O_RDONLY | kFlags);
    if (fd < 0) return;
    struct stat opened, now;
    if (fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && SameFile(opened, named) &&
        flock(fd, LOCK_EX | LOCK_NB) == 0 && fstatat(dirFd, entry, &now, AT_SYMLINK_NOFOLLOW) == 0 &&
        SameFile(now, opened))
        unlinkat(dirFd, entry, 0);
    close(fd);
}

// One line for each folder whose temporaries cannot be found, the first time a save meets it.
void ReportUnlistedFolder(const std::string& folder, int error) {
    static std::mutex lock;
    static std::set<std::string> reported;
    std::lock_guard<std::mutex> guard(lock);
    if (!reported.insert(folder).second) return;
    std::fprintf(stderr, "file: %s: the folder cannot be listed (%s); temporaries that interrupted saves "
                         "leave in it are not removed\n", folder.c_str(), std::strerror(error));
}

// Removes the temporaries of path that saves left when they were killed or their machine stopped
// between creating the temporary and renaming it: those whose lock nobody holds. Runs before each
// save, so a file's abandoned temporaries never outlast its next save.
void RemoveAbandonedTemporaries(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty()) return;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) {
        // A missing folder holds no temporaries (and the save itself will say it cannot write there).
        if (errno != ENOENT && errno != ENOTDIR) ReportUnlistedFolder(folder, errno);
        return;
    }
    const int dirFd = dirfd(dir);
    while (const dirent* entry = readdir(dir))
        if (IsSaveTemporaryOf(entry->d_name, name)) RemoveIfAbandoned(dirFd, entry->d_name);
    closedir(dir);
}

}  // namespace

void AtomicSave::Abandon() {
    if (stream_.file) stream_.CloseAndClear();
    // Removed while still locked: once the lock goes, a clean-up may take the name for abandoned.
    if (!temp_.empty()) unlink(temp_.c_str());
    temp_.clear();
    if (lock_ >= 0) close(lock_);
    lock_ = -1;
}

bool AtomicSave::Open(const char* path) {
    Abandon();
    path_ = path;
    KeepFileSizeLimitFromEndingTheProcess();
    RemoveAbandonedTemporaries(path_);
    const int fd = CreateSaveTemporary(path_, &temp_);
    FILE* file = nullptr;
    if (fd >= 0) {
        lock_ = fcntl(fd, F_DUPFD_CLOEXEC, 0);
        file = lock_ >= 0 ? fdopen(fd, "wb") : nullptr;
        if (file == nullptr) {
            const int error = errno;
            unlink(temp_.c_str());
            close(fd);
            if (lock_ >= 0) close(lock_);
            lock_ = -1;
            errno = error;
        }
    }
    if (file == nullptr) {
        temp_.clear();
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
    // A write that failed on the way (a full disk, a file-size limit) fails the save with its cause.
    int error = stream_.ShortRead() ? (stream_.writeError != 0 ? stream_.writeError : EIO) : 0;
    if (error == 0 && (std::fflush(f) != 0 || std::ferror(f) || fsync(fileno(f)) != 0)) error = errno ? errno : EIO;
    stream_.file = nullptr;
    if (std::fclose(f) != 0 && error == 0) error = errno;
    stream_.CloseAndClear();
    // The lock is held through the rename: until then the temporary is a live save's.
    if (error == 0 && std::rename(temp_.c_str(), path_.c_str()) != 0) error = errno;
    if (error == 0) {
        temp_.clear();
        Abandon();
        return true;
    }
    struct stat st;
    const bool kept = stat(path_.c_str(), &st) == 0;
    std::fprintf(stderr, "file: %s: save failed (%s)%s\n", path_.c_str(), std::strerror(error),
                 kept ? "; the previous file is kept" : "");
    Abandon();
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
