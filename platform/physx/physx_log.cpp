// The call book (log and injected failures), object labels, messages and the
// layer's own heap (used when the engine hands in no allocator).
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "platform/physx/detail/physx_internal.h"

namespace physx_layer {

namespace {

// One object holds the labels, their counters and the messages, and the functions that touch it
// take LogMutex first. Calls are not kept here; they go to Book().
struct LogState {
    std::vector<std::string> messages;
    // Keyed by address, which the heap may hand out again, so an object's entry has to go when the
    // object does.
    std::unordered_map<const void*, std::string> labels;
    // The last number given per kind; a kind seen for the first time starts from zero.
    std::map<std::string, uint64_t> counters;
};

// The messages keep the most recent ones, as the call book keeps the latest
// calls: a running program may report every frame, and memory must not grow
// with its running time.
constexpr size_t kMaxLines = 1u << 16;

// The mark of a call made between simulate and fetchResults.
constexpr const char* kSimulating = "simulating";

// Drops the older half in one go, so the cost of shifting the rest is paid rarely: at 65536 lines
// the first 32768 go, and the new line becomes number 32769. It takes no lock, so the caller must
// hold LogMutex.
void Keep(std::vector<std::string>& lines, std::string line) {
    if (lines.size() >= kMaxLines) lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(kMaxLines / 2));
    lines.push_back(std::move(line));
}

LogState& State() {
    static LogState* state = new LogState();  // outlives every static user
    return *state;
}

// The layer's heap when the SDK has no allocator of the engine's.
class HeapAllocator final : public NxUserAllocator {
public:
    void* mallocDEBUG(size_t size, const char*, int) override { return std::malloc(size); }
    void* malloc(size_t size, NxMemoryType) override { return std::malloc(size); }
    void* malloc(size_t size) override { return std::malloc(size); }
    void* realloc(void* memory, size_t size) override { return std::realloc(memory, size); }
    void free(void* memory) override { std::free(memory); }
};

// "NxScene::createActor" matches the calls of that method; the bare
// "createActor" matches the method on every interface (the call book matches
// failures the same way).
bool MethodMatches(const std::string& key, const std::string& fullName) {
    if (key == fullName) return true;
    const size_t colons = fullName.rfind("::");
    // A key containing "::" has had its one chance in the exact comparison. A bare key must equal
    // all that follows the last "::", so "createActor" does not match "NxScene::createActors".
    return key.find("::") == std::string::npos && colons != std::string::npos && fullName.substr(colons + 2) == key;
}

std::string LineOf(const com_calls::CallRecord& record) {
    std::string line = record.name;
    line += '(';
    line += record.arguments;
    line += ')';
    if (!record.note.empty()) {
        line += " [";
        line += record.note;
        line += ']';
    }
    return line;
}

}  // namespace

com_calls::CallBook& Book() {
    static com_calls::CallBook* book = new com_calls::CallBook();  // outlives every static user
    return *book;
}

// Recursive, so that a thread already holding it can still label or format an object, which takes
// it again, without deadlocking on itself.
std::recursive_mutex& LogMutex() {
    static std::recursive_mutex* mutex = new std::recursive_mutex();
    return *mutex;
}

// Atomic because constructors and destructors change it without taking LogMutex.
std::atomic<int>& LiveCount() {
    static std::atomic<int> count{0};
    return count;
}

// The choice is made anew at each call and can change when the SDK does, while a block has to go
// back to the allocator that supplied it.
NxUserAllocator* CurrentAllocator() {
    static HeapAllocator heap;
    Sdk* sdk = CurrentSdk();
    return sdk && sdk->allocator ? sdk->allocator : &heap;
}

// Writes the shortest text that reads back as the same float, whatever the locale. The float
// overload matters: widened to double, 0.1f would print as 0.10000000149011612 instead of 0.1. No
// terminator is written, so the end comes from result.ptr.
void Append(std::string& out, float value) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}
void Append(std::string& out, double value) {
    char buffer[40];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}
void Append(std::string& out, bool value) { out += value ? "true" : "false"; }
void Append(std::string& out, NxU32 value) { out += std::to_string(value); }
void Append(std::string& out, NxI32 value) { out += std::to_string(value); }
void Append(std::string& out, NxU16 value) { out += std::to_string(value); }
void Append(std::string& out, uint64_t value) { out += std::to_string(value); }
// Without this overload a string literal would convert to const void* and be looked up as an
// object. Null has to be caught, since appending a null pointer to a std::string is undefined.
void Append(std::string& out, const char* value) { out += value ? value : "null"; }
void Append(std::string& out, const std::string& value) { out += value; }
void Append(std::string& out, const NxVec3& v) {
    out += '(';
    Append(out, v.x); out += ", "; Append(out, v.y); out += ", "; Append(out, v.z);
    out += ')';
}
void Append(std::string& out, const NxExtendedVec3& v) {
    out += '(';
    Append(out, v.x); out += ", "; Append(out, v.y); out += ", "; Append(out, v.z);
    out += ')';
}
void Append(std::string& out, const NxQuat& q) {
    out += '(';
    Append(out, q.x); out += ", "; Append(out, q.y); out += ", "; Append(out, q.z); out += ", "; Append(out, q.w);
    out += ')';
}
void Append(std::string& out, const NxMat33& m) {
    out += '[';
    for (int i = 0; i < 3; ++i) {
        if (i) out += ", ";
        Append(out, m.getRow(i));
    }
    out += ']';
}
void Append(std::string& out, const NxMat34& m) {
    out += '{';
    Append(out, m.M);
    out += ", ";
    Append(out, m.t);
    out += '}';
}
void Append(std::string& out, const NxGroupsMask& g) {
    char buffer[64];
    // The longest result is 48 characters and the terminator: four values of ten characters, three
    // separators of two, two braces. A zero gets no prefix, as in {0xff, 0, 0, 0}.
    std::snprintf(buffer, sizeof buffer, "{%#x, %#x, %#x, %#x}", g.bits0, g.bits1, g.bits2, g.bits3);
    out += buffer;
}
void Append(std::string& out, const NxRay& r) {
    out += "ray{";
    Append(out, r.orig); out += ", "; Append(out, r.dir);
    out += '}';
}
void Append(std::string& out, const NxSphere& s) {
    out += "sphere{";
    Append(out, s.center); out += ", "; Append(out, s.radius);
    out += '}';
}
void Append(std::string& out, const NxCapsule& c) {
    out += "capsule{";
    Append(out, c.p0); out += ", "; Append(out, c.p1); out += ", "; Append(out, c.radius);
    out += '}';
}
// The pointer serves as a key and is not followed. An object without a label is written as "user"
// rather than by its address, which would differ from run to run.
void Append(std::string& out, const void* object) {
    if (!object) {
        out += "null";
        return;
    }
    std::lock_guard<std::recursive_mutex> guard(LogMutex());
    const auto found = State().labels.find(object);
    out += found != State().labels.end() ? found->second : std::string("user");
}

// Numbers run per kind from 1, so the first mesh is "mesh#1" and the first convex after it
// "convex#1". A label already stored for the address is replaced.
std::string MakeLabel(const void* object, const char* kind) {
    std::lock_guard<std::recursive_mutex> guard(LogMutex());
    const uint64_t n = ++State().counters[kind];
    std::string label = std::string(kind) + "#" + std::to_string(n);
    State().labels[object] = label;
    return label;
}

void DropLabel(const void* object) {
    std::lock_guard<std::recursive_mutex> guard(LogMutex());
    State().labels.erase(object);
}

// The numbers restart at 1, but labels already given stay. Names are unique again only if no
// labelled object is alive at this point.
void ResetLabelCounters() {
    std::lock_guard<std::recursive_mutex> guard(LogMutex());
    State().counters.clear();
}

// The mark reflects the scene's state when the line is written; a null scene, for calls that
// belong to none, gives an empty note.
void WriteLine(const Scene* scene, const char* method, const std::string& arguments) {
    Book().Record(method, arguments, S_OK, scene && scene->Simulating() ? kSimulating : "");
}

void Report(NxErrorCode code, const std::string& message) {
    {
        // The lock covers just the list and is released before the engine's stream is called, as
        // that code may do anything, including waiting for another thread that logs.
        std::lock_guard<std::recursive_mutex> guard(LogMutex());
        Keep(State().messages, message);
    }
    Book().Record("message", message, S_OK);
    Sdk* sdk = CurrentSdk();
    // The file and line passed are those of this function, so the message text itself has to name
    // the failing call.
    if (sdk && sdk->output) sdk->output->reportError(code, message.c_str(), __FILE__, __LINE__);
}

}  // namespace physx_layer

namespace physx_testing {

using physx_layer::LogMutex;
using physx_layer::State;

// Messages appear here among the calls, because Report records them in the book under the name
// "message".
std::vector<std::string> CallLog() {
    std::vector<std::string> lines;
    for (const com_calls::CallRecord& record : physx_layer::Book().Log()) lines.push_back(physx_layer::LineOf(record));
    return lines;
}

std::vector<std::string> CallsTo(const char* method) {
    std::vector<std::string> lines;
    // A null method becomes an empty key, which matches no ordinary name, so the result is empty.
    const std::string key = method ? method : "";
    for (const com_calls::CallRecord& record : physx_layer::Book().Log())
        if (physx_layer::MethodMatches(key, record.name)) lines.push_back(physx_layer::LineOf(record));
    return lines;
}

std::vector<std::string> CallsNaming(const std::string& label) {
    std::vector<std::string> lines;
    for (const std::string& line : CallLog()) {
        // Whole labels only: "actor#1" does not name "actor#12".
        for (size_t at = line.find(label); at != std::string::npos; at = line.find(label, at + 1)) {
            // A rejected hit moves the search on by one character: for "actor#1" in "actor#12,
            // actor#1" the first hit fails on the digit 2 and the second is accepted. The break
            // adds a line once, however often it names the label.
            const size_t end = at + label.size();
            // The cast is needed because isalnum and isdigit are undefined for negative char
            // values.
            const bool before = at == 0 || !std::isalnum(static_cast<unsigned char>(line[at - 1]));
            const bool after = end >= line.size() || !std::isdigit(static_cast<unsigned char>(line[end]));
            if (before && after) {
                lines.push_back(line);
                break;
            }
        }
    }
    return lines;
}

size_t CallCount(const char* method) { return CallsTo(method).size(); }

void ClearCallLog() { physx_layer::Book().ClearLog(); }

// Answers an empty string for an unlabelled object, where the log writes "user".
std::string Label(const void* object) {
    std::lock_guard<std::recursive_mutex> guard(LogMutex());
    const auto found = State().labels.find(object);
    return found == State().labels.end() ? std::string() : found->second;
}

// Returns a copy, made while the lock is held, so the caller can read it while other threads
// report.
std::vector<std::string> Messages() {
    std::lock_guard<std::recursive_mutex> guard(LogMutex());
    return State().messages;
}

void ClearMessages() {
    std::lock_guard<std::recursive_mutex> guard(LogMutex());
    State().messages.clear();
}

void FailCall(const char* method, unsigned count, unsigned skip) {
    if (method) physx_layer::Book().Fail(method, E_FAIL, count, skip);
}

void ClearFailures() { physx_layer::Book().ClearFailures(); }

int LiveObjectCount() { return physx_layer::LiveCount().load(); }

}  // namespace physx_testing
