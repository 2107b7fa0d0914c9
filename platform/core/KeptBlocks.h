// Freed blocks of one size, kept per thread for the next to take up to a limit: for small objects made and
// freed by the tens of thousands (document nodes, weak links), which then cost no malloc. Plain data, so it
// stays usable while the thread's other objects are released at its end; a guard gives the blocks back to
// malloc then.
#pragma once
#include <cstddef>
#include <cstdint>
#include <new>

namespace platform {

// The sanitizer must see every block freed; and under the fuzzer, blocks kept from one input to the next
// look like a leak each time, so every input would pay for a full leak check.
#if defined(__SANITIZE_ADDRESS__) || defined(FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION)
inline constexpr bool kKeepFreedBlocks = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kKeepFreedBlocks = false;
#else
inline constexpr bool kKeepFreedBlocks = true;
#endif
#else
inline constexpr bool kKeepFreedBlocks = true;
#endif

template <size_t Size, uint32_t Keep>
class KeptBlocks {
  public:
    // A block of Size bytes: a kept one, else from operator new.
    static void* Take() {
        State& s = state;
        if (kKeepFreedBlocks && s.head) {
            Node* n = s.head;
            s.head = n->next;
            --s.count;
            // The next block's link is read at the next take, and the block filled: fetched now, the
            // caller need not wait for it.
            for (size_t line = 0; line < Size && line < 256; line += 64)
                __builtin_prefetch(reinterpret_cast<const char*>(s.head) + line, 1);
            return n;
        }
        return ::operator new(Size);
    }

    // Takes back a block from Take.
    static void Give(void* p) noexcept {
        State& s = state;
        if (!kKeepFreedBlocks || s.closed || s.count >= Keep) {
            ::operator delete(p, Size);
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
    static inline thread_local State state{};
    static inline thread_local Guard guard{};
};

}  // namespace platform
