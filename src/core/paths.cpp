/*
 * Resolves file names against a user folder and a data folder, matching each path component to the
 * spelling already on disk regardless of case. SetFolder stores a folder with a trailing slash and
 * empties the listing cache; ResolvePath walks a name component by component, asking FindInFolder,
 * which lists each folder once under ListingMutex and lists it again on a miss only when the
 * folder's time moved or sat too close to the listing. The rest splits paths into folder, name and
 * extension, creates and deletes folder trees, loads whole files, and finds files by a
 * case-insensitive wildcard pattern in Windows sort order, optionally through subfolders.
 */
#include "core/paths.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

// Each holds a folder name ending in a separator, or is empty; an empty folder makes resolved
// names relative to the working folder.
char UserFolder[QvPathMax];
char DataFolder[QvPathMax];

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string Upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Appends one '/' unless the value already ends in '/' or '\\', so "../Datas" becomes "../Datas/";
// an empty value stays empty. On overflow the folder is cleared and false returned; on success
// every cached listing is dropped.
bool SetFolder(char* folder, const char* value) {
    size_t n = std::strlen(value);
    bool addSlash = n > 0 && !IsSeparator(value[n - 1]);
    if (!FormatPath(folder, QvPathMax, "%s%s", value, addSlash ? "/" : "")) {
        folder[0] = 0;
        std::fprintf(stderr, "paths: folder name too long: %.120s...\n", value);
        return false;
    }
    ClearPathCache();
    return true;
}

// An empty dir stands for the working folder. Fails for a missing path or one that is not a
// folder, leaving *mtime untouched.
bool StatDirectory(const std::string& dir, timespec* mtime) {
    struct stat st;
    if (stat(dir.empty() ? "." : dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    *mtime = st.st_mtim;
    return true;
}

// The names of one folder, by lower-case name (several when they differ only in case).
struct FolderListing {
    // False when the folder could not be stat'ed at the last listing; byLower is then empty.
    bool exists = false;
    timespec mtime{};
    time_t listedAt = 0;
    std::unordered_map<std::string, std::vector<std::string>> byLower;
};

// File times come from a coarse clock: a folder changed within this many seconds of being listed
// may have changed again without its time moving, so a miss there lists it again.
constexpr time_t RacySeconds = 2;

std::mutex ListingMutex;
std::unordered_map<std::string, FolderListing> Listings;

// The names under each key are sorted so that MatchInListing's fallback is the byte-smallest
// spelling, e.g. "A.txt" before "a.txt".
void ListFolder(const std::string& dir, FolderListing* listing) {
    listing->byLower.clear();
    listing->listedAt = std::time(nullptr);
    listing->exists = StatDirectory(dir, &listing->mtime);
    if (!listing->exists) return;
    DIR* d = opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return;
    while (dirent* e = readdir(d)) {
        if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
        listing->byLower[Lower(e->d_name)].emplace_back(e->d_name);
    }
    closedir(d);
    for (auto& [key, names] : listing->byLower) std::sort(names.begin(), names.end());
}

// An exact spelling wins; otherwise the first spelling in sorted order is returned. Null when no
// name matches case-insensitively.
const std::string* MatchInListing(const FolderListing& listing, std::string_view name) {
    auto it = listing.byLower.find(Lower(name));
    if (it == listing.byLower.end()) return nullptr;
    for (const std::string& n : it->second)
        if (n == name) return &n;
    return &it->second.front();
}

// The existing spelling of name in dir, or null. A cached listing is trusted on a hit; a miss
// lists the folder again when it changed since (a file was added).
const std::string* FindInFolder(const std::string& dir, std::string_view name) {
    // The key is the resolved prefix as built by ResolvePath, so the first request for a folder
    // lists it.
    auto [it, added] = Listings.try_emplace(dir);
    FolderListing& listing = it->second;
    if (added) ListFolder(dir, &listing);
    if (const std::string* hit = MatchInListing(listing, name)) return hit;
    timespec now{};
    bool exists = StatDirectory(dir, &now);
    bool unchanged = exists == listing.exists &&
                     (!exists || (now.tv_sec == listing.mtime.tv_sec && now.tv_nsec == listing.mtime.tv_nsec));
    // Example: mtime second 100 and listed at 101 gives 1 < 2, so a miss lists the folder again
    // even though its time matches.
    bool racy = exists && listing.listedAt - listing.mtime.tv_sec < RacySeconds;
    if (unchanged && !racy) return nullptr;
    ListFolder(dir, &listing);
    return MatchInListing(listing, name);
}

// Refuses when the result would reach limit, keeping a byte for the terminator.
bool Append(std::string* out, std::string_view piece, size_t limit) {
    if (out->size() + piece.size() >= limit) return false;
    out->append(piece);
    return true;
}

// The buffer is per thread and overwritten by the next call on the same thread; it is empty when
// the formatted name or the resolved path overflows.
const char* FormatDataPath(const char* format, va_list args) {
    thread_local char name[QvPathMax];
    thread_local char buffer[QvPathMax];
    int n = std::vsnprintf(name, sizeof name, format, args);
    if (n < 0 || static_cast<size_t>(n) >= sizeof name || !ResolvePath(DataFolder, name, buffer, sizeof buffer)) {
        std::fprintf(stderr, "paths: data path too long: %.120s...\n", name);
        buffer[0] = 0;
    }
    return buffer;
}

// A zero-sized out is left unwritten; an overflow leaves out empty.
bool CopyOut(char* out, size_t outBytes, std::string_view a, std::string_view b = {},
             std::string_view c = {}) {
    if (outBytes == 0) return false;
    size_t n = a.size() + b.size() + c.size();
    if (n >= outBytes) {
        out[0] = 0;
        return false;
    }
    // The pieces may lie inside out itself (SetPathExtension), so assemble before copying back.
    std::string joined;
    joined.reserve(n);
    joined.append(a).append(b).append(c);
    std::memcpy(out, joined.c_str(), n + 1);
    return true;
}

// Uses lstat, so a symbolic link to a folder counts as a file here and is never walked into.
bool IsRealFolder(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The entries of a folder sorted case-insensitively, as the Windows file system lists them.
std::vector<std::string> SortedEntries(const std::string& folder) {
    std::vector<std::string> names;
    DIR* d = opendir(folder.empty() ? "." : folder.c_str());
    if (!d) return names;
    while (dirent* e = readdir(d))
        if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) names.emplace_back(e->d_name);
    closedir(d);
    // Windows folds names to upper case to order them, so "_x" sorts after "B", not before it.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        std::string ua = Upper(a), ub = Upper(b);
        // Equal upper-case forms fall back to byte order, so the order stays strict and
        // repeatable.
        return ua != ub ? ua < ub : a < b;
    });
    return names;
}

std::string NormalizedFolder(const char* folder) {
    std::string f(folder);
    std::replace(f.begin(), f.end(), '\\', '/');
    if (!f.empty() && f.back() != '/') f.push_back('/');
    return f;
}

// Adds matching files of this one folder as full paths, continuing from state->count so repeated
// calls fill the same names array, and stops once max names are held.
void AddMatches(FileSearchState* state, const std::string& folder, const char* pattern, char (*names)[256],
                uint32_t max) {
    for (const std::string& entry : SortedEntries(folder)) {
        if (state->count >= max) return;
        std::string full = folder + entry;
        if (IsRealFolder(full) || !MatchFilePattern(pattern, entry.c_str())) continue;
        if (full.size() >= 256) {
            std::fprintf(stderr, "paths: file name too long, skipped: %s\n", full.c_str());
            continue;
        }
        std::memcpy(names[state->count], full.c_str(), full.size() + 1);
        state->count++;
    }
}

// Depth-first: each subfolder's files are added before its own subfolders are searched.
void SearchSubFolders(FileSearchState* state, const std::string& folder, const char* pattern,
                      char (*names)[256], uint32_t max, int depth) {
    // Real folders only (links are not followed), so the walk ends; the depth is a second guard.
    if (depth > 64) return;
    for (const std::string& entry : SortedEntries(folder)) {
        if (state->count >= max) return;
        std::string sub = folder + entry;
        if (!IsRealFolder(sub)) continue;
        sub.push_back('/');
        AddMatches(state, sub, pattern, names, max);
        SearchSubFolders(state, sub, pattern, names, max, depth + 1);
    }
}

// '*' matches any run (including none), '?' one character, anything else one character
// case-insensitively. Example "a*c" against "abc": the star tries "bc" then "c", where "c" matches
// and the name ends.
bool MatchFrom(const char* p, const char* n) {
    for (; *p; ++p, ++n) {
        if (*p == '*') {
            while (p[1] == '*') ++p;
            for (const char* s = n;; ++s) {
                if (MatchFrom(p + 1, s)) return true;
                if (!*s) return false;
            }
        }
        if (!*n) return false;
        if (*p != '?' && std::tolower(static_cast<unsigned char>(*p)) != std::tolower(static_cast<unsigned char>(*n)))
            return false;
    }
    return *n == 0;
}

}  // namespace

// USERPROFILE is used as given; otherwise an absolute XDG_CONFIG_HOME or HOME/.config, each with
// "/quorvane" added. The folder is created only when it was stored successfully.
void InitUserFolder() {
    const char* profile = std::getenv("USERPROFILE");
    std::string folder;
    if (profile && *profile) {
        folder = profile;
    } else {
        // Relative values of XDG_CONFIG_HOME are to be ignored.
        const char* config = std::getenv("XDG_CONFIG_HOME");
        const char* home = std::getenv("HOME");
        if (config && config[0] == '/')
            folder = config;
        else if (home && *home)
            folder = std::string(home) + "/.config";
        else {
            UserFolder[0] = 0;  // no place of our own: the working folder
            return;
        }
        folder += "/quorvane";
    }
    if (SetUserFolder(folder.c_str())) MakePathFolders(UserFolder);
}

// Relative, so it depends on the working folder at the time files are opened.
void InitDataFolder() { SetDataFolder("../Datas"); }

bool SetUserFolder(const char* folder) { return SetFolder(UserFolder, folder); }

bool SetDataFolder(const char* folder) { return SetFolder(DataFolder, folder); }

const char* DataPath(const char* name) { return DataPathFormat("%s", name); }

const char* DataPathFormat(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const char* path = FormatDataPath(format, args);
    va_end(args);
    return path;
}

// Each component is looked up in the prefix built so far; "." and ".." are kept without a lookup,
// and an empty component (leading or doubled separator) adds a single '/'. Example: base
// "../Datas/" and "MAPS\\town.dat" become "../Datas/maps/Town.dat" when those spellings exist. The
// mutex is held throughout because FindInFolder reads and fills the shared listings.
bool ResolvePath(const char* base, const char* name, char* out, size_t outBytes) {
    std::string result(base);
    std::string_view rest(name);
    bool resolving = true;
    std::lock_guard<std::mutex> lock(ListingMutex);
    while (!rest.empty()) {
        size_t cut = rest.find_first_of("/\\");
        std::string_view part = rest.substr(0, cut);
        bool last = cut == std::string_view::npos;
        rest = last ? std::string_view() : rest.substr(cut + 1);
        if (part.empty()) {
            if (result.empty() || result.back() != '/') result.push_back('/');
            continue;
        }
        std::string_view actual = part;
        if (resolving && part != "." && part != "..") {
            const std::string* found = FindInFolder(result, part);
            // Nothing below a missing component can exist: keep the rest as given.
            if (found) actual = *found;
            else resolving = false;
        }
        if (!Append(&result, actual, outBytes) || (!last && !Append(&result, "/", outBytes))) {
            if (outBytes) out[0] = 0;
            return false;
        }
    }
    // Covers a base that is already too long when the name is empty and the loop never runs.
    if (result.size() >= outBytes) {
        if (outBytes) out[0] = 0;
        return false;
    }
    std::memcpy(out, result.c_str(), result.size() + 1);
    return true;
}

void ClearPathCache() {
    std::lock_guard<std::mutex> lock(ListingMutex);
    Listings.clear();
}

// A truncated result is not kept: out is emptied and false returned.
bool FormatPath(char* out, size_t outBytes, const char* format, ...) {
    if (outBytes == 0) return false;
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(out, outBytes, format, args);
    va_end(args);
    if (n < 0 || static_cast<size_t>(n) >= outBytes) {
        out[0] = 0;
        return false;
    }
    return true;
}

// Any ".." substring is rejected, so "a..b" fails as well as "..".
bool IsPlainName(const char* name) {
    return name && *name && !std::strpbrk(name, "/\\") && !std::strstr(name, "..");
}

// The views point into path, which must outlive them. The extension keeps its dot and starts at
// the last dot of the final component: "a/b.c/d.tar.gz" gives folder "a/b.c/", name "d.tar", ext
// ".gz"; ".cfg" gives an empty name.
PathPieces SplitPath(const char* path) {
    std::string_view p(path);
    size_t cut = p.find_last_of("/\\");
    size_t nameStart = cut == std::string_view::npos ? 0 : cut + 1;
    std::string_view rest = p.substr(nameStart);
    size_t dot = rest.find_last_of('.');
    PathPieces pieces;
    pieces.folder = p.substr(0, nameStart);
    pieces.name = dot == std::string_view::npos ? rest : rest.substr(0, dot);
    pieces.ext = dot == std::string_view::npos ? std::string_view() : rest.substr(dot);
    return pieces;
}

bool GetPathFolder(char* out, size_t outBytes, const char* path) {
    return CopyOut(out, outBytes, SplitPath(path).folder);
}

bool GetPathFileName(char* out, size_t outBytes, const char* path) {
    return CopyOut(out, outBytes, SplitPath(path).name);
}

bool GetPathFileNameExt(char* out, size_t outBytes, const char* path) {
    PathPieces p = SplitPath(path);
    return CopyOut(out, outBytes, p.name, p.ext);
}

bool GetPathExtension(char* out, size_t outBytes, const char* path) {
    return CopyOut(out, outBytes, SplitPath(path).ext);
}

// The extension replaces the old one as given, so it needs its own dot; the new text is built in
// CopyOut before path is overwritten.
bool SetPathExtension(char* path, size_t pathBytes, const char* extension) {
    PathPieces p = SplitPath(path);
    return CopyOut(path, pathBytes, p.folder, p.name, extension);
}

// Creates every prefix that ends at a separator, ignoring failures; "a/b/c" creates "a" and "a/b",
// so a final folder needs a trailing separator. The empty-prefix test skips the leading '/' of an
// absolute path.
void MakePathFolders(const char* path) {
    std::string prefix;
    for (const char* c = path; *c; ++c) {
        if (IsSeparator(*c) && !prefix.empty()) mkdir(prefix.c_str(), 0777);
        prefix.push_back(IsSeparator(*c) ? '/' : *c);
    }
}

// Removes files and recurses into subfolders whose names do not begin with a dot; the folders
// themselves are left in place, and links to folders are unlinked like files.
void DeleteFolderTree(const char* folder) {
    std::string base = NormalizedFolder(folder);
    struct stat st;
    if (stat(base.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
    for (const std::string& entry : SortedEntries(base)) {
        std::string full = base + entry;
        if (IsRealFolder(full)) {
            if (entry[0] != '.') DeleteFolderTree(full.c_str());
        } else {
            unlink(full.c_str());
        }
    }
}

bool FileExists(const char* path) {
    struct stat st;
    return path && *path && stat(path, &st) == 0;
}

// Modes 1 to 4 are binary and 5 to 8 text; anything outside 1..8 gives null.
FILE* OpenFileMode(const char* path, uint32_t mode) {
    // Text and binary modes are the same here.
    static const char* const modes[] = {"rb", "wb", "r+b", "w+b", "r", "w", "r+", "w+"};
    if (!path || mode < 1 || mode > 8) return nullptr;
    return std::fopen(path, modes[mode - 1]);
}

// Empty for a missing, empty or non-regular file, or when fewer bytes are read than stat reported.
std::vector<uint8_t> LoadWholeFile(const char* path) {
    std::vector<uint8_t> bytes;
    struct stat st;
    if (!FileExists(path) || stat(path, &st) != 0 || st.st_size < 1 || !S_ISREG(st.st_mode)) return bytes;
    FILE* f = std::fopen(path, "rb");
    if (!f) return bytes;
    bytes.resize(static_cast<size_t>(st.st_size));
    if (std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size()) bytes.clear();
    std::fclose(f);
    return bytes;
}

// A recursive search adds the top folder's files only once per state, then walks every subfolder.
void FindFiles(FileSearchState* state, const char* folder, const char* pattern, char (*names)[256], uint32_t max,
               bool recursive) {
    std::string base = NormalizedFolder(folder);
    if (!recursive) {
        AddMatches(state, base, pattern, names, max);
        return;
    }
    if (!state->topFolderDone) {
        AddMatches(state, base, pattern, names, max);
        state->topFolderDone = 1;
    }
    SearchSubFolders(state, base, pattern, names, max, 0);
}

bool MatchFilePattern(const char* pattern, const char* name) {
    // As on Windows, "*.*" also matches names without a dot.
    if (!std::strcmp(pattern, "*.*")) pattern = "*";
    return MatchFrom(pattern, name);
}
