// The table behind HINTERNET: typed objects under small numbers, each knowing its parent so that closing
// a handle closes everything opened under it and options fall back along the chain.
#pragma once
#include <wininet.h>

#include <atomic>
#include <cstdint>
#include <memory>

namespace inet {

enum class HandleKind { Session, Connection, Request };
// The time-outs, and the deadline of a whole answer, kept and inherited alike.
enum TimeoutOption { kConnectTimeout, kSendTimeout, kReceiveTimeout, kAnswerDeadline, kTimeoutCount };

struct InternetObject {
    InternetObject(HandleKind k, std::shared_ptr<InternetObject> p) : kind(k), parent(std::move(p)) {}
    virtual ~InternetObject() = default;
    const HandleKind kind;
    const std::shared_ptr<InternetObject> parent;
    // The values set on this handle: option i is set when bit i of timeoutsSet is (both guarded by the
    // table lock in Handles.cpp).
    DWORD timeouts[kTimeoutCount] = {};
    unsigned timeoutsSet = 0;
    // Set when the handle is closed, so that a call still waiting on the object gives up.
    std::atomic<bool> closed{false};
    // The number the object was published under (guarded by the table lock in Handles.cpp).
    uint32_t number = 0;
};

// 0 when the table is full.
HINTERNET addHandle(std::shared_ptr<InternetObject> object);
std::shared_ptr<InternetObject> findHandle(HINTERNET handle);
// The same, with all the object's time-outs, by TimeoutOption, as timeout() gives each, read under the
// same lock.
std::shared_ptr<InternetObject> findHandle(HINTERNET handle, DWORD (&ms)[kTimeoutCount]);
// Removes the handle and its descendants; false when it is not open.
bool closeHandle(HINTERNET handle);

// The handle's own value, else its parent's, else the process default (object null: the default).
DWORD timeout(const InternetObject* object, TimeoutOption option);
// Sets the value of the handle's object (null handle: the default); false when the handle is not open.
bool setTimeout(HINTERNET handle, TimeoutOption option, DWORD ms);

}  // namespace inet
