// Shader constant tables: the "CTAB" comment block written into compiled
// function tokens, and the table object read back from it.
//
// Block layout (little-endian; offsets count from the first byte after the
// four-character code):
//   header      Size (28), Creator offset, Version, Constants, ConstantInfo offset, Flags, Target offset
//   constant    Name offset, RegisterSet (16 bits), RegisterIndex (16), RegisterCount (16), 0 (16),
//               TypeInfo offset, DefaultValue offset (0: none)
//   type        Class, Type, Rows, Columns, Elements, StructMembers (16 bits each), StructMemberInfo offset
//   strings     zero-terminated, the block padded to whole DWORDs
#include <atomic>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/d3d9/detail/d3d9_internal.h"
#include "platform/d3d9/detail/d3dx_internal.h"

namespace {

constexpr DWORD kHeaderBytes = 28;
constexpr DWORD kConstantInfoBytes = 20;
constexpr DWORD kTypeInfoBytes = 16;
const char kCreatorName[] = "Kolm HLSL compiler";

// Writes the low 16 bits, low byte first. The two bytes must already exist in the vector, since
// indexing never grows it.
void Put16(std::vector<BYTE>* bytes, size_t at, DWORD value) {
    (*bytes)[at] = static_cast<BYTE>(value);
    (*bytes)[at + 1] = static_cast<BYTE>(value >> 8);
}
void Put32(std::vector<BYTE>* bytes, size_t at, DWORD value) {
    for (int i = 0; i < 4; ++i) (*bytes)[at + i] = static_cast<BYTE>(value >> (8 * i));
}
// Returns the offset where the text starts, taken before the insert, so it can be stored directly
// in an offset field. The vector may reallocate here, so callers hold on to offsets, not to
// pointers into its data.
DWORD AppendString(std::vector<BYTE>* bytes, const std::string& text) {
    const DWORD at = static_cast<DWORD>(bytes->size());
    bytes->insert(bytes->end(), text.begin(), text.end());
    bytes->push_back(0);
    return at;
}

// Bounded reads over the block.
struct Reader {
    const BYTE* data;
    size_t size;
    // Sticky: a failed read clears it and nothing sets it again. A caller can therefore make a run
    // of reads and test it once afterwards, because failed reads yield 0 or an empty string in the
    // meantime.
    bool ok = true;
    DWORD Get16(size_t at) {
        // Testing at > size first keeps size - at from wrapping around. With size 10, offset 8
        // passes and offset 9 fails.
        if (at > size || size - at < 2) {
            ok = false;
            return 0;
        }
        return static_cast<DWORD>(data[at]) | (static_cast<DWORD>(data[at + 1]) << 8);
    }
    DWORD Get32(size_t at) { return Get16(at) | (Get16(at + 2) << 16); }
    // A zero-terminated string that ends inside the block.
    std::string String(size_t at) {
        if (at >= size) {
            ok = false;
            return {};
        }
        // The terminator has to be found within the block before the std::string is built, because
        // that constructor scans for a zero with no bound of its own.
        const void* end = std::memchr(data + at, 0, size - at);
        if (!end) {
            ok = false;
            return {};
        }
        return std::string(reinterpret_cast<const char*>(data + at));
    }
};

class ConstantTable final : public d3dx::BytesObject<ID3DXConstantTable> {
public:
    HRESULT GetDesc(D3DXCONSTANTTABLE_DESC* pDesc) override {
        if (!pDesc) return D3DERR_INVALIDCALL;
        pDesc->Creator = creator.c_str();
        pDesc->Version = version;
        pDesc->Constants = static_cast<UINT>(constants.size());
        return D3D_OK;
    }
    // pCount is the caller's capacity on entry and 1 on success. With a null pConstantDesc or a
    // capacity of 0 the description is skipped, yet the call still succeeds and reports 1.
    HRESULT GetConstantDesc(D3DXHANDLE hConstant, D3DXCONSTANT_DESC* pConstantDesc, UINT* pCount) override {
        const d3dx::ShaderConstant* c = Find(hConstant);
        if (!c || !pCount) return D3DERR_INVALIDCALL;
        if (pConstantDesc && *pCount >= 1) {
            D3DXCONSTANT_DESC& d = *pConstantDesc;
            // Points into the table's own string, so it is valid only as long as the table lives.
            d.Name = c->name.c_str();
            d.RegisterSet = c->set;
            d.RegisterIndex = c->index;
            d.RegisterCount = c->count;
            d.Class = c->parameterClass;
            d.Type = c->type;
            d.Rows = c->rows;
            d.Columns = c->columns;
            d.Elements = c->elements;
            d.StructMembers = 0;
            // Four bytes per component: a 4x4 constant with 2 elements gives 4 * 4 * 4 * 2 = 128.
            // A sampler counts four bytes per element whatever its rows and columns.
            d.Bytes = c->set == D3DXRS_SAMPLER ? 4 * c->elements : 4 * c->rows * c->columns * c->elements;
            d.DefaultValue = nullptr;
        }
        *pCount = 1;
        return D3D_OK;
    }
    UINT GetSamplerIndex(D3DXHANDLE hConstant) override {
        const d3dx::ShaderConstant* c = Find(hConstant);
        // An unknown handle and a constant that is not a sampler both give 0xFFFFFFFF.
        return c && c->set == D3DXRS_SAMPLER ? c->index : static_cast<UINT>(-1);
    }
    D3DXHANDLE GetConstant(D3DXHANDLE hConstant, UINT Index) override {
        if (hConstant || Index >= constants.size()) return nullptr;  // members of structures are flattened
        // The handle is the address of the stored name, which Find recognises later. Growing or
        // reordering the vector could move the names, so constants must be complete before any
        // handle is given out.
        return constants[Index].name.c_str();
    }
    D3DXHANDLE GetConstantByName(D3DXHANDLE hConstant, const char* pName) override {
        if (hConstant || !pName) return nullptr;
        for (const d3dx::ShaderConstant& c : constants)
            if (c.name == pName) return c.name.c_str();
        return nullptr;
    }

    std::string creator;
    DWORD version = 0;
    std::vector<d3dx::ShaderConstant> constants;

private:
    // Private, so a table cannot live on the stack or be deleted directly by outside code; it is
    // given up through Release.
    ~ConstantTable() override = default;
    // A handle is one this table gave out, or else a constant's name.
    const d3dx::ShaderConstant* Find(D3DXHANDLE handle) const {
        if (!handle) return nullptr;
        for (const d3dx::ShaderConstant& c : constants)
            if (c.name.c_str() == handle) return &c;
        for (const d3dx::ShaderConstant& c : constants)
            if (c.name == handle) return &c;
        return nullptr;
    }
};

// Reads one block; false for anything that does not hold together.
bool ReadTable(const BYTE* data, size_t size, ConstantTable* table) {
    Reader r{data, size};
    // An empty or very short block ends here too, since the failed read returns 0.
    if (r.Get32(0) != kHeaderBytes) return false;
    table->creator = r.String(r.Get32(4));
    table->version = r.Get32(8);
    const DWORD count = r.Get32(12);
    const DWORD infos = r.Get32(16);
    // Dividing the remaining space avoids an overflow in count * kConstantInfoBytes, and infos >
    // size is tested first so the subtraction cannot wrap. With size 100 and infos 28, at most 72
    // / 20 = 3 records are accepted.
    if (!r.ok || infos > size || count > (size - infos) / kConstantInfoBytes) return false;
    for (DWORD i = 0; i < count; ++i) {
        const size_t at = infos + static_cast<size_t>(i) * kConstantInfoBytes;
        d3dx::ShaderConstant c;
        c.name = r.String(r.Get32(at));
        const DWORD set = r.Get16(at + 4);
        c.index = r.Get16(at + 6);
        c.count = r.Get16(at + 8);
        const DWORD type = r.Get32(at + 12);
        // Raw values are range-checked before the casts, so only values up to the last accepted
        // enumerator reach the enum fields.
        if (set > D3DXRS_SAMPLER) return false;
        c.set = static_cast<D3DXREGISTER_SET>(set);
        const DWORD cls = r.Get16(type);
        const DWORD kind = r.Get16(type + 2);
        if (cls > D3DXPC_STRUCT || kind > D3DXPT_SAMPLERCUBE) return false;
        c.parameterClass = static_cast<D3DXPARAMETER_CLASS>(cls);
        c.type = static_cast<D3DXPARAMETER_TYPE>(kind);
        c.rows = r.Get16(type + 4);
        c.columns = r.Get16(type + 6);
        c.elements = r.Get16(type + 8);
        // One test covers every read for this constant, including its name and type record, before
        // it joins the table.
        if (!r.ok) return false;
        table->constants.push_back(std::move(c));
    }
    table->bytes.assign(data, data + size);
    return true;
}

}  // namespace

namespace d3dx {

void AppendConstantTable(std::vector<DWORD>* tokens, const std::vector<ShaderConstant>& constants, DWORD version,
                         const char* target) {
    // Sized for the header and all fixed records, with strings appended behind them. The zero fill
    // supplies the fields not written below, such as Flags, DefaultValue and StructMembers.
    std::vector<BYTE> bytes(kHeaderBytes + constants.size() * (kConstantInfoBytes + kTypeInfoBytes), 0);
    Put32(&bytes, 0, kHeaderBytes);
    Put32(&bytes, 8, version);
    Put32(&bytes, 12, static_cast<DWORD>(constants.size()));
    Put32(&bytes, 16, kHeaderBytes);
    // All constant records come first, then all type records. For two constants the types start at
    // 28 + 2 * 20 = 68 and the strings at 68 + 2 * 16 = 100.
    const size_t types = kHeaderBytes + constants.size() * kConstantInfoBytes;
    for (size_t i = 0; i < constants.size(); ++i) {
        const ShaderConstant& c = constants[i];
        const size_t info = kHeaderBytes + i * kConstantInfoBytes;
        const size_t type = types + i * kTypeInfoBytes;
        Put16(&bytes, info + 4, c.set);
        Put16(&bytes, info + 6, c.index);
        Put16(&bytes, info + 8, c.count);
        Put32(&bytes, info + 12, static_cast<DWORD>(type));
        Put16(&bytes, type, c.parameterClass);
        Put16(&bytes, type + 2, c.type);
        Put16(&bytes, type + 4, c.rows);
        Put16(&bytes, type + 6, c.columns);
        Put16(&bytes, type + 8, c.elements);
    }
    for (size_t i = 0; i < constants.size(); ++i)
        Put32(&bytes, kHeaderBytes + i * kConstantInfoBytes, AppendString(&bytes, constants[i].name));
    Put32(&bytes, 4, AppendString(&bytes, kCreatorName));
    // target must not be null, because it is converted to a std::string.
    Put32(&bytes, 24, AppendString(&bytes, target));
    while (bytes.size() % 4) bytes.push_back(0);

    // Counts the four-character code plus the block, but not the comment token itself. A 120-byte
    // block gives 1 + 30 = 31 words and the token 0x001FFFFE.
    const DWORD words = static_cast<DWORD>(1 + bytes.size() / 4);
    tokens->push_back(0xFFFEu | (words << 16));
    tokens->push_back(kConstantTableCode);
    for (size_t at = 0; at < bytes.size(); at += 4)
        tokens->push_back(static_cast<DWORD>(bytes[at]) | (static_cast<DWORD>(bytes[at + 1]) << 8) |
                          (static_cast<DWORD>(bytes[at + 2]) << 16) | (static_cast<DWORD>(bytes[at + 3]) << 24));
}

}  // namespace d3dx

HRESULT D3DXGetShaderConstantTable(const DWORD* pFunction, LPD3DXCONSTANTTABLE* ppConstantTable) {
    // Cleared before any check, so every later failure leaves the caller with null.
    if (ppConstantTable) *ppConstantTable = nullptr;
    if (!pFunction || !ppConstantTable) return D3DERR_INVALIDCALL;
    const DWORD kind = pFunction[0] >> 16;
    if (kind != 0xFFFE && kind != 0xFFFF) return D3DXERR_INVALIDDATA;
    const size_t length = d3d9::ShaderFunctionLength(pFunction, kind, 0xFFFF);
    if (length == 0) return D3DXERR_INVALIDDATA;
    // The table is a comment block; comments come before the instructions.
    for (size_t i = 1; i + 1 < length;) {
        const DWORD token = pFunction[i];
        if ((token & 0xFFFF) != 0xFFFE) break;
        const size_t words = (token >> 16) & 0x7FFF;
        // The comment must fit in the function: with length 10 and i = 1, at most 8 words may
        // follow.
        if (words > length - 1 - i) break;
        if (words >= 1 && pFunction[i + 1] == d3dx::kConstantTableCode) {
            auto* table = new (std::nothrow) ConstantTable;
            if (!table) return E_OUTOFMEMORY;
            // words includes the code, which is not part of the block. Offsets in the block
            // therefore count from the token after it, at i + 2.
            std::vector<BYTE> bytes((words - 1) * 4);
            if (!bytes.empty()) std::memcpy(bytes.data(), pFunction + i + 2, bytes.size());
            // The first constant table decides the result; if it is malformed, the search does not
            // go on to later comments.
            if (!ReadTable(bytes.data(), bytes.size(), table)) {
                table->Release();
                return D3DXERR_INVALIDDATA;
            }
            *ppConstantTable = table;
            return D3D_OK;
        }
        // Steps over the token and its payload. A comment with no words still advances by one, so
        // the loop always ends.
        i += 1 + words;
    }
    return D3DXERR_INVALIDDATA;
}
