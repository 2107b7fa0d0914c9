// Memory for tree nodes: a document's elements, attributes and their collections are made and freed by the
// tens of thousands. The reader cuts them from bulk blocks; nodes made through the methods come from blocks
// kept per thread once their node is freed, which the next node takes back without malloc.
#pragma once
#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

#include "core/KeptBlocks.h"

namespace xmlpool {

constexpr bool kPooled = platform::kKeepFreedBlocks;

// Blocks of one node size, kept per thread; other sizes go to operator new.
template <size_t Size>
class Pool {
  public:
    static void* Take(size_t size) { return size == Size ? Blocks::Take() : ::operator new(size); }
    static void Give(void* p, size_t size) noexcept {
        if (size == Size) {
            Blocks::Give(p);
        } else {
            ::operator delete(p, size);
        }
    }

  private:
    using Blocks = platform::KeptBlocks<Size, (1u << 16)>;
};

namespace detail {
// A freed block kept on its thread for the next use, handed back to malloc when the thread ends.
struct SpareBlock {
    void* memory = nullptr;
    size_t size = 0;
    bool gone = false;
    ~SpareBlock() {
        if (memory) ::operator delete(memory, size);
        memory = nullptr;
        gone = true;
    }
};
}  // namespace detail

// The nodes a reading makes are cut one after the other from large blocks of their own, in the order they
// are read: a large document then costs no malloc per node, its nodes lie together in memory, and freeing
// them merges no small blocks. A bulk block goes back to malloc when the last node cut from it is freed
// (a node kept after its document was released keeps its block, as it keeps the text it points into).
class Bulk {
  public:
    struct Block {
        size_t live;  // nodes cut from the block and not freed, and 1 while readings cut from it
        char* next;
        char* end;
    };

    // While one lives on a thread, the nodes made there are cut from bulk blocks.
    class Reading {
      public:
        Reading() noexcept { ++state.depth; }
        ~Reading() {
            State& s = state;
            if (--s.depth == 0 && s.current) {
                Drop(s.current);
                s.current = nullptr;
            }
        }
        Reading(const Reading&) = delete;
        Reading& operator=(const Reading&) = delete;
    };

    // `size` bytes of the current reading's block (`from` names it), or nullptr outside a reading.
    static void* Cut(size_t size, Block*& from) {
        State& s = state;
        if (!kPooled || s.depth == 0) return nullptr;
        size = (size + 7) & ~size_t(7);
        Block* b = s.current;
        if (!b || static_cast<size_t>(b->end - b->next) < size) {
            if (size > kBlockSize / 8) return nullptr;
            char* const memory = static_cast<char*>(TakeMemory());
            Block* const fresh =
                new (memory) Block{1, memory + ((sizeof(Block) + 7) & ~size_t(7)), memory + kBlockSize};
            if (b) Drop(b);
            s.current = b = fresh;
        }
        void* const p = b->next;
        b->next += size;
        ++b->live;
        from = b;
        return p;
    }

    // Lengthens by `more` bytes what was cut last from `b` and ends at `end`: false when `b` is not the
    // current reading's block, something was cut after it or the block has no room.
    static bool Extend(Block* b, const void* end, size_t more) noexcept {
        const State& s = state;
        if (!kPooled || s.depth == 0 || b != s.current || b->next != end ||
            static_cast<size_t>(b->end - b->next) < more)
            return false;
        b->next += more;
        return true;
    }

    static void Drop(Block* b) noexcept {
        if (--b->live == 0) {
            b->~Block();
            GiveMemory(b);
        }
    }

  private:
    // The last block freed on a thread is kept for its next reading: a program reading one short answer
    // after another would otherwise hand 64 KB back to malloc and ask for it again each time, and a request
    // that large makes malloc merge its small free blocks first.
    static void* TakeMemory() {
        if (void* const kept = std::exchange(spare.memory, nullptr)) return kept;
        return ::operator new(kBlockSize);
    }
    static void GiveMemory(void* memory) noexcept {
        detail::SpareBlock& s = spare;
        if (s.memory || s.gone) {
            ::operator delete(memory, kBlockSize);
        } else {
            s.memory = memory;
            s.size = kBlockSize;
        }
    }

    // Under 64 KB with malloc's own header, so glibc keeps it in its heap rather than mapping it.
    static constexpr size_t kBlockSize = 64 * 1024 - 64;
    struct State {
        Block* current;
        uint32_t depth;
    };
    static inline thread_local State state{nullptr, 0};
    static inline thread_local detail::SpareBlock spare;
};

// A node's memory with a word in front naming the bulk block it was cut from; none when it came from a pool
// or malloc. Nodes need no more than a pointer's alignment.
constexpr size_t kHead = sizeof(void*);

template <size_t Size>
void* TakeNode(size_t size) {
    Bulk::Block* from = nullptr;
    void* raw = size == Size ? Bulk::Cut(size + kHead, from) : nullptr;
    if (!raw) raw = Pool<Size + kHead>::Take(size + kHead);
    *static_cast<Bulk::Block**>(raw) = from;
    return static_cast<char*>(raw) + kHead;
}

template <size_t Size>
void GiveNode(void* p, size_t size) noexcept {
    void* const raw = static_cast<char*>(p) - kHead;
    if (Bulk::Block* const from = *static_cast<Bulk::Block**>(raw))
        Bulk::Drop(from);
    else
        Pool<Size + kHead>::Give(raw, size + kHead);
}

// `size` bytes (a multiple of 8) of the current reading's bulk block, or of operator new outside a reading;
// GiveBytes takes the same size back.
inline void* TakeBytes(size_t size) {
    Bulk::Block* from = nullptr;
    void* raw = Bulk::Cut(size + kHead, from);
    if (!raw) raw = ::operator new(size + kHead);
    *static_cast<Bulk::Block**>(raw) = from;
    return static_cast<char*>(raw) + kHead;
}

inline void GiveBytes(void* p, size_t size) noexcept {
    void* const raw = static_cast<char*>(p) - kHead;
    if (Bulk::Block* const from = *static_cast<Bulk::Block**>(raw))
        Bulk::Drop(from);
    else
        ::operator delete(raw, size + kHead);
}

// Lengthens a block from TakeBytes of `size` bytes by `more` in place, when it was cut last from the
// current reading's bulk block and that has room.
inline bool ExtendBytes(void* p, size_t size, size_t more) noexcept {
    void* const raw = static_cast<char*>(p) - kHead;
    Bulk::Block* const from = *static_cast<Bulk::Block**>(raw);
    return from && Bulk::Extend(from, static_cast<char*>(p) + size, more);
}

// Moves the `count` items of `items`, a block from TakeBytes for `capacity` of them, to a new block for
// `grown`.
template <class T>
void Regrow(T*& items, uint32_t count, uint32_t& capacity, uint32_t grown) {
    auto* const fresh = static_cast<T*>(TakeBytes(grown * sizeof(T)));
    for (uint32_t i = 0; i < count; ++i) {
        new (&fresh[i]) T(std::move(items[i]));
        items[i].~T();
    }
    if (items) GiveBytes(items, capacity * sizeof(T));
    items = fresh;
    capacity = grown;
}

// For the growing arrays of a tree's collections: the first sizes a vector takes when it doubles come from
// the bulk blocks or pools too, the rest from operator new.
template <class T>
struct Allocator {
    using value_type = T;
    Allocator() noexcept = default;
    template <class U>
    Allocator(const Allocator<U>&) noexcept {}

    T* allocate(size_t n) {
        switch (n) {
            case 2:
                return static_cast<T*>(TakeNode<2 * sizeof(T)>(2 * sizeof(T)));
            case 4:
                return static_cast<T*>(TakeNode<4 * sizeof(T)>(4 * sizeof(T)));
            case 8:
                return static_cast<T*>(TakeNode<8 * sizeof(T)>(8 * sizeof(T)));
            default:
                return static_cast<T*>(::operator new(n * sizeof(T)));
        }
    }
    void deallocate(T* p, size_t n) noexcept {
        switch (n) {
            case 2:
                return GiveNode<2 * sizeof(T)>(p, 2 * sizeof(T));
            case 4:
                return GiveNode<4 * sizeof(T)>(p, 4 * sizeof(T));
            case 8:
                return GiveNode<8 * sizeof(T)>(p, 8 * sizeof(T));
            default:
                ::operator delete(p, n * sizeof(T));
        }
    }
    friend bool operator==(const Allocator&, const Allocator&) noexcept { return true; }
};

}  // namespace xmlpool
