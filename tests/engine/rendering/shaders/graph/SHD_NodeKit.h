#pragma once
// Helpers of the node tests: nodes freed at the end of a test, parameter
// lines kept in memory, and node classes that record what the walks do.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "engine/rendering/shaders/detail/SHD_NodeClasses.h"
#include "engine/rendering/shaders/detail/SHD_ShaderNode.h"
#include "engine/foundation/memory/MEM.h"

namespace nodekit {

// Nodes made in a test, deleted (each once) when the test ends.
class Nodes {
public:
    Nodes() = default;
    Nodes(const Nodes&) = delete;
    Nodes& operator=(const Nodes&) = delete;
    ~Nodes() {
        for (SHD_cl_ShaderNode* node : m_nodes) SHD_fn_vDeleteShaderNode(node);
    }
    SHD_cl_ShaderNode* make(uint32_t typeId) {
        SHD_cl_ShaderNode* node = SHD_fn_poCreateShaderNode(typeId, nullptr);
        if (node) m_nodes.push_back(node);
        return node;
    }
    template <class T>
    T* make(uint32_t typeId) {
        return static_cast<T*>(make(typeId));
    }
    // Adds a node made elsewhere (on the engine heap).
    template <class T>
    T* adopt(T* node) {
        m_nodes.push_back(node);
        return node;
    }
    // Forgets the nodes another owner has freed.
    void release() { m_nodes.clear(); }

private:
    std::vector<SHD_cl_ShaderNode*> m_nodes;
};

// Links input `input` of `to` straight to `from`, as the tree reader does,
// without the type check of bConnect.
inline void link(SHD_cl_ShaderNode* to, uint32_t input, SHD_cl_ShaderNode* from, uint32_t selector = SHD_e_SelXYZW,
                 uint32_t output = 0) {
    SHD_st_InputLink* l = to->pstGetInput(input);
    ASSERT_NE(l, nullptr);
    l->poSource = from;
    l->ulSelector = selector;
    l->ulOutput = output;
}

// One parameter line: the key, its kind and its value as the archive would
// print it.
struct ParamLine {
    std::string key;
    char kind;  // 'f' float, 'u' unsigned, 's' signed, 'n' name
    std::string value;
};

class LineWriter : public SHD_cl_ParamWriter {
public:
    void vWriteFloat(const char* key, float value) override { put(key, 'f', format("%f", value)); }
    void vWriteUnsigned(const char* key, uint32_t value) override { put(key, 'u', format("%u", value)); }
    void vWriteSigned(const char* key, int32_t value) override { put(key, 's', format("%d", value)); }
    void vWriteName(const char* key, const char* value) override { put(key, 'n', value); }
    std::vector<ParamLine> lines;

private:
    template <class T>
    static std::string format(const char* f, T v) {
        char text[64];
        std::snprintf(text, sizeof text, f, v);
        return text;
    }
    void put(const char* key, char kind, std::string value) { lines.push_back({key, kind, std::move(value)}); }
};

// Answers typed lookups from key=value pairs; a value that does not parse
// answers false.
class LineReader : public SHD_cl_ParamReader {
public:
    LineReader() = default;
    explicit LineReader(const std::vector<ParamLine>& lines) {
        for (const ParamLine& line : lines) values[line.key] = line.value;
    }
    bool bReadFloat(const char* key, float* out) override {
        const std::string* v = find(key);
        char* end = nullptr;
        if (!v) return false;
        float f = std::strtof(v->c_str(), &end);
        if (end == v->c_str()) return false;
        *out = f;
        return true;
    }
    bool bReadUnsigned(const char* key, uint32_t* out) override {
        const std::string* v = find(key);
        unsigned u = 0;
        if (!v || std::sscanf(v->c_str(), "%u", &u) != 1) return false;
        *out = u;
        return true;
    }
    bool bReadSigned(const char* key, int32_t* out) override {
        const std::string* v = find(key);
        int s = 0;
        if (!v || std::sscanf(v->c_str(), "%d", &s) != 1) return false;
        *out = s;
        return true;
    }
    bool bReadName(const char* key, char* out, size_t capacity) override {
        const std::string* v = find(key);
        if (!v || capacity == 0) return false;
        size_t n = v->size() < capacity - 1 ? v->size() : capacity - 1;
        std::memcpy(out, v->data(), n);
        out[n] = 0;
        return true;
    }
    std::map<std::string, std::string> values;

private:
    const std::string* find(const char* key) const {
        auto it = values.find(key);
        return it == values.end() ? nullptr : &it->second;
    }
};

// A node of a catalogue row whose walk operations count their calls and
// whose emitters record the order they run in.
template <class Base>
class Recording : public Base {
public:
    void vPropagateMask(SHD_st_HlslContext* ctx, uint32_t mask) override {
        ++calls;
        Base::vPropagateMask(ctx, mask);
    }
    void vClearMasks() override {
        ++calls;
        Base::vClearMasks();
    }
    bool bEmitEarly(SHD_st_HlslContext* ctx) override {
        ++calls;
        return Base::bEmitEarly(ctx);
    }
    SHD_cl_ShaderNode* poFindUVChannelNode(uint32_t channel) override {
        ++calls;
        return Base::poFindUVChannelNode(channel);
    }
    SHD_cl_ShaderNode* poFindPixelUVChannelNode(uint32_t channel) override {
        ++calls;
        return Base::poFindPixelUVChannelNode(channel);
    }
    void vDestroy() override {
        if (destroyLog) ++(*destroyLog)[tag];
        Base::vDestroy();
    }
    bool bEmit(SHD_st_HlslContext*) override {
        if (order) order->push_back(this->ulGetTypeId() == eSID_ConditionalMUL ? "close:" + tag : tag);
        return true;
    }
    bool bEmitPrologue(SHD_st_HlslContext*) override {
        if (order) order->push_back("open:" + tag);
        return true;
    }

    uint64_t calls = 0;
    // Kept by the test: a node freed by vDeleteSubgraph cannot be asked.
    std::map<std::string, int>* destroyLog = nullptr;
    std::string tag;
    std::vector<std::string>* order = nullptr;
};

// A recording node of a type, made on the engine heap and initialised as the
// factory does, so that vDeleteSubgraph can free it.
template <class Base = SHD_cl_SN_Row>
Recording<Base>* makeRecording(uint32_t typeId, const char* tag = "") {
    auto* node = new (MEM_fn_pvAlloc(sizeof(Recording<Base>))) Recording<Base>();
    node->m_ulTypeId = typeId;
    node->m_pstClass = SHD_fn_pstGetNodeClass(typeId);
    node->vInit(nullptr);
    node->vMakeOutputNames();
    node->tag = tag;
    return node;
}

}  // namespace nodekit
