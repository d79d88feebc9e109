// Streams, cooking into our own format, and the meshes and CCD skeletons the
// SDK creates from it.
#include <algorithm>
#include <cmath>
#include <cstring>

#include <zlib.h>

#include <LinearMath/btConvexHullComputer.h>

#include "platform/physx/detail/physx_internal.h"

// ---- Streams: little-endian whatever the host ---------------------------------------------------------
namespace {

// Builds the value by shifting, so the host's byte order plays no part: bytes 34 12 read as an
// NxU16 give 0x1234. Floating types take the bit pattern through memcpy, since a cast would
// convert the number instead. The caller guarantees sizeof(T) readable bytes.
template <class T>
T FromLittle(const NxU8* bytes) {
    uint64_t value = 0;
    for (size_t i = 0; i < sizeof(T); ++i) value |= static_cast<uint64_t>(bytes[i]) << (8 * i);
    T out;
    if constexpr (sizeof(T) == 4 && std::is_floating_point_v<T>) {
        // Narrowed first, because copying four bytes straight out of the 64-bit value would take
        // the wrong half on a big-endian host.
        const NxU32 bits = static_cast<NxU32>(value);
        std::memcpy(&out, &bits, sizeof out);
    } else if constexpr (sizeof(T) == 8 && std::is_floating_point_v<T>) {
        std::memcpy(&out, &value, sizeof out);
    } else {
        out = static_cast<T>(value);
    }
    return out;
}

// The counterpart of FromLittle. Integers go out lowest byte first, so the NxU16 0x1234 appends 34
// 12. The vector grows by exactly sizeof(T), which the cooked layout counts on.
template <class T>
void ToLittle(std::vector<NxU8>& bytes, T value) {
    uint64_t bits = 0;
    if constexpr (std::is_floating_point_v<T>) {
        std::memcpy(&bits, &value, sizeof value);
    } else {
        bits = static_cast<uint64_t>(value);
    }
    for (size_t i = 0; i < sizeof(T); ++i) bytes.push_back(static_cast<NxU8>(bits >> (8 * i)));
}

// Copies what is left (zeros past the end) and advances.
void Take(const NxU8* data, size_t size, size_t& cursor, void* out, size_t count) {
    auto* target = static_cast<NxU8*>(out);
    // The cursor may already be past the end, so it is compared before the subtraction, which
    // would otherwise wrap. With size 6, cursor 4 and count 4, two bytes are copied, two are
    // zeroed and the cursor ends at 8.
    const size_t available = cursor < size ? std::min(count, size - cursor) : 0;
    if (available) std::memcpy(target, data + cursor, available);
    if (available < count) std::memset(target + available, 0, count - available);
    // Advances by the full count even when data ran out, so every later read gives zeros as well.
    // Nothing is signalled to the caller, which is why cooked records carry an end mark.
    cursor += count;
}

// Goes through a local buffer so that a value cut off by the end of the data is completed with
// zero bytes instead of being read out of bounds.
template <class T>
T Read(const NxU8* data, size_t size, size_t& cursor) {
    NxU8 bytes[sizeof(T)];
    Take(data, size, cursor, bytes, sizeof bytes);
    return FromLittle<T>(bytes);
}

}  // namespace

// The reads are const yet move cursor_, so all readers of one stream object share a single
// position.
NxU8 NxMemoryStream::readByte() const { return Read<NxU8>(bytes_.data(), bytes_.size(), cursor_); }
NxU16 NxMemoryStream::readWord() const { return Read<NxU16>(bytes_.data(), bytes_.size(), cursor_); }
NxU32 NxMemoryStream::readDword() const { return Read<NxU32>(bytes_.data(), bytes_.size(), cursor_); }
NxF32 NxMemoryStream::readFloat() const { return Read<NxF32>(bytes_.data(), bytes_.size(), cursor_); }
NxF64 NxMemoryStream::readDouble() const { return Read<NxF64>(bytes_.data(), bytes_.size(), cursor_); }
void NxMemoryStream::readBuffer(void* buffer, NxU32 size) const {
    Take(bytes_.data(), bytes_.size(), cursor_, buffer, size);
}
// Stores append at the end and leave cursor_ alone, so what was written can then be read back from
// the same object.
NxStream& NxMemoryStream::storeByte(NxU8 b) { ToLittle(bytes_, b); return *this; }
NxStream& NxMemoryStream::storeWord(NxU16 w) { ToLittle(bytes_, w); return *this; }
NxStream& NxMemoryStream::storeDword(NxU32 d) { ToLittle(bytes_, d); return *this; }
NxStream& NxMemoryStream::storeFloat(NxF32 f) { ToLittle(bytes_, f); return *this; }
NxStream& NxMemoryStream::storeDouble(NxF64 f) { ToLittle(bytes_, f); return *this; }
NxStream& NxMemoryStream::storeBuffer(const void* buffer, NxU32 size) {
    const auto* bytes = static_cast<const NxU8*>(buffer);
    // With size zero the buffer is not looked at, so it may be null.
    if (size) bytes_.insert(bytes_.end(), bytes, bytes + size);
    return *this;
}

// The same reading rules as the memory stream, zeros past the end included, over data_ and size_
// instead of a vector.
NxU8 NxBoundedReadStream::readByte() const { return Read<NxU8>(data_, size_, cursor_); }
NxU16 NxBoundedReadStream::readWord() const { return Read<NxU16>(data_, size_, cursor_); }
NxU32 NxBoundedReadStream::readDword() const { return Read<NxU32>(data_, size_, cursor_); }
NxF32 NxBoundedReadStream::readFloat() const { return Read<NxF32>(data_, size_, cursor_); }
NxF64 NxBoundedReadStream::readDouble() const { return Read<NxF64>(data_, size_, cursor_); }
void NxBoundedReadStream::readBuffer(void* buffer, NxU32 size) const { Take(data_, size_, cursor_, buffer, size); }

namespace physx_layer {

namespace {

constexpr NxU32 kTag = 0x4d58504b;  // "KPXM"
// Closes every record: a stream read past its end answers zeros, so a record
// cut anywhere (even in a run of zero bytes) misses it.
constexpr NxU32 kEndTag = 0x444e454b;  // "KEND"
// ReadCooked accepts this number alone, so it must change whenever the payload layout does;
// otherwise old records would be read by the new rules.
constexpr NxU32 kVersion = 1;
// These values are stored in cooked records; renumbering them would make existing data look like
// the other kind.
constexpr NxU32 kKindTriangles = 1, kKindConvex = 2;
// No cooked mesh of ours is near this: a damaged header cannot ask for more.
constexpr NxU32 kPayloadCeiling = 16u << 20;
constexpr NxU32 kChunk = 64u << 10;

// A flag and not a count: one NxCloseCooking ends cooking however many times NxInitCooking was
// called.
bool g_cooking = false;

NxVec3 PointAt(const void* base, NxU32 stride, NxU32 i) {
    float xyz[3];
    // The offset is computed in size_t, since a 32-bit product could overflow on large meshes, and
    // memcpy lets the caller's points lie unaligned. Callers have checked that the base is not
    // null and the stride is at least 12.
    std::memcpy(xyz, static_cast<const NxU8*>(base) + static_cast<size_t>(i) * stride, sizeof xyz);
    return {xyz[0], xyz[1], xyz[2]};
}

// The stride steps from triangle to triangle, while the three corners lie packed inside one. With
// 16-bit indices and stride 6, corner 1 of triangle 2 is at byte 14. The result is widened, so
// cooked data has 32-bit indices whatever the source used.
NxU32 IndexAt(const void* base, NxU32 stride, bool sixteen, NxU32 triangle, int corner) {
    const NxU8* at = static_cast<const NxU8*>(base) + static_cast<size_t>(triangle) * stride;
    if (sixteen) {
        NxU16 v;
        std::memcpy(&v, at + corner * 2, sizeof v);
        return v;
    }
    NxU32 v;
    std::memcpy(&v, at + corner * 4, sizeof v);
    return v;
}

// A record is five header dwords, the payload and the end tag, so a 100-byte payload takes 124
// bytes. ReadCooked reads in this same order. The CRC covers the payload alone; the header fields
// are checked one by one instead.
void WriteCooked(NxStream& stream, NxU32 kind, const std::vector<NxU8>& payload) {
    const NxU32 crc = static_cast<NxU32>(crc32(0L, payload.data(), static_cast<uInt>(payload.size())));
    stream.storeDword(kTag).storeDword(kVersion).storeDword(kind).storeDword(static_cast<NxU32>(payload.size()));
    stream.storeDword(crc);
    stream.storeBuffer(payload.data(), static_cast<NxU32>(payload.size()));
    stream.storeDword(kEndTag);
}

bool CookingReady(const char* call) {
    if (g_cooking) return true;
    Report(NXE_INVALID_OPERATION, std::string(call) + ": NxInitCooking was not called");
    return false;
}

// Reads a cooked record's header and payload from the stream; empty with a
// message when it is not sound.
bool ReadCooked(const NxStream& stream, NxU32 kind, const char* call, std::vector<NxU8>& payload) {
    // The whole header is read before it is judged. An empty stream that answers zeros therefore
    // fails at the tag.
    const NxU32 tag = stream.readDword();
    const NxU32 version = stream.readDword();
    const NxU32 storedKind = stream.readDword();
    const NxU32 size = stream.readDword();
    const NxU32 crc = stream.readDword();
    if (tag != kTag || version != kVersion) {
        Report(NXE_INVALID_PARAMETER, std::string(call) + ": not a cooked mesh of this layer");
        return false;
    }
    if (storedKind != kind) {
        Report(NXE_INVALID_PARAMETER, std::string(call) + ": the cooked data is of another mesh kind");
        return false;
    }
    // Both cookers produce whole dwords, so any other size means damage. The ceiling is tested
    // before the payload buffer grows.
    if (size > kPayloadCeiling || size % 4 != 0) {
        Report(NXE_INVALID_PARAMETER, std::string(call) + ": cooked payload size " + std::to_string(size) +
                                          " is out of range");
        return false;
    }
    // In chunks, so that memory follows what the stream really holds
    // more closely than the header's claim.
    payload.clear();
    NxU32 left = size;
    // A size of 150000 is read as 65536, 65536 and 18928 bytes.
    while (left > 0) {
        const NxU32 chunk = std::min(left, kChunk);
        const size_t at = payload.size();
        payload.resize(at + chunk);
        stream.readBuffer(payload.data() + at, chunk);
        left -= chunk;
    }
    // Tested before the CRC, so that a record cut short is reported as truncated and not as a
    // checksum mismatch.
    if (stream.readDword() != kEndTag) {
        Report(NXE_INVALID_PARAMETER, std::string(call) + ": cooked data is truncated");
        return false;
    }
    if (static_cast<NxU32>(crc32(0L, payload.data(), static_cast<uInt>(payload.size()))) != crc) {
        Report(NXE_INVALID_PARAMETER, std::string(call) + ": cooked data is damaged (CRC mismatch)");
        return false;
    }
    return true;
}

// A bounded cursor over a checked payload.
struct Cursor {
    // A reference, so the payload has to outlive the cursor. The read methods do no bounds check
    // of their own: Has, or an exact check of the total size, must come first.
    const std::vector<NxU8>& bytes;
    size_t at = 0;
    // Subtracts instead of adding at and count, because that sum could wrap for a huge count and
    // pass.
    bool Has(size_t count) const { return at <= bytes.size() && bytes.size() - at >= count; }
    NxU32 Dword() {
        const NxU32 v = FromLittle<NxU32>(bytes.data() + at);
        at += 4;
        return v;
    }
    NxReal Float() {
        const NxReal v = FromLittle<NxReal>(bytes.data() + at);
        at += 4;
        return v;
    }
    NxU16 Word() {
        const NxU16 v = FromLittle<NxU16>(bytes.data() + at);
        at += 2;
        return v;
    }
};

// Gives one unit normal per triangle, in triangle order, from the winding: corners (0,0,0),
// (1,0,0), (0,1,0) give (0,0,1). An entry is added for every triangle, so out stays in step with
// indices. The indices must have been checked against the vertices.
void FaceNormals(const std::vector<NxVec3>& vertices, const std::vector<NxU32>& indices, std::vector<NxVec3>& out) {
    out.clear();
    for (size_t i = 0; i + 2 < indices.size(); i += 3) {
        const NxVec3 &a = vertices[indices[i]], &b = vertices[indices[i + 1]], &c = vertices[indices[i + 2]];
        NxVec3 n = (b - a).cross(c - a);
        n.normalize();
        out.push_back(n);
    }
}

// Relies on a new NxBounds3 being empty, as TriangleBox and BuildNode do; a box starting at the
// origin would stretch every result to include it.
NxBounds3 BoundsOf(const std::vector<NxVec3>& vertices) {
    NxBounds3 b;
    for (const NxVec3& v : vertices) b.include(v);
    return b;
}

bool ReadVertices(Cursor& in, NxU32 count, std::vector<NxVec3>& out) {
    // Checked before the resize, so a false count cannot make the vector large.
    if (!in.Has(static_cast<size_t>(count) * 12)) return false;
    out.resize(count);
    for (NxVec3& v : out) {
        v.x = in.Float();
        v.y = in.Float();
        v.z = in.Float();
        // A NaN would make the comparisons of the box tests and of the tree's ordering come out
        // false, so it is refused here, before any mesh exists.
        if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) return false;
    }
    return true;
}

bool ReadIndices(Cursor& in, NxU32 triangles, NxU32 vertexCount, std::vector<NxU32>& out) {
    if (!in.Has(static_cast<size_t>(triangles) * 12)) return false;
    out.resize(static_cast<size_t>(triangles) * 3);
    for (NxU32& index : out) {
        index = in.Dword();
        // FaceNormals, TriangleBox and the tree index vertices without a check; this test is what
        // allows it.
        if (index >= vertexCount) return false;
    }
    return true;
}

}  // namespace

// ---- Mesh objects ---------------------------------------------------------------------------------------
TriangleMeshImpl::TriangleMeshImpl() {
    // Paired with the destructor, which drops the label and the count again. A label left behind
    // would name whatever object is next placed at this address.
    label = MakeLabel(this, "mesh");
    LiveCount()++;
}
TriangleMeshImpl::~TriangleMeshImpl() {
    DropLabel(this);
    LiveCount()--;
}
NxU32 TriangleMeshImpl::getCount(NxU32 submesh, NxInternalArray array) const {
    // A mesh here is a single submesh, number 0; the accessors treat other numbers as having no
    // data.
    if (submesh != 0) return 0;
    switch (array) {
        // Counts triangles and not indices: 36 indices give 12.
        case NX_ARRAY_TRIANGLES: return static_cast<NxU32>(indices.size() / 3);
        case NX_ARRAY_VERTICES: return static_cast<NxU32>(vertices.size());
        case NX_ARRAY_NORMALS: return static_cast<NxU32>(normals.size());
        default: return 0;
    }
}
NxInternalFormat TriangleMeshImpl::getFormat(NxU32 submesh, NxInternalArray array) const {
    if (submesh != 0) return NX_FORMAT_NODATA;
    switch (array) {
        case NX_ARRAY_TRIANGLES: return NX_FORMAT_INT;
        case NX_ARRAY_VERTICES:
        case NX_ARRAY_NORMALS: return NX_FORMAT_FLOAT;
        default: return NX_FORMAT_NODATA;
    }
}
const void* TriangleMeshImpl::getBase(NxU32 submesh, NxInternalArray array) const {
    if (submesh != 0) return nullptr;
    switch (array) {
        // The pointer leads into the mesh's own vector and is good as long as the mesh lives. An
        // empty vector is tested for because its data() need not be null.
        case NX_ARRAY_TRIANGLES: return indices.empty() ? nullptr : indices.data();
        case NX_ARRAY_VERTICES: return vertices.empty() ? nullptr : vertices.data();
        case NX_ARRAY_NORMALS: return normals.empty() ? nullptr : normals.data();
        default: return nullptr;
    }
}
NxU32 TriangleMeshImpl::getStride(NxU32 submesh, NxInternalArray array) const {
    // One stride serves the arrays offered, as three 32-bit indices and three floats both take 12
    // bytes. Going through getFormat gives 0 for whatever that method does not know.
    return getFormat(submesh, array) == NX_FORMAT_NODATA ? 0 : 12;
}
namespace {

NxBounds3 TriangleBox(const TriangleMeshImpl& mesh, NxU32 t) {
    NxBounds3 b;
    for (int k = 0; k < 3; ++k) b.include(mesh.vertices[mesh.indices[3 * t + k]]);
    return b;
}

// The comparisons are inclusive, so boxes that just touch do meet. A triangle lying in an axis
// plane has a box of no thickness and would be missed by strict ones.
bool Meet(const NxBounds3& a, const NxBounds3& b) {
    return a.min.x <= b.max.x && b.min.x <= a.max.x && a.min.y <= b.max.y && b.min.y <= a.max.y &&
           a.min.z <= b.max.z && b.min.z <= a.max.z;
}

// Clips the stretch from 0 to maxDist against the box's three pairs of planes; the ray misses once
// nothing is left. If x allows distances 2 to 3 and y allows 4 to 5, t0 becomes 4, past t1 at 3.
// Distances are counted in lengths of d.
bool RayBoxMeet(const NxVec3& o, const NxVec3& d, NxReal maxDist, const NxBounds3& box) {
    double t0 = 0, t1 = maxDist;
    for (int i = 0; i < 3; ++i) {
        if (d[i] == 0) {
            // A ray parallel to this pair of planes cannot be divided by its zero component: it
            // either starts between them, and they cut nothing off, or misses the box. The small
            // margin, used below too, keeps rounding from losing flat boxes.
            if (o[i] < box.min[i] - 1e-6f || o[i] > box.max[i] + 1e-6f) return false;
            continue;
        }
        double a = (box.min[i] - 1e-6 - o[i]) / d[i], b = (box.max[i] + 1e-6 - o[i]) / d[i];
        // A negative direction reaches the far plane first. From 5 with direction -1, a box from 2
        // to 3 gives 3 and 2 before the swap, margin aside.
        if (a > b) std::swap(a, b);
        t0 = std::max(t0, a);
        t1 = std::min(t1, b);
        if (t0 > t1) return false;
    }
    return true;
}

// Makes the node for the stretch of mesh.order that starts at first, then splits it between two
// children, and returns the node's place in mesh.tree. A node is added before its children, so the
// root is at 0, where both queries start.
int BuildNode(TriangleMeshImpl& mesh, const std::vector<NxBounds3>& boxes, NxU32 first, NxU32 count) {
    TriangleMeshImpl::Node node;
    for (NxU32 i = first; i < first + count; ++i) {
        node.box.include(boxes[mesh.order[i]].min);
        node.box.include(boxes[mesh.order[i]].max);
    }
    // Kept as an index because the recursive calls append to the tree and may move it, which would
    // leave a reference or pointer dangling.
    const int index = static_cast<int>(mesh.tree.size());
    mesh.tree.push_back(node);
    if (count <= 4) {
        // A leaf leaves left untouched; the queries recognise a leaf by its negative left.
        mesh.tree[static_cast<size_t>(index)].first = first;
        mesh.tree[static_cast<size_t>(index)].count = count;
        return index;
    }
    const NxVec3 size = node.box.max - node.box.min;
    // Splits along the longest side, which tends to give compact children. On equal sides x wins
    // over y, and y over z.
    const int axis = size.x >= size.y && size.x >= size.z ? 0 : (size.y >= size.z ? 1 : 2);
    // Splitting by count keeps the depth logarithmic even when many triangles share one centre.
    // From five up both halves hold at least two, so the recursion ends: 10 becomes 5 and 5, then
    // 2 and 3.
    const NxU32 half = count / 2;
    // A full sort is not needed, just the lower half in front. Comparing min plus max orders the
    // boxes by centre without halving either side.
    std::nth_element(mesh.order.begin() + first, mesh.order.begin() + first + half, mesh.order.begin() + first + count,
                     [&](NxU32 a, NxU32 b) {
                         return boxes[a].min[axis] + boxes[a].max[axis] < boxes[b].min[axis] + boxes[b].max[axis];
                     });
    const int left = BuildNode(mesh, boxes, first, half);
    const int right = BuildNode(mesh, boxes, first + half, count - half);
    mesh.tree[static_cast<size_t>(index)].left = left;
    mesh.tree[static_cast<size_t>(index)].right = right;
    return index;
}

}  // namespace

// Needs vertices and indices in place and must run again if either changes. Just order is
// rearranged; the triangles keep their numbers, so materials and normals still match them.
void TriangleMeshImpl::BuildTree() {
    const NxU32 count = static_cast<NxU32>(indices.size() / 3);
    std::vector<NxBounds3> boxes(count);
    order.resize(count);
    for (NxU32 t = 0; t < count; ++t) {
        boxes[t] = TriangleBox(*this, t);
        order[t] = t;
    }
    tree.clear();
    // A mesh without triangles keeps an empty tree, which both queries test before visiting node
    // 0.
    if (count) BuildNode(*this, boxes, 0, count);
}

// Collects candidates: a triangle is reported when its own box meets the given one, which does not
// prove that the triangle does. Results come in tree order, not by number, and whatever out held
// before is discarded.
void TriangleMeshImpl::TrianglesInBox(const NxBounds3& box, std::vector<NxU32>& out) const {
    out.clear();
    if (tree.empty()) return;
    std::vector<int> stack{0};
    while (!stack.empty()) {
        const Node& node = tree[static_cast<size_t>(stack.back())];
        stack.pop_back();
        // A node's box encloses all triangles beneath it, so a miss here rules out the whole
        // branch.
        if (!Meet(node.box, box)) continue;
        if (node.left < 0) {
            for (NxU32 i = node.first; i < node.first + node.count; ++i)
                if (Meet(TriangleBox(*this, order[i]), box)) out.push_back(order[i]);
        } else {
            stack.push_back(node.left);
            stack.push_back(node.right);
        }
    }
}

void TriangleMeshImpl::TrianglesAlongRay(const NxVec3& origin, const NxVec3& dir, NxReal maxDist,
                                         std::vector<NxU32>& out) const {
    out.clear();
    if (tree.empty()) return;
    std::vector<int> stack{0};
    while (!stack.empty()) {
        const Node& node = tree[static_cast<size_t>(stack.back())];
        stack.pop_back();
        if (!RayBoxMeet(origin, dir, maxDist, node.box)) continue;
        if (node.left < 0) {
            // Leaf triangles are added without a test of their own, up to four for one box hit.
            // They come in no order of distance, so a caller looking for the nearest hit has to
            // test them all.
            for (NxU32 i = node.first; i < node.first + node.count; ++i) out.push_back(order[i]);
        } else {
            stack.push_back(node.left);
            stack.push_back(node.right);
        }
    }
}

NxMaterialIndex TriangleMeshImpl::getTriangleMaterial(NxTriangleID triangle) const {
    // The value 0xffff answers for a triangle number out of range and for a mesh cooked without
    // materials, whose list is empty.
    return triangle < materials.size() ? materials[triangle] : 0xffff;
}

ConvexMeshImpl::ConvexMeshImpl() {
    label = MakeLabel(this, "convex");
    LiveCount()++;
}
ConvexMeshImpl::~ConvexMeshImpl() {
    DropLabel(this);
    LiveCount()--;
}
NxU32 ConvexMeshImpl::getCount(NxU32 submesh, NxInternalArray array) const {
    if (submesh != 0) return 0;
    switch (array) {
        case NX_ARRAY_TRIANGLES:
        // The polygons offered are the hull's triangles, so both counts agree and a flat face with
        // four corners counts as two.
        case NX_ARRAY_HULL_POLYGONS: return static_cast<NxU32>(indices.size() / 3);
        case NX_ARRAY_VERTICES:
        case NX_ARRAY_HULL_VERTICES: return static_cast<NxU32>(vertices.size());
        case NX_ARRAY_NORMALS: return static_cast<NxU32>(normals.size());
    }
    return 0;
}
NxInternalFormat ConvexMeshImpl::getFormat(NxU32 submesh, NxInternalArray array) const {
    if (submesh != 0) return NX_FORMAT_NODATA;
    return array == NX_ARRAY_TRIANGLES ? NX_FORMAT_INT : NX_FORMAT_FLOAT;
}
const void* ConvexMeshImpl::getBase(NxU32 submesh, NxInternalArray array) const {
    if (submesh != 0) return nullptr;
    switch (array) {
        case NX_ARRAY_TRIANGLES: return indices.empty() ? nullptr : indices.data();
        case NX_ARRAY_VERTICES:
        case NX_ARRAY_HULL_VERTICES: return vertices.empty() ? nullptr : vertices.data();
        case NX_ARRAY_NORMALS: return normals.empty() ? nullptr : normals.data();
        // Polygons are given as planes, four floats for each triangle, hence the stride of 16 in
        // getStride.
        case NX_ARRAY_HULL_POLYGONS: return planes.empty() ? nullptr : planes.data();
    }
    return nullptr;
}
NxU32 ConvexMeshImpl::getStride(NxU32 submesh, NxInternalArray array) const {
    if (submesh != 0) return 0;
    return array == NX_ARRAY_HULL_POLYGONS ? 16 : 12;
}

Skeleton::Skeleton() {
    label = MakeLabel(this, "skeleton");
    LiveCount()++;
}
Skeleton::~Skeleton() {
    DropLabel(this);
    LiveCount()--;
}

// ---- The SDK's mesh calls --------------------------------------------------------------------------------
NxTriangleMesh* Sdk::createTriangleMesh(const NxStream& stream) {
    // Logged before the injected-failure test, so a call made to fail still appears in the log.
    LogCall(nullptr, "NxPhysicsSDK::createTriangleMesh", P(this), P(&stream));
    if (PHYSX_FAILS("NxPhysicsSDK::createTriangleMesh")) return nullptr;
    std::vector<NxU8> payload;
    if (!ReadCooked(stream, kKindTriangles, "NxPhysicsSDK::createTriangleMesh", payload)) return nullptr;
    Cursor in{payload};
    if (!in.Has(12)) {
        Report(NXE_INVALID_PARAMETER, "NxPhysicsSDK::createTriangleMesh: cooked counts missing");
        return nullptr;
    }
    // The declarators are evaluated left to right, so the reads follow the order in which
    // NxCookTriangleMesh wrote the counts.
    const NxU32 vertexCount = in.Dword(), triangleCount = in.Dword(), hasMaterials = in.Dword();
    // Every count against what the payload holds, before anything is sized by it.
    const uint64_t need = 12 + uint64_t{vertexCount} * 12 + uint64_t{triangleCount} * 12 +
                          (hasMaterials ? (uint64_t{triangleCount} * 2 + 3) / 4 * 4 : 0);
    std::vector<NxVec3> vertices;
    std::vector<NxU32> indices;
    // The size must match exactly: 4 vertices and 2 triangles with materials need 12 + 48 + 24 + 4
    // = 88 bytes. The sum is 64-bit, so large counts cannot wrap to a fitting value. It stands
    // first in the condition, so nothing is read under counts that do not fit.
    if (need != payload.size() || vertexCount == 0 || triangleCount == 0 || hasMaterials > 1 ||
        !ReadVertices(in, vertexCount, vertices) || !ReadIndices(in, triangleCount, vertexCount, indices)) {
        Report(NXE_INVALID_PARAMETER, "NxPhysicsSDK::createTriangleMesh: cooked counts or indices do not fit");
        return nullptr;
    }
    // The object is created once everything has been checked, so the refusals above have nothing
    // to undo.
    TriangleMeshImpl* mesh = Make<TriangleMeshImpl>();
    if (!mesh) return nullptr;
    mesh->vertices = std::move(vertices);
    mesh->indices = std::move(indices);
    if (hasMaterials) {
        mesh->materials.resize(triangleCount);
        // Needs no Has, as the exact size test has already accounted for these words.
        for (NxU16& m : mesh->materials) m = in.Word();
    }
    // Normals, bounds and tree are not stored in the record but derived here, so they must follow
    // the vertices and indices.
    FaceNormals(mesh->vertices, mesh->indices, mesh->normals);
    mesh->bounds = BoundsOf(mesh->vertices);
    mesh->BuildTree();
    triangleMeshes.push_back(mesh);
    return mesh;
}

namespace {

// Takes a mesh of this SDK out of its list and destroys it, unless a shape
// still uses it (refused with a message, as a release under a live shape
// would leave the shape reading freed geometry).
template <class Mesh>
void ReleaseUnused(std::vector<Mesh*>& meshes, Mesh* mesh, const char* call) {
    const auto found = std::find(meshes.begin(), meshes.end(), mesh);
    // A mesh not in the list, such as one released before, is ignored. The search compares
    // pointers, so nothing is read from the mesh until it is known to be listed.
    if (found == meshes.end()) return;
    if (mesh->references > 0) {
        Report(NXE_INVALID_OPERATION, std::string(call) + ": a shape still uses the mesh");
        return;
    }
    // Leaves the list before it is destroyed, so the list does not hold a dead pointer at any
    // moment.
    meshes.erase(found);
    Destroy(mesh);
}

}  // namespace

void Sdk::releaseTriangleMesh(NxTriangleMesh& nxMesh) {
    auto* mesh = static_cast<TriangleMeshImpl*>(&nxMesh);
    LogCall(nullptr, "NxPhysicsSDK::releaseTriangleMesh", P(this), P(mesh));
    ReleaseUnused(triangleMeshes, mesh, "NxPhysicsSDK::releaseTriangleMesh");
}

NxU32 Sdk::getNbTriangleMeshes() const { return static_cast<NxU32>(triangleMeshes.size()); }

NxConvexMesh* Sdk::createConvexMesh(const NxStream& stream) {
    LogCall(nullptr, "NxPhysicsSDK::createConvexMesh", P(this), P(&stream));
    if (PHYSX_FAILS("NxPhysicsSDK::createConvexMesh")) return nullptr;
    std::vector<NxU8> payload;
    if (!ReadCooked(stream, kKindConvex, "NxPhysicsSDK::createConvexMesh", payload)) return nullptr;
    Cursor in{payload};
    if (!in.Has(8)) {
        Report(NXE_INVALID_PARAMETER, "NxPhysicsSDK::createConvexMesh: cooked counts missing");
        return nullptr;
    }
    const NxU32 vertexCount = in.Dword(), triangleCount = in.Dword();
    // A triangle takes 12 bytes of indices and 16 of plane, so a tetrahedron needs 8 + 48 + 112 =
    // 168 bytes. It is also the smallest closed solid, hence the minimum of four for both counts.
    const uint64_t need = 8 + uint64_t{vertexCount} * 12 + uint64_t{triangleCount} * (12 + 16);
    std::vector<NxVec3> vertices;
    std::vector<NxU32> indices;
    if (need != payload.size() || vertexCount < 4 || triangleCount < 4 || !ReadVertices(in, vertexCount, vertices) ||
        !ReadIndices(in, triangleCount, vertexCount, indices)) {
        Report(NXE_INVALID_PARAMETER, "NxPhysicsSDK::createConvexMesh: cooked counts or indices do not fit");
        return nullptr;
    }
    ConvexMeshImpl* mesh = Make<ConvexMeshImpl>();
    if (!mesh) return nullptr;
    mesh->vertices = std::move(vertices);
    mesh->indices = std::move(indices);
    mesh->planes.resize(static_cast<size_t>(triangleCount) * 4);
    // The planes are taken as cooked, while the normals are worked out again from the winding.
    // They agree because the cooker turns both together.
    for (NxReal& value : mesh->planes) value = in.Float();
    FaceNormals(mesh->vertices, mesh->indices, mesh->normals);
    mesh->bounds = BoundsOf(mesh->vertices);
    convexMeshes.push_back(mesh);
    return mesh;
}

void Sdk::releaseConvexMesh(NxConvexMesh& nxMesh) {
    auto* mesh = static_cast<ConvexMeshImpl*>(&nxMesh);
    LogCall(nullptr, "NxPhysicsSDK::releaseConvexMesh", P(this), P(mesh));
    ReleaseUnused(convexMeshes, mesh, "NxPhysicsSDK::releaseConvexMesh");
}

NxU32 Sdk::getNbConvexMeshes() const { return static_cast<NxU32>(convexMeshes.size()); }

NxCCDSkeleton* Sdk::createCCDSkeleton(const NxSimpleTriangleMesh& mesh) {
    LogCall(nullptr, "NxPhysicsSDK::createCCDSkeleton", P(this), mesh.numVertices, mesh.numTriangles);
    // The triangles are logged but otherwise unused; a skeleton consists of its points.
    if (mesh.numVertices == 0 || !mesh.points || mesh.pointStrideBytes < 12) {
        Report(NXE_INVALID_PARAMETER, "NxPhysicsSDK::createCCDSkeleton: no points");
        return nullptr;
    }
    Skeleton* skeleton = Make<Skeleton>();
    if (!skeleton) return nullptr;
    // The points are copied, so the caller's arrays are not needed after the call.
    for (NxU32 i = 0; i < mesh.numVertices; ++i) skeleton->vertices.push_back(PointAt(mesh.points, mesh.pointStrideBytes, i));
    skeletons.push_back(skeleton);
    return skeleton;
}

void Sdk::releaseCCDSkeleton(NxCCDSkeleton& nxSkeleton) {
    auto* skeleton = static_cast<Skeleton*>(&nxSkeleton);
    LogCall(nullptr, "NxPhysicsSDK::releaseCCDSkeleton", P(this), P(skeleton));
    // Unlike a mesh, a skeleton in use is not refused: it is removed and the shapes lose it. One
    // that is not in the list is ignored.
    const auto found = std::find(skeletons.begin(), skeletons.end(), skeleton);
    if (found == skeletons.end()) return;
    skeletons.erase(found);
    // Shapes that still name it forget it rather than keep a freed pointer.
    for (Scene* scene : scenes)
        for (Actor* actor : scene->actors)
            for (ShapeCore* shape : actor->shapes)
                if (shape->ccdSkeleton == skeleton) shape->ccdSkeleton = nullptr;
    // Comes last, after the list and the shapes have let go of the pointer.
    Destroy(skeleton);
}

}  // namespace physx_layer

// ---- Cooking -------------------------------------------------------------------------------------------------
using namespace physx_layer;

bool NxInitCooking(NxUserAllocator* allocator, NxUserOutputStream* outputStream) {
    // The allocator and the stream are logged and not kept; cooking messages go through Report to
    // the current SDK's output.
    LogCall(nullptr, "NxInitCooking", P(allocator), P(outputStream));
    if (PHYSX_FAILS("NxInitCooking")) return false;
    g_cooking = true;
    return true;
}

void NxCloseCooking() {
    LogCall(nullptr, "NxCloseCooking");
    g_cooking = false;
}

bool NxCookTriangleMesh(const NxTriangleMeshDesc& desc, NxStream& stream) {
    LogCall(nullptr, "NxCookTriangleMesh", desc.numVertices, desc.numTriangles, desc.flags);
    if (PHYSX_FAILS("NxCookTriangleMesh") || !CookingReady("NxCookTriangleMesh")) return false;
    const bool sixteen = (desc.flags & NX_MF_16_BIT_INDICES) != 0;
    // Three corners of two or four bytes: the least a triangle can take, so a smaller stride would
    // make triangles overlap.
    const NxU32 indexBytes = sixteen ? 6 : 12;
    if (desc.numVertices == 0 || desc.numTriangles == 0 || !desc.points || !desc.triangles ||
        desc.pointStrideBytes < 12 || desc.triangleStrideBytes < indexBytes ||
        (desc.materialIndices && desc.materialIndexStride < 2)) {
        Report(NXE_INVALID_PARAMETER, "NxCookTriangleMesh: invalid descriptor");
        return false;
    }
    // The payload is built in memory and written at the end, so a descriptor refused halfway
    // leaves the stream untouched.
    std::vector<NxU8> payload;
    // createTriangleMesh reads vertex count, triangle count and material flag in this order, then
    // vertices, indices and materials; a change here needs the same change there.
    ToLittle(payload, desc.numVertices);
    ToLittle(payload, desc.numTriangles);
    ToLittle(payload, static_cast<NxU32>(desc.materialIndices ? 1 : 0));
    for (NxU32 i = 0; i < desc.numVertices; ++i) {
        const NxVec3 p = PointAt(desc.points, desc.pointStrideBytes, i);
        ToLittle(payload, p.x);
        ToLittle(payload, p.y);
        ToLittle(payload, p.z);
    }
    const bool flip = (desc.flags & NX_MF_FLIPNORMALS) != 0;
    for (NxU32 t = 0; t < desc.numTriangles; ++t) {
        NxU32 corner[3];
        for (int k = 0; k < 3; ++k) {
            corner[k] = IndexAt(desc.triangles, desc.triangleStrideBytes, sixteen, t, k);
            // Refused at cooking, where the mistake can be named; ReadIndices would turn the
            // record down later anyway.
            if (corner[k] >= desc.numVertices) {
                Report(NXE_INVALID_PARAMETER, "NxCookTriangleMesh: a triangle names a vertex past the count");
                return false;
            }
        }
        // Swapping two corners reverses the winding: (0, 1, 2) becomes (0, 2, 1), and the normal
        // FaceNormals derives on loading points the other way.
        if (flip) std::swap(corner[1], corner[2]);
        for (NxU32 v : corner) ToLittle(payload, v);
    }
    // The words are padded to whole dwords: three triangles give 6 bytes, stored as 8. The loader
    // rounds up the same way and requires an exact match, so the padding cannot be dropped on one
    // side.
    if (desc.materialIndices) {
        for (NxU32 t = 0; t < desc.numTriangles; ++t) {
            NxU16 m;
            std::memcpy(&m, static_cast<const NxU8*>(desc.materialIndices) + static_cast<size_t>(t) * desc.materialIndexStride,
                        sizeof m);
            ToLittle(payload, m);
        }
        while (payload.size() % 4) payload.push_back(0);
    }
    WriteCooked(stream, kKindTriangles, payload);
    return true;
}

bool NxCookConvexMesh(const NxConvexMeshDesc& desc, NxStream& stream) {
    LogCall(nullptr, "NxCookConvexMesh", desc.numVertices, desc.numTriangles, desc.flags);
    if (PHYSX_FAILS("NxCookConvexMesh") || !CookingReady("NxCookConvexMesh")) return false;
    if (desc.numVertices < 4 || !desc.points || desc.pointStrideBytes < 12) {
        Report(NXE_INVALID_PARAMETER, "NxCookConvexMesh: a hull needs at least four points");
        return false;
    }
    std::vector<float> points;
    for (NxU32 i = 0; i < desc.numVertices; ++i) {
        const NxVec3 p = PointAt(desc.points, desc.pointStrideBytes, i);
        points.insert(points.end(), {p.x, p.y, p.z});
    }
    // The hull, from the points alone (the triangles given are not needed).
    btConvexHullComputer hull;
    // The two zeros ask for no shrinking, so the hull passes through the outermost points.
    hull.compute(points.data(), 3 * sizeof(float), static_cast<int>(desc.numVertices), 0, 0);
    if (hull.vertices.size() < 4 || hull.faces.size() < 4) {
        Report(NXE_INVALID_PARAMETER, "NxCookConvexMesh: the points span no volume");
        return false;
    }
    // Points inside the hull are gone, so these vertices do not keep the numbering of the
    // descriptor.
    std::vector<NxVec3> vertices;
    for (int i = 0; i < hull.vertices.size(); ++i)
        vertices.push_back({hull.vertices[i].x(), hull.vertices[i].y(), hull.vertices[i].z()});
    std::vector<NxU32> indices;
    for (int f = 0; f < hull.faces.size(); ++f) {
        // Each face is a loop of edges; a fan from its first vertex.
        std::vector<NxU32> loop;
        const btConvexHullComputer::Edge* start = &hull.edges[hull.faces[f]];
        const btConvexHullComputer::Edge* edge = start;
        // Walks once round the face back to the starting edge. The limit on the loop's length ends
        // the walk even if the edges never lead back there.
        do {
            loop.push_back(static_cast<NxU32>(edge->getSourceVertex()));
            edge = edge->getNextEdgeOfFace();
        } while (edge != start && loop.size() <= static_cast<size_t>(hull.vertices.size()));
        // A loop of five gives (0,1,2), (0,2,3) and (0,3,4), counted by position in the loop.
        // Fewer than three vertices give no triangle.
        for (size_t k = 1; k + 1 < loop.size(); ++k) indices.insert(indices.end(), {loop[0], loop[k], loop[k + 1]});
    }
    // Outward faces: the centroid lies behind every one.
    NxVec3 centroid;
    for (const NxVec3& v : vertices) centroid += v;
    // The average of a convex hull's corners lies inside it, so it can tell the inner side of
    // every face.
    centroid *= 1.0f / static_cast<float>(vertices.size());
    std::vector<NxReal> planes;
    for (size_t i = 0; i + 2 < indices.size(); i += 3) {
        NxVec3 n = (vertices[indices[i + 1]] - vertices[indices[i]]).cross(vertices[indices[i + 2]] - vertices[indices[i]]);
        n.normalize();
        // A positive result means the normal points inward. Corners (0,0,1), (0,1,1), (1,0,1) give
        // n = (0,0,-1); with the centroid at the origin the product is 1, so two corners swap and
        // n becomes (0,0,1). Index order and normal must turn together, as the loader derives its
        // normals from the indices.
        if (n.dot(centroid - vertices[indices[i]]) > 0) {
            std::swap(indices[i + 1], indices[i + 2]);
            n = -n;
        }
        // The fourth number is the plane's distance from the origin along n, so points on it
        // satisfy n.dot(p) == d and points inside give less. In the example above it is 1.
        // Triangles of one flat face repeat its plane.
        planes.insert(planes.end(), {n.x, n.y, n.z, n.dot(vertices[indices[i]])});
    }
    std::vector<NxU8> payload;
    ToLittle(payload, static_cast<NxU32>(vertices.size()));
    ToLittle(payload, static_cast<NxU32>(indices.size() / 3));
    for (const NxVec3& v : vertices) {
        ToLittle(payload, v.x);
        ToLittle(payload, v.y);
        ToLittle(payload, v.z);
    }
    // Indices come before planes, as createConvexMesh reads them. Everything here is four bytes
    // wide, so no padding is needed.
    for (NxU32 i : indices) ToLittle(payload, i);
    for (NxReal value : planes) ToLittle(payload, value);
    WriteCooked(stream, kKindConvex, payload);
    return true;
}
