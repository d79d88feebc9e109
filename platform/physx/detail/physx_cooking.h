#pragma once
// Streams, mesh descriptors, cooking and cooked meshes of the physics layer
// (included by physx.h).
//
// The cooked format is the layer's own: a tag, a version, the kind, the
// payload size and the CRC-32 of the payload (zlib's), then the payload:
// vertices, 32-bit triangle indices, per-triangle materials when present, and
// for convex meshes the hull's vertices, faces and planes; an end tag closes
// the record (a cut stream reads zeros there). Creation reads
// only through the stream and checks every count and index against the
// declared size and the CRC: damaged, truncated or oversized data gives null
// and a message.
#include <utility>
#include <vector>

#include "platform/physx/detail/physx_types.h"

class NxUserAllocator;
class NxUserOutputStream;

// Slots in order: destructor; read byte, word, dword, float, double, buffer;
// store byte, word, dword, float, double, buffer.
class NxStream {
public:
    virtual ~NxStream() = default;
    virtual NxU8 readByte() const = 0;
    virtual NxU16 readWord() const = 0;
    virtual NxU32 readDword() const = 0;
    virtual NxF32 readFloat() const = 0;
    virtual NxF64 readDouble() const = 0;
    virtual void readBuffer(void* buffer, NxU32 size) const = 0;
    virtual NxStream& storeByte(NxU8 b) = 0;
    virtual NxStream& storeWord(NxU16 w) = 0;
    virtual NxStream& storeDword(NxU32 d) = 0;
    virtual NxStream& storeFloat(NxF32 f) = 0;
    virtual NxStream& storeDouble(NxF64 f) = 0;
    virtual NxStream& storeBuffer(const void* buffer, NxU32 size) = 0;
};

// A growing memory stream for tools and tests: stores append, reads take from
// a read position; reads past the end answer zeros.
class NxMemoryStream final : public NxStream {
public:
    NxMemoryStream() = default;
    explicit NxMemoryStream(std::vector<NxU8> bytes) : bytes_(std::move(bytes)) {}
    NxU8 readByte() const override;
    NxU16 readWord() const override;
    NxU32 readDword() const override;
    NxF32 readFloat() const override;
    NxF64 readDouble() const override;
    void readBuffer(void* buffer, NxU32 size) const override;
    NxStream& storeByte(NxU8 b) override;
    NxStream& storeWord(NxU16 w) override;
    NxStream& storeDword(NxU32 d) override;
    NxStream& storeFloat(NxF32 f) override;
    NxStream& storeDouble(NxF64 f) override;
    NxStream& storeBuffer(const void* buffer, NxU32 size) override;
    const std::vector<NxU8>& bytes() const { return bytes_; }
    size_t readPosition() const { return cursor_; }
    void rewind() { cursor_ = 0; }

private:
    std::vector<NxU8> bytes_;
    mutable size_t cursor_ = 0;
};

// A bounded read stream over bytes it does not own; stores do nothing.
class NxBoundedReadStream : public NxStream {
public:
    NxBoundedReadStream(const void* data, size_t size) : data_(static_cast<const NxU8*>(data)), size_(size) {}
    NxU8 readByte() const override;
    NxU16 readWord() const override;
    NxU32 readDword() const override;
    NxF32 readFloat() const override;
    NxF64 readDouble() const override;
    void readBuffer(void* buffer, NxU32 size) const override;
    NxStream& storeByte(NxU8) override { return *this; }
    NxStream& storeWord(NxU16) override { return *this; }
    NxStream& storeDword(NxU32) override { return *this; }
    NxStream& storeFloat(NxF32) override { return *this; }
    NxStream& storeDouble(NxF64) override { return *this; }
    NxStream& storeBuffer(const void*, NxU32) override { return *this; }
    size_t readPosition() const { return cursor_; }

private:
    const NxU8* data_;
    size_t size_;
    mutable size_t cursor_ = 0;
};

enum NxMeshFlags {
    NX_MF_FLIPNORMALS = 1 << 0,
    NX_MF_16_BIT_INDICES = 1 << 1,
    NX_MF_HARDWARE_MESH = 1 << 2,
};
enum NxConvexFlags {
    NX_CF_FLIPNORMALS = 1 << 0,
    NX_CF_16_BIT_INDICES = 1 << 1,
    NX_CF_COMPUTE_CONVEX = 1 << 2,
};

struct NxSimpleTriangleMesh {
    NxU32 numVertices = 0;
    NxU32 numTriangles = 0;
    NxU32 pointStrideBytes = 0;
    NxU32 triangleStrideBytes = 0;
    const void* points = nullptr;
    const void* triangles = nullptr;
    NxU32 flags = 0;
};

struct NxTriangleMeshDesc : NxSimpleTriangleMesh {
    NxU32 materialIndexStride = 0;
    const void* materialIndices = nullptr;  // 16-bit, one per triangle
    NxHeightFieldAxis heightFieldVerticalAxis = NX_NOT_HEIGHTFIELD;
    NxReal heightFieldVerticalExtent = 0;
    NxReal convexEdgeThreshold = 0.001f;
};

struct NxConvexMeshDesc {
    NxU32 numVertices = 0;
    NxU32 numTriangles = 0;
    NxU32 pointStrideBytes = 0;
    NxU32 triangleStrideBytes = 0;
    const void* points = nullptr;
    const void* triangles = nullptr;
    NxU32 flags = 0;
};

enum NxInternalArray {
    NX_ARRAY_TRIANGLES = 0,
    NX_ARRAY_VERTICES = 1,
    NX_ARRAY_NORMALS = 2,
    NX_ARRAY_HULL_VERTICES = 3,
    NX_ARRAY_HULL_POLYGONS = 4,
};
enum NxInternalFormat {
    NX_FORMAT_NODATA = 0,
    NX_FORMAT_FLOAT = 1,
    NX_FORMAT_BYTE = 2,
    NX_FORMAT_SHORT = 3,
    NX_FORMAT_INT = 4,
};

class NxTriangleMesh {
public:
    virtual NxU32 getSubmeshCount() const = 0;
    virtual NxU32 getCount(NxU32 submesh, NxInternalArray array) const = 0;
    virtual NxInternalFormat getFormat(NxU32 submesh, NxInternalArray array) const = 0;
    virtual const void* getBase(NxU32 submesh, NxInternalArray array) const = 0;
    virtual NxU32 getStride(NxU32 submesh, NxInternalArray array) const = 0;
    virtual NxMaterialIndex getTriangleMaterial(NxTriangleID triangle) const = 0;
    virtual NxU32 getReferenceCount() = 0;

protected:
    virtual ~NxTriangleMesh() = default;
};

class NxConvexMesh {
public:
    virtual NxU32 getSubmeshCount() const = 0;
    virtual NxU32 getCount(NxU32 submesh, NxInternalArray array) const = 0;
    virtual NxInternalFormat getFormat(NxU32 submesh, NxInternalArray array) const = 0;
    virtual const void* getBase(NxU32 submesh, NxInternalArray array) const = 0;
    virtual NxU32 getStride(NxU32 submesh, NxInternalArray array) const = 0;
    virtual NxU32 getReferenceCount() = 0;

protected:
    virtual ~NxConvexMesh() = default;
};

// A continuous-collision skeleton: kept and read back.
class NxCCDSkeleton {
public:
    virtual NxU32 getVertexCount() const = 0;
    virtual const NxVec3* getVertices() const = 0;
    virtual NxU32 getReferenceCount() = 0;

protected:
    virtual ~NxCCDSkeleton() = default;
};

bool NxInitCooking(NxUserAllocator* allocator = nullptr, NxUserOutputStream* outputStream = nullptr);
void NxCloseCooking();
// Write our cooked format to the stream; false for a bad descriptor.
bool NxCookTriangleMesh(const NxTriangleMeshDesc& desc, NxStream& stream);
bool NxCookConvexMesh(const NxConvexMeshDesc& desc, NxStream& stream);
