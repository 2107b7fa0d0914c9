// The names, texts and values of a tree that the reader made point into one copy of the text it read
// (decoded in place there), rather than each taking a block of its own: a tree of a large document would
// otherwise make a malloc and a free per string. The copy lives while any node or key points into it; a
// string set through the methods is a copy of its own.
#pragma once
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace xmltext {

// One reading's copy of the text. Nodes are used on the thread that made them, so the count is plain.
class Source {
  public:
    // A copy of `text`, held once by the caller.
    static Source* Copy(std::string_view text) {
        void* block = ::operator new(sizeof(Source) + text.size() + 1);
        Source* s = new (block) Source(text.size());
        if (!text.empty()) std::memcpy(s->Data(), text.data(), text.size());
        s->Data()[text.size()] = '\0';
        return s;
    }
    void Hold() noexcept { ++mRefs; }
    void Drop() noexcept {
        if (--mRefs == 0) {
            const size_t size = mSize;
            this->~Source();
            ::operator delete(static_cast<void*>(this), sizeof(Source) + size + 1);
        }
    }
    char* Data() noexcept { return reinterpret_cast<char*>(this + 1); }
    size_t Size() const noexcept { return mSize; }
    // Whether the text lies inside this copy.
    bool Holds(std::string_view text) noexcept {
        const auto at = reinterpret_cast<uintptr_t>(text.data());
        const auto begin = reinterpret_cast<uintptr_t>(Data());
        return at >= begin && at - begin <= mSize && text.size() <= mSize - (at - begin);
    }

  private:
    explicit Source(size_t size) noexcept : mSize(size) {}
    size_t mRefs = 1;
    size_t mSize;
};

// A counted hold on a Source (none when null).
class SourceRef {
  public:
    SourceRef() noexcept = default;
    SourceRef(const SourceRef&) = delete;
    SourceRef& operator=(const SourceRef&) = delete;
    ~SourceRef() { Reset(); }
    Source* Get() const noexcept { return mSource; }
    // Takes over the hold a Source is made with (Source::Copy).
    void Adopt(Source* made) noexcept {
        Reset();
        mSource = made;
    }
    void Reset(Source* source = nullptr) noexcept {
        if (source == mSource) return;
        if (source) source->Hold();
        if (mSource) mSource->Drop();
        mSource = source;
    }

  private:
    Source* mSource = nullptr;
};

// A name, text or value: a view into the Source its owner holds, or a copy of its own.
class Str {
  public:
    Str() noexcept = default;
    Str(const Str&) = delete;
    Str& operator=(const Str&) = delete;
    Str(Str&& other) noexcept : mData(other.mData), mSize(other.mSize), mOwned(other.mOwned) {
        other.mData = nullptr;
        other.mSize = 0;
        other.mOwned = false;
    }
    Str& operator=(Str&& other) noexcept {
        if (this != &other) {
            free();
            mData = std::exchange(other.mData, nullptr);
            mSize = std::exchange(other.mSize, 0);
            mOwned = std::exchange(other.mOwned, false);
        }
        return *this;
    }
    ~Str() {
        if (mOwned) delete[] mData;
    }

    std::string_view View() const noexcept { return {mData, mSize}; }
    std::string Get() const { return std::string(mData, mSize); }
    bool Empty() const noexcept { return mSize == 0; }
    // Points into a Source that the owner holds.
    bool IsView() const noexcept { return !mOwned && mSize != 0; }

    void Point(std::string_view text) noexcept {
        if (mOwned) free();
        mData = text.empty() ? nullptr : text.data();
        mSize = static_cast<uint32_t>(text.size());
    }
    void Assign(std::string_view text) {
        char* copy = nullptr;
        if (!text.empty()) {
            copy = new char[text.size()];
            std::memcpy(copy, text.data(), text.size());
        }
        free();
        if (copy) {
            mData = copy;
            mOwned = true;
        }
        mSize = static_cast<uint32_t>(text.size());
    }
    // Makes a view a copy of its own, so the Source it points into may go.
    void Own() {
        if (IsView()) Assign(View());
    }
    void Clear() noexcept { free(); }

  private:
    void free() noexcept {
        if (mOwned) delete[] mData;
        mData = nullptr;
        mSize = 0;
        mOwned = false;
    }
    // Null while empty, so that no path the compiler sees deletes a literal.
    const char* mData = nullptr;
    uint32_t mSize = 0;
    bool mOwned = false;
};

// What one reading works on: its copy of the text, decoded in place as the reading goes, and the text as
// the caller gave it, which error reports show.
struct Reading {
    Source* source;
    std::string_view original;
    // The caller's text at the place of `part` of the copy.
    std::string Original(std::string_view part) const {
        const size_t at = static_cast<size_t>(part.data() - source->Data());
        return std::string(original.substr(std::min(at, original.size()), part.size()));
    }
};

// `text` followed by `run`, both in a copy being read, `run` after `text`: a run that does not follow on
// directly is moved up to the end of `text` (the bytes between are read already and belong to no node).
inline std::string_view Append(std::string_view text, std::string_view run) noexcept {
    if (text.empty()) return run;
    char* const end = const_cast<char*>(text.data() + text.size());
    if (end != run.data()) std::memmove(end, run.data(), run.size());
    return {text.data(), text.size() + run.size()};
}

// The first of the characters `C` in `s` from `from` on, or the size of `s`. Most runs the reader scans are
// a few bytes (names, values, the line breaks between tags), shorter than what a call to memchr costs: they
// are tested sixteen bytes at a time where the processor has SSE2, eight elsewhere, then byte by byte.
template <char... C>
[[gnu::always_inline]] inline size_t FindAny(std::string_view s, size_t from) noexcept {
    const char* const data = s.data();
    const size_t size = s.size();
#if defined(__SSE2__)
    for (; from + 16 <= size; from += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + from));
        const __m128i hits = (_mm_cmpeq_epi8(block, _mm_set1_epi8(C)) | ...);
        if (const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hits)))
            return from + static_cast<size_t>(__builtin_ctz(mask));
    }
#endif
    constexpr uint64_t ones = 0x0101010101010101ull;
    constexpr uint64_t highs = 0x8080808080808080ull;
    for (; std::endian::native == std::endian::little && from + 8 <= size; from += 8) {
        uint64_t word;
        std::memcpy(&word, data + from, 8);
        // The lowest byte flagged is a true hit (of the first zero byte of one x); bytes above it may be
        // flagged falsely.
        uint64_t hits = 0;
        ((hits |= ((word ^ ones * static_cast<unsigned char>(C)) - ones) &
                  ~(word ^ ones * static_cast<unsigned char>(C))),
         ...);
        hits &= highs;
        if (hits) return from + static_cast<size_t>(__builtin_ctzll(hits)) / 8;
    }
    for (; from < size; ++from)
        if (((data[from] == C) || ...)) return from;
    return size;
}

}  // namespace xmltext
