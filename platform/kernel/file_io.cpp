// File handles: synchronous reads and writes, the file pointer, and
// overlapped reads on one worker thread and the threads that wait for them
// (or scripted by a test).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/kernel/detail/file_internal.h"
#include "platform/kernel/detail/file_testing.h"
#include "platform/kernel/detail/kernel_internal.h"

using namespace file_detail;

namespace {

// Failed reads carry their Win32 error in the status with this mark.
constexpr ULONG_PTR k_ErrorStatus = 0xE0000000u;

struct FileObject {
    int fd = -1;
    DWORD access = 0;
    DWORD share = 0;
    DWORD flags = 0;
    dev_t device = 0;
    ino_t inode = 0;
    std::string path;  // as given to CreateFileA
    std::mutex mutex;  // the file pointer
    uint64_t position = 0;
    int pending = 0;   // overlapped reads not completed (guarded by the queue mutex)
};

struct Request {
    FileObject* file;
    uint8_t* buffer;
    DWORD length;
    uint64_t offset;
    OVERLAPPED* overlapped;
    kernel_detail::EventObject* event;  // the record's event, held until completion
    file_testing::ReadScript script;
};

// A read from the file cache is a memory copy. A large read is cut in two
// pieces, and a thread that polls or waits for a read copies the pieces the
// worker has not started: the copy then never waits for the worker to be
// scheduled (which on a busy machine takes far longer than the copy), and
// on an idle one the two halves are copied at the same time.
constexpr int k_MaxPieces = 2;
constexpr DWORD k_MinPieceBytes = 256 * 1024;
constexpr DWORD k_PieceAlignment = 4096;  // no two threads write the same page

struct PieceResult {
    ULONG_PTR status;
    DWORD bytes;
};

// One overlapped read on the queue (guarded by the queue mutex).
struct Job {
    Request request;
    int pieces = 1;
    int started = 0;  // pieces a thread has taken
    int finished = 0;
    DWORD pieceLength = 0;
    PieceResult results[k_MaxPieces] = {};
};

struct Piece {
    Job* job;
    int index;
};

// The worker thread, its queue, the scripted reads and the completion signal.
class IoQueue {
public:
    std::mutex mutex;
    std::condition_variable wake;  // pieces queued, or stop
    std::condition_variable done;  // a request completed
    std::deque<Piece> queue;
    // Entries of `queue`, changed with the mutex held and read without it by
    // the worker's spin for the next piece and by polls.
    std::atomic<size_t> queued{0};
    int running = 0;                     // pieces taken off the queue, not finished
    std::vector<Request> scripted;       // waiting for polls
    std::deque<file_testing::ReadScript> scripts;
    std::atomic<size_t> scriptedCount{0};
    std::vector<file_testing::IssuedRead> issued;
    // Synchronous reads, under a mutex of their own: they are logged with the
    // file's mutex held, which the queue's mutex must never be taken under.
    std::mutex syncMutex;
    std::vector<file_testing::IssuedRead> synchronous;

    void start() {
        if (!m_thread.joinable()) m_thread = std::thread([this] { run(); });
    }
    ~IoQueue() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            m_stop = true;
        }
        wake.notify_all();
        if (m_thread.joinable()) m_thread.join();
    }

private:
    void run();
    bool m_stop = false;
    std::thread m_thread;
};

IoQueue& ioQueue() {
    static IoQueue queue;
    return queue;
}

// The read logs serve tests, but every read of a run goes into them: past
// this many entries the older half is dropped, so that a long run does not
// grow them without end.
constexpr size_t k_ReadLogLimit = 65536;

void logRead(std::vector<file_testing::IssuedRead>& log, file_testing::IssuedRead entry) {
    if (log.size() >= k_ReadLogLimit) log.erase(log.begin(), log.begin() + k_ReadLogLimit / 2);
    log.push_back(std::move(entry));
}

std::atomic<long> g_openCount{0};

// The open files of the process, for the sharing rules: a handle may read or
// write a file only when every other handle on it shares that access, and it
// must itself share what the others already do.
std::mutex g_openMutex;
std::vector<FileObject*> g_openFiles;

bool sharingAllows(DWORD access, DWORD share, dev_t device, ino_t inode) {
    constexpr DWORD k_Use = GENERIC_READ | GENERIC_WRITE;
    if (!(access & k_Use)) return true;  // attribute queries conflict with nothing
    for (const FileObject* other : g_openFiles) {
        if (other->device != device || other->inode != inode || !(other->access & k_Use)) continue;
        if ((access & GENERIC_READ) && !(other->share & FILE_SHARE_READ)) return false;
        if ((access & GENERIC_WRITE) && !(other->share & FILE_SHARE_WRITE)) return false;
        if ((other->access & GENERIC_READ) && !(share & FILE_SHARE_READ)) return false;
        if ((other->access & GENERIC_WRITE) && !(share & FILE_SHARE_WRITE)) return false;
    }
    return true;
}
// Scripted failures of writes, seeks, deletions and renames (test side).
struct FailureState {
    std::mutex mutex;
    std::vector<file_testing::FailureScript> scripts;
    std::vector<DWORD> seen;  // matching calls each script has let through
    std::atomic<size_t> count{0};
    size_t injected = 0;
};
FailureState& failureState() {
    static FailureState state;
    return state;
}

std::atomic<bool> g_hasBias{false};
std::atomic<int> g_biasMinutes{0};

// Reads up to `length` bytes at `offset`; answers the status and the count.
// A read that starts at or past the end of the file reports the end.
ULONG_PTR readAt(FileObject* file, void* buffer, DWORD length, uint64_t offset, DWORD& bytes) {
    bytes = 0;
    while (bytes < length) {
        ssize_t n = ::pread(file->fd, static_cast<uint8_t*>(buffer) + bytes, length - bytes,
                            static_cast<off_t>(offset + bytes));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return k_ErrorStatus | errnoToError(errno, file->path);
        if (n == 0) break;
        bytes += static_cast<DWORD>(n);
    }
    if (bytes == 0 && length > 0) return STATUS_END_OF_FILE;
    return STATUS_SUCCESS;
}

DWORD statusToError(ULONG_PTR status) {
    if (status == STATUS_SUCCESS) return ERROR_SUCCESS;
    if (status == STATUS_END_OF_FILE) return ERROR_HANDLE_EOF;
    if (status == STATUS_CANCELLED) return ERROR_OPERATION_ABORTED;
    if ((status & 0xF0000000u) == k_ErrorStatus) return static_cast<DWORD>(status & 0x0FFFFFFFu);
    return ERROR_READ_FAULT;
}

// Publishes the result; the caller holds the queue mutex.
void completeLocked(IoQueue& q, Request& r, ULONG_PTR status, DWORD bytes) {
    r.overlapped->InternalHigh = bytes;
    __atomic_store_n(&r.overlapped->Internal, status, __ATOMIC_RELEASE);
    if (r.event) {
        kernel_detail::SetHeldEvent(r.event);
        kernel_detail::DropHeldEvent(r.event);
        r.event = nullptr;
    }
    --r.file->pending;
    q.done.notify_all();
}

// Runs a scripted read now; the caller holds the queue mutex.
void performScripted(IoQueue& q, Request& r) {
    ULONG_PTR status;
    DWORD bytes = 0;
    if (r.script.error != 0) {
        status = k_ErrorStatus | r.script.error;
    } else {
        DWORD length = r.length < r.script.maxBytes ? r.length : r.script.maxBytes;
        status = readAt(r.file, r.buffer, length, r.offset, bytes);
        if (status == STATUS_END_OF_FILE && r.length > 0 && length == 0) status = STATUS_SUCCESS;
    }
    completeLocked(q, r, status, bytes);
}

// One poll of a scripted read; true when the record is a scripted read still
// running after this poll.
bool pollScripted(const OVERLAPPED* o, bool finish) {
    IoQueue& q = ioQueue();
    if (q.scriptedCount.load(std::memory_order_acquire) == 0) return false;
    std::lock_guard<std::mutex> lock(q.mutex);
    for (size_t i = 0; i < q.scripted.size(); ++i) {
        Request& r = q.scripted[i];
        if (r.overlapped != o) continue;
        if (!finish && r.script.polls > 0) {
            --r.script.polls;
            return true;
        }
        performScripted(q, r);
        q.scripted.erase(q.scripted.begin() + static_cast<std::ptrdiff_t>(i));
        q.scriptedCount.fetch_sub(1, std::memory_order_release);
        return false;
    }
    return false;
}

// How long the worker looks for the next piece before it sleeps: a reader
// that waits for each read before it queues the next (the size word, then the
// entry) finds it awake, and the two halves of a large read are copied at the
// same time.
constexpr int k_IdleSpinRounds = 2000;

// The result of a read from those of its pieces, as one read would give it:
// the bytes run up to the first short or failed piece.
PieceResult combinePieces(const Job& job) {
    PieceResult total{STATUS_SUCCESS, 0};
    for (int i = 0; i < job.pieces; ++i) {
        const PieceResult& r = job.results[i];
        total.bytes += r.bytes;
        if (r.status != STATUS_SUCCESS && r.status != STATUS_END_OF_FILE) {
            total.status = r.status;
            return total;
        }
        const DWORD wanted = i + 1 < job.pieces ? job.pieceLength : job.request.length - i * job.pieceLength;
        if (r.bytes < wanted) break;  // the end of the file
    }
    if (total.bytes == 0 && job.request.length > 0) total.status = STATUS_END_OF_FILE;
    return total;
}

// Copies a piece taken off the queue; the last piece of a read completes it.
// Called and returns with the queue's mutex held, which it lets go meanwhile.
void runPieceLocked(IoQueue& q, std::unique_lock<std::mutex>& lock, Piece p) {
    Job& job = *p.job;
    ++job.started;
    ++q.running;
    lock.unlock();
    const DWORD begin = static_cast<DWORD>(p.index) * job.pieceLength;
    const DWORD length = p.index + 1 < job.pieces ? job.pieceLength : job.request.length - begin;
    PieceResult result{STATUS_SUCCESS, 0};
    result.status =
        readAt(job.request.file, job.request.buffer + begin, length, job.request.offset + begin, result.bytes);
    lock.lock();
    --q.running;
    job.results[p.index] = result;
    if (++job.finished == job.pieces) {
        const PieceResult total = combinePieces(job);
        completeLocked(q, job.request, total.status, total.bytes);
        delete &job;
    }
}

void IoQueue::run() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        if (queue.empty() && !m_stop) {
            lock.unlock();
            for (int i = 0; i < k_IdleSpinRounds && queued.load(std::memory_order_relaxed) == 0; ++i) {
#if defined(__x86_64__) || defined(__i386__)
                __builtin_ia32_pause();
#endif
            }
            lock.lock();
        }
        wake.wait(lock, [this] { return m_stop || !queue.empty(); });
        if (queue.empty()) return;
        const Piece p = queue.front();
        queue.pop_front();
        queued.store(queue.size(), std::memory_order_relaxed);
        runPieceLocked(*this, lock, p);
    }
}

// Queues an overlapped read; the caller holds the queue's mutex.
void queueReadLocked(IoQueue& q, const Request& r) {
    auto* job = new Job;
    job->request = r;
    job->pieceLength = r.length;
    DWORD pieces = r.length / k_MinPieceBytes;
    if (pieces > static_cast<DWORD>(k_MaxPieces)) pieces = k_MaxPieces;
    if (pieces > 1) {
        job->pieceLength = (r.length / pieces + k_PieceAlignment - 1) & ~(k_PieceAlignment - 1);
        job->pieces = static_cast<int>((r.length + job->pieceLength - 1) / job->pieceLength);
    }
    for (int i = 0; i < job->pieces; ++i) q.queue.push_back({job, i});
    q.queued.store(q.queue.size(), std::memory_order_relaxed);
    q.start();
}

// Copies, on the calling thread, the pieces of the record's read that no
// thread has started, one at a time so that the worker can share them.
void runQueuedPieces(const OVERLAPPED* o) {
    IoQueue& q = ioQueue();
    if (q.queued.load(std::memory_order_relaxed) == 0) return;
    std::unique_lock<std::mutex> lock(q.mutex);
    for (;;) {
        auto it = q.queue.begin();
        while (it != q.queue.end() && it->job->request.overlapped != o) ++it;
        if (it == q.queue.end()) return;
        const Piece p = *it;
        q.queue.erase(it);
        q.queued.store(q.queue.size(), std::memory_order_relaxed);
        runPieceLocked(q, lock, p);
    }
}

// Completes every read of the file that has not started (queued or scripted)
// as cancelled. The caller holds the queue's mutex.
void cancelQueuedLocked(IoQueue& q, FileObject* file) {
    // A read a piece of which has started runs to its end.
    for (auto it = q.queue.begin(); it != q.queue.end();) {
        Job* job = it->job;
        if (job->request.file == file && job->started == 0) {
            it = q.queue.erase(it);
            q.queued.store(q.queue.size(), std::memory_order_relaxed);
            if (++job->finished == job->pieces) {
                completeLocked(q, job->request, STATUS_CANCELLED, 0);
                delete job;
            }
        } else {
            ++it;
        }
    }
    for (auto it = q.scripted.begin(); it != q.scripted.end();) {
        if (it->file == file) {
            completeLocked(q, *it, STATUS_CANCELLED, 0);
            it = q.scripted.erase(it);
            q.scriptedCount.fetch_sub(1, std::memory_order_release);
        } else {
            ++it;
        }
    }
}

void closeFile(void* object) {
    auto* file = static_cast<FileObject*>(object);
    IoQueue& q = ioQueue();
    {
        std::unique_lock<std::mutex> lock(q.mutex);
        // Reads not started yet are cancelled; the one running is waited for.
        cancelQueuedLocked(q, file);
        q.done.wait(lock, [file] { return file->pending == 0; });
    }
    {
        std::lock_guard<std::mutex> lock(g_openMutex);
        for (auto it = g_openFiles.begin(); it != g_openFiles.end(); ++it)
            if (*it == file) {
                g_openFiles.erase(it);
                break;
            }
    }
    ::close(file->fd);
    delete file;
    countOpen(-1);
}

FileObject* fileOf(HANDLE h) {
    return static_cast<FileObject*>(KERNEL_HandleObject(h, closeFile));
}

bool alignedForUnbuffered(const FileObject* file, const void* buffer, DWORD length, uint64_t offset) {
    if (!(file->flags & FILE_FLAG_NO_BUFFERING)) return true;
    return offset % FILE_k_SectorSize == 0 && length % FILE_k_SectorSize == 0 &&
           reinterpret_cast<uintptr_t>(buffer) % FILE_k_SectorSize == 0;
}

uint64_t overlappedOffset(const OVERLAPPED* o) {
    return (static_cast<uint64_t>(o->OffsetHigh) << 32) | o->Offset;
}

}  // namespace

namespace file_detail {
void countOpen(int delta) { g_openCount.fetch_add(delta); }

bool fileFlagsOf(HANDLE h, DWORD* flags) {
    FileObject* file = fileOf(h);
    if (!file) return false;
    *flags = file->flags;
    return true;
}

bool takeScriptedFailure(file_testing::FileOp op, const std::string& path, file_testing::FailureScript* script) {
    FailureState& f = failureState();
    if (f.count.load(std::memory_order_acquire) == 0) return false;
    std::lock_guard<std::mutex> lock(f.mutex);
    for (size_t i = 0; i < f.scripts.size(); ++i) {
        const file_testing::FailureScript& s = f.scripts[i];
        if (s.op != op || (!s.pathPart.empty() && path.find(s.pathPart) == std::string::npos)) continue;
        if (f.seen[i] < s.after) {
            ++f.seen[i];
            continue;
        }
        *script = s;
        ++f.injected;
        if (!s.every) {
            f.scripts.erase(f.scripts.begin() + static_cast<std::ptrdiff_t>(i));
            f.seen.erase(f.seen.begin() + static_cast<std::ptrdiff_t>(i));
            f.count.store(f.scripts.size(), std::memory_order_release);
        }
        return true;
    }
    return false;
}
}  // namespace file_detail

HANDLE CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode, LPSECURITY_ATTRIBUTES,
                   DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes, HANDLE) {
    if (!lpFileName || !*lpFileName) {
        SetLastError(lpFileName ? ERROR_PATH_NOT_FOUND : ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    file_testing::FailureScript script;
    if (takeScriptedFailure(file_testing::FileOp::Create, lpFileName, &script)) {
        SetLastError(script.error);
        return INVALID_HANDLE_VALUE;
    }
    std::string native = PATH_NativePath(lpFileName);
    int flags = O_CLOEXEC | ((dwDesiredAccess & GENERIC_WRITE) ? ((dwDesiredAccess & GENERIC_READ) ? O_RDWR : O_WRONLY)
                                                                : O_RDONLY);
    switch (dwCreationDisposition) {
    case CREATE_NEW: flags |= O_CREAT | O_EXCL; break;
    case CREATE_ALWAYS: flags |= O_CREAT | O_TRUNC; break;
    case OPEN_EXISTING: break;
    case OPEN_ALWAYS: flags |= O_CREAT; break;
    case TRUNCATE_EXISTING:
        if (!(dwDesiredAccess & GENERIC_WRITE)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return INVALID_HANDLE_VALUE;
        }
        flags |= O_TRUNC;
        break;
    default: SetLastError(ERROR_INVALID_PARAMETER); return INVALID_HANDLE_VALUE;
    }
    // The sharing check comes before the open, which may truncate the file.
    std::lock_guard<std::mutex> openLock(g_openMutex);
    struct stat before;
    bool existed = ::stat(native.c_str(), &before) == 0;
    // A folder is no file; nor is a named pipe or a socket, whose open
    // would wait for a peer that never comes (a pipe left in the save
    // folder would stop the program at the save list).
    if (existed && (S_ISDIR(before.st_mode) || S_ISFIFO(before.st_mode) || S_ISSOCK(before.st_mode))) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    if (existed && dwCreationDisposition == CREATE_NEW) {  // refused as existing before any sharing question
        SetLastError(ERROR_FILE_EXISTS);
        return INVALID_HANDLE_VALUE;
    }
    if (existed && !sharingAllows(dwDesiredAccess, dwShareMode, before.st_dev, before.st_ino)) {
        SetLastError(ERROR_SHARING_VIOLATION);
        return INVALID_HANDLE_VALUE;
    }
    int fd = ::open(native.c_str(), flags, 0666);
    if (fd < 0) {
        SetLastError(errnoToError(errno, native));
        return INVALID_HANDLE_VALUE;
    }
    struct stat after;
    ::fstat(fd, &after);
    auto* file = new FileObject;
    file->fd = fd;
    file->access = dwDesiredAccess;
    file->share = dwShareMode;
    file->flags = dwFlagsAndAttributes;
    file->device = after.st_dev;
    file->inode = after.st_ino;
    file->path = lpFileName;
    g_openFiles.push_back(file);
    countOpen(+1);
    HANDLE h = KERNEL_RegisterHandle(file, closeFile);
    bool reportsExisting = dwCreationDisposition == CREATE_ALWAYS || dwCreationDisposition == OPEN_ALWAYS;
    SetLastError(existed && reportsExisting ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return h;
}

BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
              LPOVERLAPPED lpOverlapped) {
    if (lpNumberOfBytesRead) *lpNumberOfBytesRead = 0;
    FileObject* file = fileOf(hFile);
    if (!file) return failWith(ERROR_INVALID_HANDLE);
    if (!(file->access & GENERIC_READ)) return failWith(ERROR_ACCESS_DENIED);
    if (!lpBuffer && nNumberOfBytesToRead) return failWith(ERROR_INVALID_PARAMETER);

    if (!lpOverlapped) {
        std::lock_guard<std::mutex> lock(file->mutex);
        if (!alignedForUnbuffered(file, lpBuffer, nNumberOfBytesToRead, file->position))
            return failWith(ERROR_INVALID_PARAMETER);
        {
            IoQueue& q = ioQueue();
            std::lock_guard<std::mutex> logLock(q.syncMutex);
            logRead(q.synchronous, {file->path, file->position, nNumberOfBytesToRead});
        }
        DWORD bytes = 0;
        ULONG_PTR status = readAt(file, lpBuffer, nNumberOfBytesToRead, file->position, bytes);
        if (status != STATUS_SUCCESS && status != STATUS_END_OF_FILE) return failWith(statusToError(status));
        file->position += bytes;
        if (lpNumberOfBytesRead) *lpNumberOfBytesRead = bytes;
        return TRUE;  // at the end of the file a synchronous read succeeds with 0 bytes
    }

    uint64_t offset = overlappedOffset(lpOverlapped);
    if (!alignedForUnbuffered(file, lpBuffer, nNumberOfBytesToRead, offset)) return failWith(ERROR_INVALID_PARAMETER);

    if (!(file->flags & FILE_FLAG_OVERLAPPED)) {
        // A synchronous handle reads at the record's offset and waits.
        DWORD bytes = 0;
        ULONG_PTR status = readAt(file, lpBuffer, nNumberOfBytesToRead, offset, bytes);
        lpOverlapped->InternalHigh = bytes;
        lpOverlapped->Internal = status;
        {
            std::lock_guard<std::mutex> lock(file->mutex);
            file->position = offset + bytes;
        }
        if (lpNumberOfBytesRead) *lpNumberOfBytesRead = bytes;
        if (status != STATUS_SUCCESS) return failWith(statusToError(status));
        return TRUE;
    }

    IoQueue& q = ioQueue();
    {
        std::lock_guard<std::mutex> lock(q.mutex);
        lpOverlapped->InternalHigh = 0;
        __atomic_store_n(&lpOverlapped->Internal, STATUS_PENDING, __ATOMIC_RELEASE);
        Request r{file, static_cast<uint8_t*>(lpBuffer), nNumberOfBytesToRead, offset, lpOverlapped,
                  kernel_detail::HoldEvent(lpOverlapped->hEvent), {}};
        if (r.event) kernel_detail::ResetHeldEvent(r.event);
        ++file->pending;
        logRead(q.issued, {file->path, offset, nNumberOfBytesToRead});
        if (!q.scripts.empty()) {
            r.script = q.scripts.front();
            q.scripts.pop_front();
            q.scripted.push_back(r);
            q.scriptedCount.fetch_add(1, std::memory_order_release);
        } else {
            queueReadLocked(q, r);
        }
    }
    q.wake.notify_one();
    return failWith(ERROR_IO_PENDING);
}

BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, LPDWORD lpNumberOfBytesWritten,
               LPOVERLAPPED lpOverlapped) {
    DWORD lateWaits = 0;
    return writeFileScripted(hFile, lpBuffer, nNumberOfBytesToWrite, lpNumberOfBytesWritten, lpOverlapped, &lateWaits);
}

BOOL file_detail::writeFileScripted(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite,
                                    LPDWORD lpNumberOfBytesWritten, LPOVERLAPPED lpOverlapped, DWORD* lateWaits) {
    *lateWaits = 0;
    if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = 0;
    FileObject* file = fileOf(hFile);
    if (!file) return failWith(ERROR_INVALID_HANDLE);
    if (!(file->access & GENERIC_WRITE)) return failWith(ERROR_ACCESS_DENIED);
    if (!lpBuffer && nNumberOfBytesToWrite) return failWith(ERROR_INVALID_PARAMETER);

    std::lock_guard<std::mutex> lock(file->mutex);
    uint64_t offset = lpOverlapped ? overlappedOffset(lpOverlapped) : file->position;
    if (!alignedForUnbuffered(file, lpBuffer, nNumberOfBytesToWrite, offset)) return failWith(ERROR_INVALID_PARAMETER);
    DWORD written = 0;
    DWORD error = ERROR_SUCCESS;
    DWORD wanted = nNumberOfBytesToWrite;
    file_testing::FailureScript script;
    if (takeScriptedFailure(file_testing::FileOp::Write, file->path, &script)) {
        *lateWaits = script.lateWaits;
        if (script.shortBytes < wanted) {
            wanted = script.shortBytes;  // a short write: what it wrote, and success
        } else if (script.error != ERROR_SUCCESS) {
            wanted = 0;
            error = script.error;
        }
    }
    while (written < wanted) {
        ssize_t n = ::pwrite(file->fd, static_cast<const uint8_t*>(lpBuffer) + written, wanted - written,
                             static_cast<off_t>(offset + written));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = errno == ENOSPC ? ERROR_HANDLE_DISK_FULL : ERROR_WRITE_FAULT;
            break;
        }
        written += static_cast<DWORD>(n);
    }
    file->position = offset + written;
    if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = written;
    if (lpOverlapped) {
        // Writes complete at once, as an overlapped write may.
        lpOverlapped->InternalHigh = written;
        __atomic_store_n(&lpOverlapped->Internal, error == ERROR_SUCCESS ? STATUS_SUCCESS : (k_ErrorStatus | error),
                         __ATOMIC_RELEASE);
        if (lpOverlapped->hEvent && (file->flags & FILE_FLAG_OVERLAPPED)) SetEvent(lpOverlapped->hEvent);
    }
    if (error != ERROR_SUCCESS) return failWith(error);
    return TRUE;
}

DWORD SetFilePointer(HANDLE hFile, LONG lDistanceToMove, LPLONG lpDistanceToMoveHigh, DWORD dwMoveMethod) {
    FileObject* file = fileOf(hFile);
    if (!file) {
        SetLastError(ERROR_INVALID_HANDLE);
        return INVALID_SET_FILE_POINTER;
    }
    int64_t distance = lpDistanceToMoveHigh
                           ? static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(*lpDistanceToMoveHigh)) << 32) |
                                                  static_cast<uint32_t>(lDistanceToMove))
                           : static_cast<int64_t>(lDistanceToMove);
    file_testing::FailureScript script;
    if (takeScriptedFailure(file_testing::FileOp::Seek, file->path, &script)) {
        SetLastError(script.error);
        return INVALID_SET_FILE_POINTER;
    }
    std::lock_guard<std::mutex> lock(file->mutex);
    int64_t base;
    switch (dwMoveMethod) {
    case FILE_BEGIN: base = 0; break;
    case FILE_CURRENT: base = static_cast<int64_t>(file->position); break;
    case FILE_END: {
        struct stat st;
        if (::fstat(file->fd, &st) != 0) {
            SetLastError(ERROR_INVALID_HANDLE);
            return INVALID_SET_FILE_POINTER;
        }
        base = st.st_size;
        break;
    }
    default: SetLastError(ERROR_INVALID_PARAMETER); return INVALID_SET_FILE_POINTER;
    }
    int64_t position = base + distance;
    if (position < 0) {
        SetLastError(ERROR_NEGATIVE_SEEK);
        return INVALID_SET_FILE_POINTER;
    }
    if (!lpDistanceToMoveHigh && position > 0xFFFFFFFFLL) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    file->position = static_cast<uint64_t>(position);
    if (lpDistanceToMoveHigh) *lpDistanceToMoveHigh = static_cast<LONG>(static_cast<uint64_t>(position) >> 32);
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(position);
}

DWORD GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh) {
    FileObject* file = fileOf(hFile);
    struct stat st;
    if (!file || ::fstat(file->fd, &st) != 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return INVALID_FILE_SIZE;
    }
    uint64_t size = static_cast<uint64_t>(st.st_size);
    if (lpFileSizeHigh) *lpFileSizeHigh = static_cast<DWORD>(size >> 32);
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(size);
}

BOOL FlushFileBuffers(HANDLE hFile) {
    FileObject* file = fileOf(hFile);
    if (!file) return failWith(ERROR_INVALID_HANDLE);
    file_testing::FailureScript script;
    if (takeScriptedFailure(file_testing::FileOp::Flush, file->path, &script)) return failWith(script.error);
    if (::fsync(file->fd) != 0 && errno != EINVAL) return failWith(ERROR_WRITE_FAULT);
    return TRUE;
}

BOOL HasOverlappedIoCompleted(const OVERLAPPED* lpOverlapped) {
    if (__atomic_load_n(&lpOverlapped->Internal, __ATOMIC_ACQUIRE) != STATUS_PENDING) return TRUE;
    if (pollScripted(lpOverlapped, false)) return FALSE;
    runQueuedPieces(lpOverlapped);
    return __atomic_load_n(&lpOverlapped->Internal, __ATOMIC_ACQUIRE) != STATUS_PENDING;
}

BOOL GetOverlappedResult(HANDLE hFile, LPOVERLAPPED lpOverlapped, LPDWORD lpNumberOfBytesTransferred, BOOL bWait) {
    if (lpNumberOfBytesTransferred) *lpNumberOfBytesTransferred = 0;
    if (!lpOverlapped) return failWith(ERROR_INVALID_PARAMETER);
    if (!fileOf(hFile)) return failWith(ERROR_INVALID_HANDLE);
    if (__atomic_load_n(&lpOverlapped->Internal, __ATOMIC_ACQUIRE) == STATUS_PENDING) {
        bool running = pollScripted(lpOverlapped, bWait != FALSE);
        if (running) return failWith(ERROR_IO_INCOMPLETE);
        if (bWait) runQueuedPieces(lpOverlapped);
        if (__atomic_load_n(&lpOverlapped->Internal, __ATOMIC_ACQUIRE) == STATUS_PENDING) {
            if (!bWait) return failWith(ERROR_IO_INCOMPLETE);
            IoQueue& q = ioQueue();
            std::unique_lock<std::mutex> lock(q.mutex);
            q.done.wait(lock, [lpOverlapped] {
                return __atomic_load_n(&lpOverlapped->Internal, __ATOMIC_ACQUIRE) != STATUS_PENDING;
            });
        }
    }
    ULONG_PTR status = __atomic_load_n(&lpOverlapped->Internal, __ATOMIC_ACQUIRE);
    if (lpNumberOfBytesTransferred) *lpNumberOfBytesTransferred = static_cast<DWORD>(lpOverlapped->InternalHigh);
    if (status != STATUS_SUCCESS) return failWith(statusToError(status));
    return TRUE;
}

BOOL CancelIo(HANDLE hFile) {
    FileObject* file = fileOf(hFile);
    if (!file) return failWith(ERROR_INVALID_HANDLE);
    IoQueue& q = ioQueue();
    std::lock_guard<std::mutex> lock(q.mutex);
    cancelQueuedLocked(q, file);
    return TRUE;
}

// ---- File times ----------------------------------------------------------------------------

namespace {

constexpr uint64_t k_TicksPerSecond = 10000000u;
constexpr uint64_t k_TicksPerDay = 86400u * k_TicksPerSecond;

// Days since 1 January 1601 of a calendar date, and back (proleptic
// Gregorian calendar; 1601 starts a 400-year cycle).
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468 + 134774;  // 1970 epoch, then shifted to 1601
}

void civilFromDays(int64_t days1601, int64_t& y, unsigned& m, unsigned& d) {
    int64_t z = days1601 - 134774 + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = static_cast<int64_t>(yoe) + era * 400 + (m <= 2);
}

// Seconds east of UTC at the UTC moment `utcSeconds1601`.
int64_t localBiasSeconds(int64_t utcSeconds1601) {
    if (g_hasBias.load()) return static_cast<int64_t>(g_biasMinutes.load()) * 60;
    time_t t = static_cast<time_t>(utcSeconds1601 - 11644473600LL);
    struct tm local;
    if (!::localtime_r(&t, &local)) return 0;
    return local.tm_gmtoff;
}

}  // namespace

BOOL FileTimeToSystemTime(const FILETIME* lpFileTime, LPSYSTEMTIME lpSystemTime) {
    if (!lpFileTime || !lpSystemTime) return failWith(ERROR_INVALID_PARAMETER);
    uint64_t ticks = fromFileTime(*lpFileTime);
    if (ticks >= 0x8000000000000000ull) return failWith(ERROR_INVALID_PARAMETER);
    int64_t days = static_cast<int64_t>(ticks / k_TicksPerDay);
    uint64_t rest = ticks % k_TicksPerDay;
    int64_t y;
    unsigned m, d;
    civilFromDays(days, y, m, d);
    if (y > 30827) return failWith(ERROR_INVALID_PARAMETER);
    lpSystemTime->wYear = static_cast<WORD>(y);
    lpSystemTime->wMonth = static_cast<WORD>(m);
    lpSystemTime->wDay = static_cast<WORD>(d);
    lpSystemTime->wDayOfWeek = static_cast<WORD>((days + 1) % 7);  // 1 January 1601 was a Monday
    lpSystemTime->wHour = static_cast<WORD>(rest / (3600 * k_TicksPerSecond));
    lpSystemTime->wMinute = static_cast<WORD>(rest / (60 * k_TicksPerSecond) % 60);
    lpSystemTime->wSecond = static_cast<WORD>(rest / k_TicksPerSecond % 60);
    lpSystemTime->wMilliseconds = static_cast<WORD>(rest / 10000 % 1000);
    return TRUE;
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* st, LPFILETIME lpFileTime) {
    if (!st || !lpFileTime) return failWith(ERROR_INVALID_PARAMETER);
    static const unsigned k_DaysInMonth[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (st->wYear % 4 == 0 && st->wYear % 100 != 0) || st->wYear % 400 == 0;
    if (st->wYear < 1601 || st->wYear > 30827 || st->wMonth < 1 || st->wMonth > 12 || st->wDay < 1 ||
        st->wDay > k_DaysInMonth[st->wMonth - 1] + (st->wMonth == 2 && leap) || st->wHour > 23 || st->wMinute > 59 ||
        st->wSecond > 59 || st->wMilliseconds > 999)
        return failWith(ERROR_INVALID_PARAMETER);
    int64_t days = daysFromCivil(st->wYear, st->wMonth, st->wDay);
    uint64_t ticks = static_cast<uint64_t>(days) * k_TicksPerDay +
                     ((st->wHour * 60u + st->wMinute) * 60u + st->wSecond) * k_TicksPerSecond +
                     st->wMilliseconds * 10000u;
    *lpFileTime = toFileTime(ticks);
    return TRUE;
}

BOOL FileTimeToLocalFileTime(const FILETIME* lpFileTime, LPFILETIME lpLocalFileTime) {
    if (!lpFileTime || !lpLocalFileTime) return failWith(ERROR_INVALID_PARAMETER);
    uint64_t ticks = fromFileTime(*lpFileTime);
    int64_t bias = localBiasSeconds(static_cast<int64_t>(ticks / k_TicksPerSecond));
    *lpLocalFileTime = toFileTime(ticks + static_cast<uint64_t>(bias * static_cast<int64_t>(k_TicksPerSecond)));
    return TRUE;
}

BOOL LocalFileTimeToFileTime(const FILETIME* lpLocalFileTime, LPFILETIME lpFileTime) {
    if (!lpLocalFileTime || !lpFileTime) return failWith(ERROR_INVALID_PARAMETER);
    uint64_t ticks = fromFileTime(*lpLocalFileTime);
    int64_t bias = localBiasSeconds(static_cast<int64_t>(ticks / k_TicksPerSecond));
    *lpFileTime = toFileTime(ticks - static_cast<uint64_t>(bias * static_cast<int64_t>(k_TicksPerSecond)));
    return TRUE;
}

void GetSystemTimeAsFileTime(LPFILETIME lpSystemTimeAsFileTime) {
    struct timespec ts;
    ::clock_gettime(CLOCK_REALTIME, &ts);
    *lpSystemTimeAsFileTime = toFileTime(fileTimeFromTimespec(ts));
}

// ---- Test side ---------------------------------------------------------------------------------

namespace file_testing {

void ScriptOverlappedRead(const ReadScript& script) {
    IoQueue& q = ioQueue();
    std::lock_guard<std::mutex> lock(q.mutex);
    q.scripts.push_back(script);
}

void ClearReadScripts() {
    IoQueue& q = ioQueue();
    std::lock_guard<std::mutex> lock(q.mutex);
    q.scripts.clear();
}

size_t QueuedReadScripts() {
    IoQueue& q = ioQueue();
    std::lock_guard<std::mutex> lock(q.mutex);
    return q.scripts.size();
}

std::vector<IssuedRead> IssuedReads() {
    IoQueue& q = ioQueue();
    std::lock_guard<std::mutex> lock(q.mutex);
    return q.issued;
}

void ClearIssuedReads() {
    IoQueue& q = ioQueue();
    std::lock_guard<std::mutex> lock(q.mutex);
    q.issued.clear();
}

std::vector<IssuedRead> SynchronousReads() {
    IoQueue& q = ioQueue();
    std::lock_guard<std::mutex> lock(q.syncMutex);
    return q.synchronous;
}

void ClearSynchronousReads() {
    IoQueue& q = ioQueue();
    std::lock_guard<std::mutex> lock(q.syncMutex);
    q.synchronous.clear();
}

void WaitForWorker() {
    IoQueue& q = ioQueue();
    std::unique_lock<std::mutex> lock(q.mutex);
    q.done.wait(lock, [&q] { return q.queue.empty() && q.running == 0; });
}

size_t OpenFileCount() { return static_cast<size_t>(g_openCount.load()); }

void ScriptFailure(const FailureScript& script) {
    FailureState& f = failureState();
    std::lock_guard<std::mutex> lock(f.mutex);
    f.scripts.push_back(script);
    f.seen.push_back(0);
    f.count.store(f.scripts.size(), std::memory_order_release);
}

void ClearFailureScripts() {
    FailureState& f = failureState();
    std::lock_guard<std::mutex> lock(f.mutex);
    f.scripts.clear();
    f.seen.clear();
    f.count.store(0, std::memory_order_release);
    f.injected = 0;
}

size_t QueuedFailureScripts() { return failureState().count.load(std::memory_order_acquire); }

size_t FailuresInjected() {
    FailureState& f = failureState();
    std::lock_guard<std::mutex> lock(f.mutex);
    return f.injected;
}

void SetLocalTimeBias(int minutesEastOfUtc) {
    g_biasMinutes.store(minutesEastOfUtc);
    g_hasBias.store(true);
}

void ClearLocalTimeBias() { g_hasBias.store(false); }

}  // namespace file_testing
