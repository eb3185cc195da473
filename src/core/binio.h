// Bounds-checked little-endian reading and writing of binary data, over bytes in memory or an
// NztFile. Every reader of the engine goes through BinReader: a read that does not fit yields zeros
// and makes the reader fail for good, so a loader reads its fields and checks Ok() once.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "core/nztfile.h"
#include "core/nztmath.h"

class BinReader {
 public:
    BinReader(const void* data, size_t bytes)
        : data_(static_cast<const uint8_t*>(data)), length_(data ? bytes : 0), end_(length_) {}
    // Reads from the stream's current position, each read a read of the stream; the stream's
    // length bounds every read.
    explicit BinReader(NztFile& stream) : file_(&stream), position_(stream.Tell()) {
        length_ = stream.Length();
        if (position_ > length_) position_ = length_;
        base_ = end_ = position_;
    }
    // Reads the stream through the caller's window of windowBytes: fields are taken from the
    // window, which is refilled as reads pass its end, and a read of more than half of it goes from
    // the stream straight into its destination. The stream runs ahead of the reader. The length
    // at the start bounds every read; a stream cut short since fails the read that meets its end.
    BinReader(NztFile& stream, uint8_t* window, size_t windowBytes) : BinReader(stream) {
        window_ = window;
        windowBytes_ = window ? windowBytes : 0;
        data_ = window;
    }

    bool Ok() const { return !failed_; }
    bool Failed() const { return failed_; }
    void Fail() { failed_ = true; }
    uint64_t Position() const { return position_; }
    uint64_t Length() const { return length_; }
    uint64_t Remaining() const { return failed_ ? 0 : length_ - position_; }
    // Whether count records of recordBytes each can still be read (no overflow for any count).
    bool Fits(uint64_t count, uint64_t recordBytes) const {
        return recordBytes == 0 || count <= Remaining() / recordBytes;
    }

    // Copies n bytes, or zero-fills the destination and fails when they are not all there.
    bool Read(void* destination, uint64_t n) {
        if (n == 0) return !failed_;
        if (failed_ || n > length_ - position_) {
            std::memset(destination, 0, n);
            failed_ = true;
            return false;
        }
        if (n > end_ - position_) return ReadFromStream(static_cast<uint8_t*>(destination), n);
        std::memcpy(destination, Here(), n);
        position_ += n;
        return true;
    }
    bool Skip(uint64_t n) {
        if (failed_ || n > length_ - position_) {
            failed_ = true;
            return false;
        }
        if (n > end_ - position_) {
            // Past what the window holds: the stream skips the rest, and the window starts afresh.
            const uint64_t rest = n - (end_ - position_);
            if (!file_ || !file_->Skip(static_cast<uint32_t>(rest))) {
                failed_ = true;
                return false;
            }
            base_ = end_ = position_ + n;
        }
        position_ += n;
        return true;
    }
    // The next n bytes where they lie in memory, without reading past them: a memory source's
    // own, or the window's (refilled to hold them when they fit it). Null when they are not all
    // there or cannot be held in memory; the reader does not fail for it.
    const uint8_t* Peek(uint64_t n) {
        uint64_t held = 0;
        return PeekRun(n, n, 1, &held);
    }
    // For taking a long run of bytes a part at a time: the next bytes as they lie in memory, at
    // least `least` and at most `most` of them (*held tells how many), starting at an address
    // aligned to `align` (a power of two). The window is refilled, and moved to its start, when it
    // holds fewer or they are not aligned. Null (and *held 0) when the bytes are not all there or
    // cannot be held so; the reader does not fail for it.
    const uint8_t* PeekRun(uint64_t least, uint64_t most, uint64_t align, uint64_t* held) {
        *held = 0;
        if (failed_ || least > most || most > length_ - position_) return nullptr;
        const bool aligned = (reinterpret_cast<uintptr_t>(Here()) & (align - 1)) == 0;
        if ((least > end_ - position_ || !aligned) && (least > windowBytes_ || !Fill(least))) return nullptr;
        if ((reinterpret_cast<uintptr_t>(Here()) & (align - 1)) != 0) return nullptr;
        const uint64_t at = end_ - position_;
        *held = at < most ? at : most;
        return Here();
    }
    // Hands the next count elements of T to take(elements, n) a run at a time as they lie in
    // memory (PeekRun), in order; each run but the last holds a whole number of `multiple`
    // elements, and take stops the walk by answering false. False, with nothing read, when they
    // cannot be taken as they lie (a big-endian host, too few bytes, the first run not held
    // aligned); a stream that turns out shorter on the way fails the reader.
    template <class T, class Take>
    bool TakeRuns(uint64_t count, uint64_t multiple, Take take) {
        if constexpr (std::endian::native != std::endian::little) return false;
        if (!Fits(count, sizeof(T))) return false;
        for (uint64_t done = 0; done < count;) {
            const uint64_t left = count - done;
            uint64_t held = 0;
            const uint64_t least = (left < multiple ? left : multiple) * sizeof(T);
            const uint8_t* at = PeekRun(least, left * sizeof(T), alignof(T), &held);
            if (at == nullptr) {
                if (done == 0) return false;
                failed_ = true;
                return true;
            }
            uint64_t n = held / sizeof(T);
            if (n < left) n -= n % multiple;
            position_ += n * sizeof(T);  // within what the window holds
            if (!take(reinterpret_cast<const T*>(at), n)) return true;
            done += n;
        }
        return true;
    }
    // Peek, then past the bytes: null and failure when they cannot be viewed.
    const uint8_t* View(uint64_t n) {
        const uint8_t* p = Peek(n);
        if (p == nullptr) {
            failed_ = true;
            return nullptr;
        }
        position_ += n;
        return p;
    }

    uint8_t U8() { return static_cast<uint8_t>(Le(1)); }
    uint16_t U16() { return static_cast<uint16_t>(Le(2)); }
    uint32_t U32() { return static_cast<uint32_t>(Le(4)); }
    int32_t I32() { return static_cast<int32_t>(U32()); }
    uint64_t U64() { return Le(8); }
    int64_t I64() { return static_cast<int64_t>(U64()); }
    float F32() {
        uint32_t bits = U32();
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }
    double F64() {
        uint64_t bits = U64();
        double d;
        std::memcpy(&d, &bits, 8);
        return d;
    }

    // A fixed text field of fieldBytes bytes into a buffer of bufferBytes. The field's last byte
    // counts as its terminator whatever the file holds, and the text is cut to the buffer.
    bool Text(char* buffer, size_t bufferBytes, uint64_t fieldBytes) {
        if (bufferBytes == 0) return Skip(fieldBytes);
        if (fieldBytes == 0) {
            buffer[0] = 0;
            return !failed_;
        }
        uint64_t keep = fieldBytes < bufferBytes ? fieldBytes : bufferBytes;
        bool ok = Read(buffer, keep) && Skip(fieldBytes - keep);
        buffer[keep - 1] = 0;
        return ok;
    }
    // A text field exactly as large as the array, as the files' 256-byte name fields.
    template <size_t N>
    bool Text(char (&buffer)[N]) {
        return Text(buffer, N, N);
    }

 private:
    uint64_t Le(int bytes) {
        uint8_t b[8];
        if (!Read(b, static_cast<uint64_t>(bytes))) return 0;
        uint64_t v = 0;
        for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | b[i];
        return v;
    }

    // The byte at position_, in the bytes at hand.
    const uint8_t* Here() const { return data_ + (position_ - base_); }

    // Takes what the window holds, then the rest from the stream: straight into the destination
    // when it is large or there is no window, else through the refilled window.
    bool ReadFromStream(uint8_t* out, uint64_t n) {
        const uint64_t held = end_ - position_;
        if (held != 0) std::memcpy(out, Here(), held);
        position_ += held;
        out += held;
        n -= held;
        if (window_ == nullptr || n > windowBytes_ / 2) {
            if (file_ == nullptr || file_->Read(static_cast<uint32_t>(n), out) != n) {
                failed_ = true;
                return false;
            }
            position_ += n;
            base_ = end_ = position_;
            return true;
        }
        if (!Fill(n)) {
            std::memset(out, 0, n);
            failed_ = true;
            return false;
        }
        std::memcpy(out, Here(), n);
        position_ += n;
        return true;
    }
    // Moves what the window still holds to its front and reads after it from the stream, as much
    // as the window takes; true when it then holds at least n bytes (n at most the window).
    bool Fill(uint64_t n) {
        if (window_ == nullptr || file_ == nullptr) return false;
        const uint64_t held = end_ - position_;
        if (held != 0 && Here() != window_) std::memmove(window_, Here(), held);
        data_ = window_;
        base_ = position_;
        const uint64_t room = windowBytes_ - held, left = length_ - end_;
        const uint64_t want = room < left ? room : left;
        const uint64_t got = want ? file_->Read(static_cast<uint32_t>(want), window_ + held) : 0;
        end_ = position_ + held + got;
        return held + got >= n;
    }

    // The bytes at hand (a memory source's, or the window) hold the stream's bytes [base_, end_);
    // data_[0] is the byte at base_. A file read without a window holds none.
    const uint8_t* data_ = nullptr;
    NztFile* file_ = nullptr;
    uint8_t* window_ = nullptr;
    uint64_t windowBytes_ = 0;
    uint64_t length_ = 0;
    uint64_t position_ = 0;
    uint64_t base_ = 0;
    uint64_t end_ = 0;
    bool failed_ = false;
};

class BinWriter {
 public:
    explicit BinWriter(std::vector<uint8_t>& out) : bytes_(&out) {}
    explicit BinWriter(NztFile& stream) : file_(&stream) {}

    bool Ok() const { return !failed_; }
    // Bytes written through this writer (for a byte vector: its whole size).
    uint64_t Position() const { return bytes_ ? bytes_->size() : written_; }

    void Bytes(const void* source, size_t n) {
        if (n == 0 || failed_) return;
        if (bytes_) {
            size_t old = bytes_->size();
            bytes_->resize(old + n);
            std::memcpy(bytes_->data() + old, source, n);
        } else if (n > UINT32_MAX || file_->Write(static_cast<uint32_t>(n), source) != n) {
            // The stream remembers it too, so that a save of it is refused.
            file_->shortRead = true;
            failed_ = true;
            return;
        }
        written_ += n;
    }
    void Zeros(size_t n) {
        static const uint8_t zeros[256] = {};
        while (n > 0 && !failed_) {
            size_t step = n < sizeof zeros ? n : sizeof zeros;
            Bytes(zeros, step);
            n -= step;
        }
    }
    void U8(uint8_t v) { Le(v, 1); }
    void U16(uint16_t v) { Le(v, 2); }
    void U32(uint32_t v) { Le(v, 4); }
    void I32(int32_t v) { Le(static_cast<uint32_t>(v), 4); }
    void U64(uint64_t v) { Le(v, 8); }
    void I64(int64_t v) { Le(static_cast<uint64_t>(v), 8); }
    void F32(float f) {
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        U32(bits);
    }
    void F64(double d) {
        uint64_t bits;
        std::memcpy(&bits, &d, 8);
        U64(bits);
    }
    // A fixed text field of fieldBytes bytes: the text cut to fieldBytes - 1, zero-padded.
    void Text(std::string_view text, size_t fieldBytes) {
        if (fieldBytes == 0) return;
        size_t n = text.size() < fieldBytes - 1 ? text.size() : fieldBytes - 1;
        Bytes(text.data(), n);
        Zeros(fieldBytes - n);
    }

 private:
    void Le(uint64_t v, int bytes) {
        uint8_t b[8];
        for (int i = 0; i < bytes; ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
        Bytes(b, static_cast<size_t>(bytes));
    }

    std::vector<uint8_t>* bytes_ = nullptr;
    NztFile* file_ = nullptr;
    uint64_t written_ = 0;
    bool failed_ = false;
};

// Three f32 (x, y, z), the layout of every stored point and vector.
inline Vec3 ReadVec3(BinReader& r) {
    Vec3 v;
    v.x = r.F32();
    v.y = r.F32();
    v.z = r.F32();
    return v;
}
