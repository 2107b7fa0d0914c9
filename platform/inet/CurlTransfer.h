// One HTTP exchange over a libcurl multi handle, driven only from the caller's thread: start() returns
// once the answer's headers are in, read() pulls the body on demand through a bounded buffer.
#pragma once
#include <windef.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct curl_slist;

namespace inet {

struct CurlCalls;

struct TransferSpec {
    std::string url;     // scheme://host:port/ (the path is replaced by target)
    std::string target;  // request target, sent exactly as given
    std::string proxy;   // empty: no proxy
    std::string verb;
    bool http10 = false;
    // Null when not sent. Kept by the session and the request, which outlive their transfer.
    const char* agent = nullptr;
    const char* referrer = nullptr;
    std::vector<std::string> headers;  // "Name: value", already checked
    // "Pragma: no-cache" and "Cache-Control: no-cache" after them.
    bool pragmaNoCache = false;
    bool cacheControlNoCache = false;
    std::optional<std::string> body;
    std::string caFile;  // extra trusted certificates beside the system's
    DWORD connectTimeoutMs = 0;
    DWORD sendTimeoutMs = 0;
    DWORD receiveTimeoutMs = 0;
    DWORD answerDeadlineMs = 0;  // from the send to the end of the answer
    // The request's "handle closed" mark: a wait gives up once it is set.
    const std::atomic<bool>* closed = nullptr;
};

class CurlTransfer {
  public:
    explicit CurlTransfer(TransferSpec&& spec);
    ~CurlTransfer();
    CurlTransfer(const CurlTransfer&) = delete;
    CurlTransfer& operator=(const CurlTransfer&) = delete;

    // 0 once the headers have arrived, otherwise a WinInet error number.
    DWORD start();
    // Fills up to size bytes (fewer only at the end); got 0 means the body is complete.
    DWORD read(char* buffer, size_t size, size_t& got);
    // Time-outs changed on the handle after the send apply to the reads that follow.
    void setIdleTimeouts(DWORD sendMs, DWORD receiveMs) {
        mSpec.sendTimeoutMs = sendMs;
        mSpec.receiveTimeoutMs = receiveMs;
    }

    int statusCode() const { return mStatus; }
    const std::string& version() const { return mVersion; }
    const std::string& statusText() const { return mReason; }
    const std::string& statusLine() const { return mStatusLine; }
    const std::vector<std::pair<std::string, std::string>>& headers() const { return mHeaders; }

    // Reads one line of the answer's head as curl hands it over (the status line, a header, or the empty
    // line that ends the head), as start() does; false when the line makes the answer invalid. Open so
    // the reading of a head can be driven without a server.
    bool takeHeaderLine(std::string_view line) { return onHeaderLine(line.data(), line.size()); }
    bool headersDone() const { return mHeadersDone; }

    // Marks every transfer started on the calling thread as aborted.
    static void abortOnThisThread();

  private:
    template <class Ready>
    DWORD pump(Ready ready);
    // False when the line makes the answer invalid.
    bool onHeaderLine(const char* data, size_t size);
    size_t onBody(const char* data, size_t size);
    DWORD finishError() const;
    // Whether the connection received bytes since the last look.
    bool bytesArrived();
    // Ends the transfer with the given curl result; returns the WinInet error of it.
    DWORD endWith(int curlResult);
    bool cancelled() const { return mAborted || (mSpec.closed && *mSpec.closed); }

    static size_t headerCallback(char* data, size_t size, size_t count, void* self);
    static size_t writeCallback(char* data, size_t size, size_t count, void* self);
    static int progressCallback(void* self, int64_t dlTotal, int64_t dlNow, int64_t ulTotal, int64_t ulNow);
    static int prereqCallback(void* self, char* primaryIp, char* localIp, int primaryPort, int localPort);

    TransferSpec mSpec;
    const CurlCalls* mLib = nullptr;  // set before the handles
    // curl's multi and easy handles (CURLM*, CURL*) and the request's header list.
    void* mMulti = nullptr;
    void* mEasy = nullptr;
    curl_slist* mHeaderList = nullptr;
    bool mOwnsHeaderList = false;  // else the shared one of requests without headers of their own
    bool mAttached = false;
    bool mConnected = false;
    bool mHeadersDone = false;
    bool mDone = false;
    bool mPaused = false;
    bool mInvalidReply = false;
    int mResult = 0;
    long mOsErrno = 0;
    int64_t mUploaded = 0;
    // Sockets curl made for this request, until one connects: nearly always one, kept without allocating.
    int mFirstTried = -1;
    std::vector<int> mMoreTried;
    int mSocket = -1;  // the connected one
    uint64_t mBytesIn = 0;
    std::chrono::steady_clock::time_point mLastActivity;
    std::chrono::steady_clock::time_point mLastLook;  // at the count of bytes in
    std::optional<std::chrono::steady_clock::time_point> mDeadline;
    std::atomic<bool> mAborted{false};
    bool mListed = false;  // in the table of live transfers that an abort walks
    std::optional<uint64_t> mContentLength;
    size_t mHeadBytes = 0;  // of every head line heard

    int mStatus = 0;
    std::string mVersion, mReason, mStatusLine;
    std::vector<std::pair<std::string, std::string>> mHeaders;
    std::string mBody;
    size_t mBodyOffset = 0;
};

}  // namespace inet
