#pragma once
// The engine's cooked-mesh stream: the physics layer reads cooked triangle
// and convex meshes through it straight from the bigfile loader's load
// cursor, so that a record being loaded goes to mesh creation uncopied and
// the loader goes on right behind the cooked block.
//
// Reads are little-endian and unaligned. They are bounded by the entry
// being loaded: a read that does not fit answers zeros, leaves the cursor
// where it was and marks the stream failed, which fails the mesh made from
// it. Stores do nothing.
#include <cstdint>

#include "platform/physx/physx_api.h"

struct BIG_st_Reader;
class NxTriangleMesh;
class NxConvexMesh;

class PHY_cl_KolmReadStream final : public NxStream {
public:
    // Over the reader's data cursor, up to the end of the current entry. A
    // reader without a current entry gives a stream that has nothing to read.
    explicit PHY_cl_KolmReadStream(BIG_st_Reader* reader);
    // Over `size` bytes with a cursor of its own.
    PHY_cl_KolmReadStream(const uint8_t* data, uint32_t size);
    ~PHY_cl_KolmReadStream() override = default;
    // It may point at its own cursor: never copied.
    PHY_cl_KolmReadStream(const PHY_cl_KolmReadStream&) = delete;
    PHY_cl_KolmReadStream& operator=(const PHY_cl_KolmReadStream&) = delete;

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

    // Whether a read ran past the end.
    bool failed() const { return m_bFailed; }
    const uint8_t* cursor() const { return *m_ppucCursor; }

private:
    // False (and zeros in `out`) when n bytes are not there.
    bool take(void* out, uint32_t n) const;

    uint8_t** m_ppucCursor;           // the reader's data cursor, or m_pucOwnCursor
    const uint8_t* m_pucEnd;
    mutable uint8_t* m_pucOwnCursor = nullptr;
    mutable bool m_bFailed = false;
};

// A triangle or convex mesh of the physics SDK from the cooked block at the
// load cursor of BIG_g_pstReader; the cursor then lies behind the block.
// Null, with a message, when there is no SDK, the layer refuses the block
// or a read ran past the entry (a mesh made anyway is released).
NxTriangleMesh* PHY_fn_poCreateTriangleMeshAtCursor();
NxConvexMesh* PHY_fn_poCreateConvexMeshAtCursor();
