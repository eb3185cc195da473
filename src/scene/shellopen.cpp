/*
 * Turns registry path texts into a linked chain of normalised keys, one node per non-empty segment
 * split on either slash, and reads string values from the chain's last key. OpenRegistryTarget
 * joins a folder onto the program's key, reads a named value there and hands its text to the
 * platform opener. ShellOpen and SendMailTo hand a target or a mailto link to the same opener.
 * Every chain from OpenRegistryPath must be passed to CloseRegistryPath.
 */
#include "scene/shellopen.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "core/paths.h"
#include "core/userreg.h"
#include "platform/opener.h"

RegistryPath* OpenRegistryPath(const char* text) {
    if (text == nullptr) return nullptr;
    RegistryPath* head = nullptr;
    RegistryPath* tail = nullptr;
    std::string key;
    const char* segment = text;
    while (true) {
        // strcspn stops at the first '/' or '\\' or at the end, so "A//B" yields the segments "A",
        // "", "B", and a trailing separator yields one empty last segment.
        const char* end = segment + std::strcspn(segment, "/\\");
        std::string name(segment, static_cast<size_t>(end - segment));
        // An empty segment stands for the key it is in and adds no node.
        if (!name.empty()) {
            std::string joined = key.empty() ? name : key + "/" + name;
            std::string normal;
            // Each node holds the normalised join of everything so far. The first segment must
            // normalise to a single name without '/'. A rejected segment frees the partial chain
            // built so far.
            if (!NormaliseUserRegKey(joined, &normal) || (key.empty() && normal.find('/') != std::string::npos)) {
                CloseRegistryPath(head);
                return nullptr;
            }
            auto* node = new RegistryPath;
            node->key = normal;
            key = normal;
            if (tail == nullptr) head = node;
            else tail->next = node;
            tail = node;
        }
        if (*end == 0) break;
        segment = end + 1;
    }
    // Only the last node's created flag is set. A text that is empty or made only of separators
    // builds no nodes and returns null.
    if (tail != nullptr) tail->created = UserRegKeyExists(tail->key.c_str()) ? 0 : 1;
    return head;
}

void CloseRegistryPath(RegistryPath* path) {
    // Nothing is held open by a key of ours, so the order of freeing does not matter.
    while (path != nullptr) {
        RegistryPath* next = path->next;
        delete path;
        path = next;
    }
}

bool ShellOpen(const char* target) { return ShellOpenTarget(target); }

bool SendMailTo(const char* address) {
    if (address == nullptr) return false;
    char link[RegistryPathBytes];
    if (!FormatPath(link, sizeof link, "mailto:%s", address)) return false;
    return ShellOpen(link);
}

int32_t JoinRegistryPath(const char* part, char* path, size_t pathBytes) {
    if (part == nullptr || path == nullptr) return 0;
    char joined[RegistryPathBytes];
    bool fits = std::strncmp(part, "HKEY_", 5) == 0 ? FormatPath(joined, sizeof joined, "%s", part)
                                                     : FormatPath(joined, sizeof joined, "%s/%s", path, part);
    // The length test keeps room for the terminator: with pathBytes 6, "A/B/C" (5 characters) fits
    // but a 6-character result does not.
    if (!fits || std::strlen(joined) >= pathBytes) return 0;
    std::memcpy(path, joined, std::strlen(joined) + 1);
    return 1;
}

char* ReadRegistryString(const char* path, const char* valueName, char* out) {
    RegistryPath* chain = OpenRegistryPath(path);
    RegistryPath* last = chain;
    while (last != nullptr && last->next != nullptr) last = last->next;
    // A path that opens no chain and a failed read both leave "error" in out. Callers cannot tell
    // that apart from a stored value "error".
    if (last == nullptr || !UserRegReadString(last->key.c_str(), valueName, out, RegistryStringBytes))
        std::snprintf(out, RegistryStringBytes, "error");
    CloseRegistryPath(chain);
    return out;
}

bool OpenRegistryTarget(const char* text) {
    if (text == nullptr) return false;
    char path[RegistryPathBytes];
    char folder[RegistryPathBytes];
    char name[RegistryStringBytes];
    // The search starts from the program's key. JoinRegistryPath then appends the folder, or
    // replaces the whole path when the folder begins with "HKEY_".
    std::snprintf(path, sizeof path, "%s", ProgramRegistryPath);
    if (!GetPathFolder(folder, text) || !GetPathFileName(name, text) || !JoinRegistryPath(folder, path, sizeof path))
        return false;
    char value[RegistryStringBytes];
    ReadRegistryString(path, name, value);
    // The comparison ignores case, so a stored value of "ERROR" is also taken as a failed read.
    if (strcasecmp(value, "error") == 0) return false;
    return ShellOpen(value);
}
