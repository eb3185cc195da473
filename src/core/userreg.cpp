/*
 * Keeps a registry of string values in a text file in the user folder: bracketed key lines such as
 * [HKEY_CURRENT_USER/Software/Game] followed by name=value lines, with ';' comment lines and
 * backslash escapes. Keys are normalised to a root spelling plus '/'-joined parts and compared
 * case-insensitively, as are value names. Every read loads and parses the whole file afresh. Every
 * write loads it, changes the value in memory, formats the whole text again and saves it through
 * AtomicSave, so a file that fails to parse makes reads and writes fail instead of being replaced.
 */
#include "core/userreg.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "core/nztfile.h"
#include "core/paths.h"

namespace {

constexpr const char* RegFileName = "Registry.ini";
// The only accepted first segments of a key; the stored key takes its spelling from here whatever
// case the caller used.
constexpr const char* Roots[] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE", "HKEY_USERS"};

bool SameText(std::string_view a, std::string_view b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// Unescapes text up to an unescaped stop character (0: none). Returns the position after the text,
// or npos on a dangling '\\'.
size_t Unescape(std::string_view text, char stop, std::string* out) {
    // For the line a\=b=c with stop '=', the name comes out as a=b and the returned position is
    // that of the second '='; with no stop found the result is text.size(), which callers take as
    // a missing '='.
    size_t i = 0;
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (stop != 0 && c == stop) return i;
        if (c != '\\') {
            out->push_back(c);
            continue;
        }
        if (++i == text.size()) return std::string_view::npos;
        char e = text[i];
        // A backslash before n or r gives a line break or carriage return; before any other
        // character it gives that character, undoing Escape.
        out->push_back(e == 'n' ? '\n' : e == 'r' ? '\r' : e);
    }
    return i;
}

// Line breaks become \n and \r so each entry stays on one line; the specials given for names ('=',
// '[', ';') are escaped so a name cannot end early, open a key line or read as a comment.
void Escape(std::string_view text, std::string_view specials, std::string* out) {
    for (char c : text) {
        if (c == '\n') *out += "\\n";
        else if (c == '\r') *out += "\\r";
        else if (c == '\\' || specials.find(c) != std::string_view::npos) {
            out->push_back('\\');
            out->push_back(c);
        } else {
            out->push_back(c);
        }
    }
}

UserRegKeyData* FindKey(UserRegData* data, std::string_view path) {
    for (UserRegKeyData& key : data->keys)
        if (SameText(key.path, path)) return &key;
    return nullptr;
}

// Loads the registry file. A missing file is an empty registry; false (after one line on stderr)
// when the file is damaged or too large.
bool LoadRegistry(UserRegData* data) {
    char path[QvPathMax];
    if (!UserRegFilePath(path, sizeof path)) return false;
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return true;
    std::string text;
    char chunk[4096];
    size_t n;
    bool tooLarge = false;
    // Stops reading as soon as the text would pass UserRegFileMax, so an oversized file is never
    // held whole.
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        if (text.size() + n > UserRegFileMax) {
            tooLarge = true;
            break;
        }
        text.append(chunk, n);
    }
    std::fclose(file);
    // The preset fault is the message printed when the size limit stopped the read; a parse
    // failure overwrites it with its own.
    std::string fault = "larger than 1 MiB";
    if (tooLarge || !ParseUserRegText(text, data, &fault)) {
        std::fprintf(stderr, "userreg: %s: %s\n", path, fault.c_str());
        return false;
    }
    return true;
}

}  // namespace

bool NormaliseUserRegKey(std::string_view key, std::string* out) {
    out->clear();
    size_t start = 0;
    // Runs through the final segment too: with no separator left, end is the key size and start
    // moves past it, ending the loop. Example: hkey_current_user\Software//Game gives
    // HKEY_CURRENT_USER/Software/Game.
    while (start <= key.size()) {
        size_t end = key.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = key.size();
        std::string_view segment = key.substr(start, end - start);
        start = end + 1;
        // An empty segment names the key it stands in, as an empty sub-key name does.
        if (segment.empty()) continue;
        // A line break would split the key's line in the file.
        for (char c : segment)
            if (static_cast<unsigned char>(c) < 0x20) return false;
        if (out->empty()) {
            const char* root = nullptr;
            for (const char* r : Roots)
                if (SameText(segment, r)) root = r;
            // The first non-empty segment must name a root, or the key is refused.
            if (root == nullptr) return false;
            *out = root;
        } else {
            out->push_back('/');
            out->append(segment);
        }
    }
    // An empty key, or one of separators only, has no segments and is refused.
    return !out->empty();
}

bool ParseUserRegText(std::string_view text, UserRegData* out, std::string* fault) {
    out->keys.clear();
    UserRegKeyData* current = nullptr;
    size_t lineNumber = 0;
    // Lines end at '\n' with a trailing '\r' dropped; the line number counts blank and comment
    // lines too, so each fault names the file's own line.
    while (!text.empty()) {
        size_t eol = text.find('\n');
        std::string_view line = text.substr(0, eol);
        text = eol == std::string_view::npos ? std::string_view() : text.substr(eol + 1);
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line[0] == ';') continue;
        if (line.find('\0') != std::string_view::npos) {
            *fault = "zero byte in line " + std::to_string(lineNumber);
            return false;
        }
        // A key line needs ']' as its last character; a repeated key line reopens the key already
        // read instead of adding a second one.
        if (line[0] == '[') {
            std::string path;
            if (line.back() != ']' || line.size() < 2 || !NormaliseUserRegKey(line.substr(1, line.size() - 2), &path)) {
                *fault = "bad key in line " + std::to_string(lineNumber);
                return false;
            }
            current = FindKey(out, path);
            if (current == nullptr) {
                out->keys.push_back({path, {}});
                current = &out->keys.back();
            }
            continue;
        }
        std::string name, value;
        // A value line needs an open key and an unescaped '='; the value is everything after it,
        // escapes undone, and a dangling backslash in either part is refused.
        size_t eq = Unescape(line, '=', &name);
        if (current == nullptr || eq == std::string_view::npos || eq == line.size() ||
            Unescape(line.substr(eq + 1), 0, &value) == std::string_view::npos) {
            *fault = "bad value in line " + std::to_string(lineNumber);
            return false;
        }
        // A repeated value name overwrites the earlier value, which keeps its place and first
        // spelling.
        bool replaced = false;
        for (auto& [oldName, oldValue] : current->values) {
            if (SameText(oldName, name)) {
                oldValue = value;
                replaced = true;
            }
        }
        if (!replaced) current->values.emplace_back(std::move(name), std::move(value));
    }
    return true;
}

std::string FormatUserRegText(const UserRegData& data) {
    std::string text;
    for (const UserRegKeyData& key : data.keys) {
        // Key paths are written as stored; NormaliseUserRegKey has kept control characters out of
        // them, so they need no escaping.
        text += "[" + key.path + "]\n";
        for (const auto& [name, value] : key.values) {
            Escape(name, "=[;", &text);
            text.push_back('=');
            Escape(value, "", &text);
            text.push_back('\n');
        }
    }
    return text;
}

bool UserRegFilePath(char* out, size_t outBytes) {
    return FormatPath(out, outBytes, "%s%s", UserFolder, RegFileName);
}

bool UserRegKeyExists(const char* key) {
    std::string path;
    if (key == nullptr || !NormaliseUserRegKey(key, &path)) return false;
    // A root alone always exists, without reading the file.
    if (path.find('/') == std::string::npos) return true;
    UserRegData data;
    if (!LoadRegistry(&data)) return false;
    // A key exists when it or any key below it is stored: HKEY_CURRENT_USER/Soft matches
    // HKEY_CURRENT_USER/Soft/Game but not HKEY_CURRENT_USER/Software, whose next character is not
    // '/'.
    for (const UserRegKeyData& k : data.keys) {
        if (SameText(std::string_view(k.path).substr(0, path.size()), path) &&
            (k.path.size() == path.size() || k.path[path.size()] == '/'))
            return true;
    }
    return false;
}

bool UserRegReadString(const char* key, const char* name, char* out, size_t outBytes) {
    if (out == nullptr || outBytes == 0) return false;
    // Emptied first, so every failure after this leaves an empty string.
    out[0] = 0;
    std::string path;
    UserRegData data;
    if (key == nullptr || name == nullptr || !NormaliseUserRegKey(key, &path) || !LoadRegistry(&data)) return false;
    const UserRegKeyData* k = FindKey(&data, path);
    if (k == nullptr) return false;
    for (const auto& [valueName, value] : k->values) {
        if (!SameText(valueName, name)) continue;
        // The value must fit with its terminator, so outBytes 8 takes at most 7 characters; an
        // embedded zero byte is refused instead of cut.
        if (value.size() >= outBytes || value.find('\0') != std::string::npos) return false;
        std::memcpy(out, value.c_str(), value.size() + 1);
        return true;
    }
    return false;
}

bool UserRegWriteString(const char* key, const char* name, const char* value) {
    std::string path;
    UserRegData data;
    // A damaged file makes the write fail, so it is never replaced by a registry rebuilt from
    // nothing.
    if (key == nullptr || name == nullptr || value == nullptr || !NormaliseUserRegKey(key, &path) ||
        !LoadRegistry(&data))
        return false;
    UserRegKeyData* k = FindKey(&data, path);
    if (k == nullptr) {
        data.keys.push_back({path, {}});
        k = &data.keys.back();
    }
    bool replaced = false;
    for (auto& [valueName, oldValue] : k->values) {
        if (SameText(valueName, name)) {
            oldValue = value;
            replaced = true;
        }
    }
    if (!replaced) k->values.emplace_back(name, value);
    std::string text = FormatUserRegText(data);
    // The same limit the load applies, so the file written can always be read back.
    if (text.size() > UserRegFileMax) return false;

    char filePath[QvPathMax];
    if (!UserRegFilePath(filePath, sizeof filePath)) return false;
    // Creates the user folder when missing; the part after the last separator, the file name, is
    // not created.
    MakePathFolders(filePath);
    // Flushed, synced and renamed over the old file as every save is; a failure says so itself.
    AtomicSave save;
    if (!save.Open(filePath)) return false;
    save.Stream().Write(static_cast<uint32_t>(text.size()), text.data());
    return save.Commit();
}
