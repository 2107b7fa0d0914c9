// Blocks for tree nodes, kept per thread once their node is freed: a document's elements, attributes and
// their collections are made and freed by the tens of thousands, and the next document takes them back
// without malloc.
#pragma once
#include <cstddef>
#include <cstdint>
#include <new>

namespace xmlpool {

// The sanitizer must see every block freed; and under the fuzzer, blocks kept from one input to the next
// look like a leak each time, so every input would pay for a full leak check.
#if defined(__SANITIZE_ADDRESS__) || defined(FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION)
constexpr bool kPooled = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kPooled = false;
#else
constexpr bool kPooled = true;
#endif
#else
constexpr bool kPooled = true;
#endif

template <size_t Size>
class Pool {
  public:
    static void* Take(size_t size) {
        State& s = state;
        if (kPooled && size == Size && s.head) {
            Node* n = s.head;
            s.head = n->next;
            --s.count;
            // The next block's link is read at the next take, and the block filled: fetched now, the
            // reader need not wait for it.
            for (size_t line = 0; line < Size && line < 256; line += 64)
                __builtin_prefetch(reinterpret_cast<const char*>(s.head) + line, 1);
            return n;
        }
        return ::operator new(size);
    }

    static void Give(void* p, size_t size) noexcept {
        State& s = state;
        if (!kPooled || size != Size || s.closed || s.count >= kKeep) {
            ::operator delete(p, size);
            return;
        }
        if (s.count == 0) guard.arm();  // so the blocks go back to malloc when the thread ends
        Node* n = static_cast<Node*>(p);
        n->next = s.head;
        s.head = n;
        ++s.count;
    }

  private:
    struct Node {
        Node* next;
    };
    static_assert(Size >= sizeof(Node));
    // Plain data, so it stays readable while threads end and statics are destroyed.
    struct State {
        Node* head = nullptr;
        uint32_t count = 0;
        bool closed = false;
    };
    struct Guard {
        void arm() noexcept {}
        ~Guard() {
            State& s = state;
            s.closed = true;
            while (s.head) {
                Node* n = s.head;
                s.head = n->next;
                ::operator delete(n, Size);
            }
            s.count = 0;
        }
    };
    static constexpr uint32_t kKeep = 1u << 16;
    static inline thread_local State state{};
    static inline thread_local Guard guard{};
};

// For the growing arrays of a tree's collections: the first sizes a vector takes when it doubles come from
// the pools too, the rest from operator new.
template <class T>
struct Allocator {
    using value_type = T;
    Allocator() noexcept = default;
    template <class U>
    Allocator(const Allocator<U>&) noexcept {}

    T* allocate(size_t n) {
        switch (n) {
            case 2:
                return static_cast<T*>(Pool<2 * sizeof(T)>::Take(2 * sizeof(T)));
            case 4:
                return static_cast<T*>(Pool<4 * sizeof(T)>::Take(4 * sizeof(T)));
            case 8:
                return static_cast<T*>(Pool<8 * sizeof(T)>::Take(8 * sizeof(T)));
            default:
                return static_cast<T*>(::operator new(n * sizeof(T)));
        }
    }
    void deallocate(T* p, size_t n) noexcept {
        switch (n) {
            case 2:
                return Pool<2 * sizeof(T)>::Give(p, 2 * sizeof(T));
            case 4:
                return Pool<4 * sizeof(T)>::Give(p, 4 * sizeof(T));
            case 8:
                return Pool<8 * sizeof(T)>::Give(p, 8 * sizeof(T));
            default:
                ::operator delete(p, n * sizeof(T));
        }
    }
    friend bool operator==(const Allocator&, const Allocator&) noexcept { return true; }
};

}  // namespace xmlpool
