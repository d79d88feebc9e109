// Binary zone descriptions: the reader, the writer, and the build of a zone
// from a description and back.
#include <bit>
#include <cstring>

#include "sound/include/SNDinclude.h"
#include "sound/voices/SNDvoicemanager.h"
#include "sound/zones/SNDzone.h"
#include "sound/zones/detail/SNDportalpaths.h"

namespace {

// Turns zones into packed little-endian records and back. Reading validates the header and the
// four section ranges, then fills a description whose record pointers refer to the caller's
// buffer, so that buffer must outlive its use. Building copies those records into the zone's own
// nodes, doors and surfaces, in that order because doors and surfaces name nodes by id, then links
// stacked neighbours, builds the walls and fills the path table. Writing runs the other way: the
// section writers return their byte lengths, which become the offsets stored in the header. The
// Get and Put record functions are shared by these paths, so their field offsets must stay in
// step.
uint32_t zdescReadU32(const uint8_t* p) {
    // Assembling the word byte by byte gives the same value on hosts of either byte order and at
    // unaligned addresses: bytes 50 00 00 00 (hex) read as 80.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
int32_t zdescReadI32(const uint8_t* p) { return static_cast<int32_t>(zdescReadU32(p)); }
// Reinterprets the 32 bits without converting the number, so the word 0x3F800000 becomes 1.0, not
// 1065353216.0.
float zdescReadF32(const uint8_t* p) { return std::bit_cast<float>(zdescReadU32(p)); }
void zdescWriteU32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}
void zdescWriteI32(uint8_t* p, int32_t v) { zdescWriteU32(p, static_cast<uint32_t>(v)); }
void zdescWriteF32(uint8_t* p, float v) { zdescWriteU32(p, std::bit_cast<uint32_t>(v)); }

const char k_szZoneDescBadSize[] = "The binary zone have not a valid size";

// A section of count records must lie inside the buffer, after the header.
bool zdescSectionInside(uint64_t ullOffset, uint64_t ullCount, uint64_t ullRecordSize, uint64_t ullSize) {
    if (ullCount == 0) return true;
    return ullOffset >= SND_k_ulZoneHeaderSize && ullOffset <= ullSize &&
           ullCount * ullRecordSize <= ullSize - ullOffset;
}

// A missing node is stored as SND_k_lNoId, so writing a door or surface with a null node does not
// dereference it.
int32_t zdescNodeId(const SNDNode* p) { return p ? p->m_lNodeId : SND_k_lNoId; }

}  // namespace

// ---- Records ---------------------------------------------------------------------------

SNDBinaryNode SND_fn_stGetBinaryNode(const uint8_t* pRecords, uint32_t ulIndex) {
    const uint8_t* p = pRecords + size_t(ulIndex) * SND_k_ulBinaryNodeSize;
    return {zdescReadI32(p), zdescReadF32(p + 4), zdescReadF32(p + 8), zdescReadU32(p + 12), zdescReadF32(p + 16)};
}
// The third word is the id of the first node, not its index in the node section; it is resolved
// only when the zone is built.
SNDBinarySurface SND_fn_stGetBinarySurface(const uint8_t* pRecords, uint32_t ulIndex) {
    const uint8_t* p = pRecords + size_t(ulIndex) * SND_k_ulBinarySurfaceSize;
    return {zdescReadI32(p), zdescReadU32(p + 4), zdescReadI32(p + 8), zdescReadU32(p + 12)};
}
// Both ends are node ids here; InitFromDescription turns them into pointers.
SNDBinaryDynamicOpening SND_fn_stGetBinaryOpening(const uint8_t* pRecords, uint32_t ulIndex) {
    const uint8_t* p = pRecords + size_t(ulIndex) * SND_k_ulBinaryOpeningSize;
    return {zdescReadI32(p), zdescReadI32(p + 4), zdescReadF32(p + 8), zdescReadI32(p + 12), zdescReadU32(p + 16)};
}
// Must mirror SND_fn_stGetBinaryNode offset for offset. MakeDescription relies on this when it
// reads a record, changes its position and puts it back in the same place.
void SND_fn_vPutBinaryNode(uint8_t* pRecords, uint32_t ulIndex, const SNDBinaryNode& r) {
    uint8_t* p = pRecords + size_t(ulIndex) * SND_k_ulBinaryNodeSize;
    zdescWriteI32(p, r.lId);
    zdescWriteF32(p + 4, r.fX);
    zdescWriteF32(p + 8, r.fY);
    zdescWriteU32(p + 12, r.ulKeptWord1);
    zdescWriteF32(p + 16, r.fKeptWord2);
}
void SND_fn_vPutBinarySurface(uint8_t* pRecords, uint32_t ulIndex, const SNDBinarySurface& r) {
    uint8_t* p = pRecords + size_t(ulIndex) * SND_k_ulBinarySurfaceSize;
    zdescWriteI32(p, r.lId);
    zdescWriteU32(p + 4, r.ulClosed);
    zdescWriteI32(p + 8, r.lFirstNodeId);
    zdescWriteU32(p + 12, r.ulNodeCount);
}
void SND_fn_vPutBinaryOpening(uint8_t* pRecords, uint32_t ulIndex, const SNDBinaryDynamicOpening& r) {
    uint8_t* p = pRecords + size_t(ulIndex) * SND_k_ulBinaryOpeningSize;
    zdescWriteI32(p, r.lNodeA);
    zdescWriteI32(p + 4, r.lNodeB);
    zdescWriteF32(p + 8, r.fState);
    zdescWriteI32(p + 12, r.lId);
    zdescWriteU32(p + 16, r.ulUserWord);
}

// Only for arrays this module allocated. A description filled by ReadBinaryDescription points into
// the caller's buffer and must not be passed here. The counts are left as they were, so the
// description must not be walked afterwards.
void SND_fn_vFreeZoneDescriptionArrays(SNDZoneDescription* pDesc) {
    SND_fn_vFreeSnd(const_cast<uint8_t*>(pDesc->pNodes));
    SND_fn_vFreeSnd(const_cast<uint8_t*>(pDesc->pSurfaces));
    SND_fn_vFreeSnd(const_cast<uint8_t*>(pDesc->pOpenings));
    pDesc->pNodes = pDesc->pSurfaces = pDesc->pOpenings = nullptr;
}

// ---- Reading ------------------------------------------------------------------------------

int32_t SNDZone::ReadBinaryDescription(const uint8_t* pBuffer, uint64_t ullSize, SNDZoneDescription* pDesc,
                                       SNDShortestPathRecords* pPaths, float* pfReceptionDistance,
                                       int32_t* plCellId) {
    if (!pDesc) return 0;
    // The size test must come first, because the copy below takes 80 bytes unconditionally.
    if (!pBuffer || ullSize < SND_k_ulZoneHeaderSize) {
        SND_fn_vDisplayError(0, k_szZoneDescBadSize);
        return 0;
    }
    uint8_t h[SND_k_ulZoneHeaderSize];
    std::memcpy(h, pBuffer, sizeof h);
    if (zdescReadU32(h) != SND_k_ulZoneMagic) {
        SND_fn_vDisplayError(0, "This is not a valid Binary zone description");
        return 0;
    }
    int32_t lMajor = 0, lMinor = 0, lPatch = 0;
    SND_fn_vGetVersion(&lMajor, &lMinor, &lPatch);
    // Major and minor must both match the running version exactly, so a newer description is
    // refused as well as an older one. The patch number at offset 20 is stored by the writer but
    // not compared.
    if (zdescReadU32(h + 12) != static_cast<uint32_t>(lMajor) || zdescReadU32(h + 16) != static_cast<uint32_t>(lMinor)) {
        SND_fn_vDisplayError(0, "Sound Propagation: Failed to add a binary zone description. The version number is "
                                "too old. Please re-binarize your zone description.");
        return 0;
    }
    // The counts are widened to 64 bits here so that the size arithmetic below is done without
    // 32-bit wrap.
    const uint64_t ullNodes = zdescReadU32(h + 24), ullNodeOffset = zdescReadU32(h + 28);
    const uint64_t ullSurfaces = zdescReadU32(h + 32), ullSurfaceOffset = zdescReadU32(h + 36);
    const uint64_t ullOpenings = zdescReadU32(h + 40), ullOpeningOffset = zdescReadU32(h + 44);
    const uint64_t ullEntries = zdescReadU32(h + 48), ullEntryOffset = zdescReadU32(h + 52);
    // In 64 bits the sum cannot wrap, and every section must lie inside.
    const uint64_t ullExpected = SND_k_ulZoneHeaderSize + SND_k_ulBinaryNodeSize * ullNodes +
                                 SND_k_ulBinarySurfaceSize * ullSurfaces + SND_k_ulBinaryOpeningSize * ullOpenings +
                                 SND_k_ulBinaryPathEntrySize * ullEntries;
    // The size must match exactly, so extra bytes are refused as well as missing ones. Four nodes
    // and one surface, with no doors or path entries, need 80 + 4 * 20 + 16 = 176 bytes.
    if (ullSize != ullExpected ||
        !zdescSectionInside(ullNodeOffset, ullNodes, SND_k_ulBinaryNodeSize, ullSize) ||
        !zdescSectionInside(ullSurfaceOffset, ullSurfaces, SND_k_ulBinarySurfaceSize, ullSize) ||
        !zdescSectionInside(ullOpeningOffset, ullOpenings, SND_k_ulBinaryOpeningSize, ullSize) ||
        !zdescSectionInside(ullEntryOffset, ullEntries, SND_k_ulBinaryPathEntrySize, ullSize)) {
        SND_fn_vDisplayError(0, k_szZoneDescBadSize);
        return 0;
    }
    const int32_t lCellId = zdescReadI32(h + 8);
    // A cell id of -2 means none was given. It is an error only for a caller that asks for the
    // cell id; WriteBinaryDescription stores -2, so its output has to be read with a null plCellId
    // unless the id is filled in afterwards.
    if (plCellId && lCellId == -2) {
        SND_fn_vDisplayError(0, "Undefined cell id.");
        return 0;
    }
    // Empty sections yield null instead of an offset that was not checked.
    auto section = [&](uint64_t ullOffset, uint64_t ullCount) { return ullCount ? pBuffer + ullOffset : nullptr; };
    pDesc->lZoneId = zdescReadI32(h + 4);
    pDesc->ulNodeCount = static_cast<uint32_t>(ullNodes);
    pDesc->pNodes = section(ullNodeOffset, ullNodes);
    pDesc->ulSurfaceCount = static_cast<uint32_t>(ullSurfaces);
    pDesc->pSurfaces = section(ullSurfaceOffset, ullSurfaces);
    pDesc->ulOpeningCount = static_cast<uint32_t>(ullOpenings);
    pDesc->pOpenings = section(ullOpeningOffset, ullOpenings);
    pDesc->bIsExtern = zdescReadU32(h + 56);
    pDesc->fBottom = zdescReadF32(h + 60);
    pDesc->fTop = zdescReadF32(h + 64);
    pDesc->lTopZoneId = zdescReadI32(h + 68);
    pDesc->lBottomZoneId = zdescReadI32(h + 72);
    if (pfReceptionDistance) *pfReceptionDistance = zdescReadF32(h + 76);
    if (plCellId) *plCellId = lCellId;
    if (pPaths) *pPaths = {static_cast<uint32_t>(ullEntries), section(ullEntryOffset, ullEntries)};
    return 1;
}

// ---- Writing --------------------------------------------------------------------------------

uint64_t SNDZone::GetBinarySize() const {
    // Path entries and surfaces take 16 bytes each, doors and nodes 20. The extra 4 stands for the
    // 80-byte header, as 4 * 20. One surface and four nodes give 16 + 8 * 20 = 176, the same total
    // the reader expects; a change of any record size must be made here too.
    return (uint64_t(m_oShortestPaths.GetCount()) + m_oSurfaces.GetCount()) * 16 +
           (uint64_t(m_ulOpeningCount) + m_ulNodeCount + 4) * 20;
}

// Fills bytes 0 to 3 and 8 to 55 only. The zone id at offset 4 and the words from 56 to 79 are
// left to the caller, which must set them for the header to be complete. Note that the parameters
// run surfaces first, while nodes come first in the header.
void SNDZone::WriteBinaryHeader(uint8_t* pHeader, uint32_t ulSurfaces, uint32_t ulNodes, uint32_t ulOpenings,
                                uint32_t ulEntries, uint32_t ulSurfaceOffset, uint32_t ulNodeOffset,
                                uint32_t ulOpeningOffset, uint32_t ulEntryOffset, int32_t lCellId) {
    int32_t lMajor = 0, lMinor = 0, lPatch = 0;
    SND_fn_vGetVersion(&lMajor, &lMinor, &lPatch);
    zdescWriteU32(pHeader, SND_k_ulZoneMagic);
    zdescWriteI32(pHeader + 8, lCellId);
    zdescWriteU32(pHeader + 12, static_cast<uint32_t>(lMajor));
    zdescWriteU32(pHeader + 16, static_cast<uint32_t>(lMinor));
    zdescWriteU32(pHeader + 20, static_cast<uint32_t>(lPatch));
    zdescWriteU32(pHeader + 24, ulNodes);
    zdescWriteU32(pHeader + 28, ulNodeOffset);
    zdescWriteU32(pHeader + 32, ulSurfaces);
    zdescWriteU32(pHeader + 36, ulSurfaceOffset);
    zdescWriteU32(pHeader + 40, ulOpenings);
    zdescWriteU32(pHeader + 44, ulOpeningOffset);
    zdescWriteU32(pHeader + 48, ulEntries);
    zdescWriteU32(pHeader + 52, ulEntryOffset);
}

// Returns the bytes written, which the caller adds to its offset to place the next section. The
// destination must have room for all the records; nothing is checked here.
size_t SNDZone::WriteNodeRecords(uint8_t* pDest) const {
    for (uint32_t i = 0; i < m_ulNodeCount; ++i) {
        const SNDNode& n = m_pNodes[i];
        SND_fn_vPutBinaryNode(pDest, i, {n.m_lNodeId, n.m_fX, n.m_fY, n.m_ulKeptWord1, n.m_fKeptWord2});
    }
    return size_t(m_ulNodeCount) * SND_k_ulBinaryNodeSize;
}

size_t SNDZone::WriteSurfaceRecords(uint8_t* pDest) const {
    for (uint32_t i = 0; i < m_oSurfaces.GetCount(); ++i) {
        const SNDSurface* s = m_oSurfaces[i];
        // Only the first node's id and the count are stored. The others are implied by their order
        // in the node array, so the node section must keep that order.
        SND_fn_vPutBinarySurface(pDest, i, {s->m_lId, s->m_bClosed, zdescNodeId(s->m_pFirstNode), s->m_ulNodeCount});
    }
    return size_t(m_oSurfaces.GetCount()) * SND_k_ulBinarySurfaceSize;
}

size_t SNDZone::WriteDynamicOpeningRecords(uint8_t* pDest) const {
    for (uint32_t i = 0; i < m_ulOpeningCount; ++i) {
        const SNDDynamicOpening& o = m_pOpenings[i];
        SND_fn_vPutBinaryOpening(pDest, i,
                                 {zdescNodeId(o.pNodeA), zdescNodeId(o.pNodeB), o.fState, o.lId, o.ulUserWord});
    }
    return size_t(m_ulOpeningCount) * SND_k_ulBinaryOpeningSize;
}

int32_t SNDZone::WriteBinaryDescription(uint8_t* pBuffer, uint64_t ullSize) const {
    // Offsets are 32-bit words: a zone too large for them cannot be written.
    if (!pBuffer || ullSize != GetBinarySize() || ullSize > UINT32_MAX) return 0;
    std::memset(pBuffer, 0, ullSize);
    const uint32_t ulNodeOffset = SND_k_ulZoneHeaderSize;
    // Each section starts where the previous one ended, so the order of these calls fixes the
    // layout: nodes, surfaces, doors, path entries.
    const uint32_t ulSurfaceOffset = ulNodeOffset + static_cast<uint32_t>(WriteNodeRecords(pBuffer + ulNodeOffset));
    const uint32_t ulOpeningOffset =
        ulSurfaceOffset + static_cast<uint32_t>(WriteSurfaceRecords(pBuffer + ulSurfaceOffset));
    const uint32_t ulEntryOffset =
        ulOpeningOffset + static_cast<uint32_t>(WriteDynamicOpeningRecords(pBuffer + ulOpeningOffset));
    // Since the total size was checked against GetBinarySize, what remains here is exactly 16
    // bytes per path entry.
    m_oShortestPaths.WriteRecords(pBuffer + ulEntryOffset, ullSize - ulEntryOffset);
    WriteBinaryHeader(pBuffer, m_oSurfaces.GetCount(), m_ulNodeCount, m_ulOpeningCount, m_oShortestPaths.GetCount(),
                      ulSurfaceOffset, ulNodeOffset, ulOpeningOffset, ulEntryOffset, -2);
    // These are the fields WriteBinaryHeader does not fill, at the offsets ReadBinaryDescription
    // takes them from.
    zdescWriteI32(pBuffer + 4, m_lZoneId);
    zdescWriteU32(pBuffer + 56, m_bIsExtern);
    zdescWriteF32(pBuffer + 60, m_fBottom);
    zdescWriteF32(pBuffer + 64, m_fTop);
    // Neighbours are stored by id, with -1 for none; the links are found again at build time among
    // the zones already loaded.
    zdescWriteI32(pBuffer + 68, m_pTopZone ? m_pTopZone->m_lZoneId : -1);
    zdescWriteI32(pBuffer + 72, m_pBottomZone ? m_pBottomZone->m_lZoneId : -1);
    zdescWriteF32(pBuffer + 76, m_fReceptionDistance);
    return 1;
}

// ---- Building --------------------------------------------------------------------------------

int32_t SNDZone::InitFromDescription(const SNDZoneDescription& d, const CPointerVector<SNDZone*>* pLoaded,
                                     float fReceptionDistance, const SNDShortestPathRecords* pPaths) {
    // -1 is the value that means no neighbour in the top and bottom zone ids, so no zone may bear
    // it.
    if (d.lZoneId == -1) {
        SND_fn_vDisplayError(0, "Invalid Zone Id.");
        return 0;
    }
    m_lZoneId = d.lZoneId;
    m_fReceptionDistance = fReceptionDistance;

    // Path keys hold node ids in 16 bits: larger ids would make two node
    // pairs share a key.
    if (d.bNodeIdsFromPosition && d.ulNodeCount > 0x10000u) {
        // With ids taken from position, the count alone decides: 65536 nodes get ids 0 to 65535
        // and pass, one more would need id 65536.
        SND_fn_vDisplayError(0, "A zone description has node ids outside 0 to 65535.");
        return 0;
    }
    // Stored ids are all checked before the node array is allocated, so a refusal here leaves the
    // zone without nodes.
    if (!d.bNodeIdsFromPosition)
        for (uint32_t i = 0; i < d.ulNodeCount; ++i) {
            if (SNDShortestPathTable::IsValidNodeId(SND_fn_stGetBinaryNode(d.pNodes, i).lId)) continue;
            SND_fn_vDisplayError(0, "A zone description has node ids outside 0 to 65535.");
            return 0;
        }

    // The array and its count are set before the doors and surfaces are read, because those look
    // up their nodes through GetNodeById.
    m_pNodes = SND_fn_pAllocCountedArray<SNDNode>(d.ulNodeCount);
    m_ulNodeCount = d.ulNodeCount;
    for (uint32_t i = 0; i < d.ulNodeCount; ++i) {
        const SNDBinaryNode r = SND_fn_stGetBinaryNode(d.pNodes, i);
        SNDNode& n = m_pNodes[i];
        n.m_fX = r.fX;
        n.m_fY = r.fY;
        n.m_ulKeptWord1 = r.ulKeptWord1;
        n.m_fKeptWord2 = r.fKeptWord2;
        n.m_lNodeId = d.bNodeIdsFromPosition ? static_cast<int32_t>(i) : r.lId;
        // The node keeps a pointer to its zone, so the zone must stay at the same address once
        // built.
        n.m_pZone = this;
    }

    m_pOpenings = SND_fn_pAllocCountedArray<SNDDynamicOpening>(d.ulOpeningCount);
    m_ulOpeningCount = d.ulOpeningCount;
    for (uint32_t i = 0; i < d.ulOpeningCount; ++i) {
        const SNDBinaryDynamicOpening r = SND_fn_stGetBinaryOpening(d.pOpenings, i);
        if (r.lId == VPSP_INVALID_DYN_OCC_ID) {
            SND_fn_vDisplayError(0, "-1 (VPSP_INVALID_DYN_OCC_ID) is a reserved Handle for dynamic occluder Id");
            return 0;
        }
        SNDNode* pA = GetNodeById(r.lNodeA);
        SNDNode* pB = GetNodeById(r.lNodeB);
        if (!pA || !pB) {
            SND_fn_vDisplayError(0, "A door is connected to an invalid node");
            return 0;
        }
        m_pOpenings[i] = {pA, pB, r.fState, r.lId, r.ulUserWord};
        // Both end nodes remember the door's id. A node shared by two doors keeps the id of the
        // later one in the list.
        pA->m_lOpeningId = pB->m_lOpeningId = r.lId;
    }

    for (uint32_t i = 0; i < d.ulSurfaceCount; ++i) {
        const SNDBinarySurface r = SND_fn_stGetBinarySurface(d.pSurfaces, i);
        SNDSurface* s = new (SND_fn_pvMallocSnd(sizeof(SNDSurface), 4, 0, 0, 0, "SNDSurface", 0, __FILE__, __LINE__))
            SNDSurface();
        // The surface's id may come from its position, but its first node is still looked up by
        // the id in the record.
        s->m_lId = d.bSurfaceIdsFromPosition ? static_cast<int32_t>(i) : r.lId;
        s->m_ulNodeCount = r.ulNodeCount;
        s->m_bClosed = r.ulClosed;
        s->m_pFirstNode = GetNodeById(r.lFirstNodeId);
        // Until the list has accepted the surface, nothing else refers to it, so a failed append
        // must destroy and free it here. After that the failing returns leave it in the list, as
        // part of the partly filled zone.
        if (!m_oSurfaces.Append(s)) {
            s->~SNDSurface();
            SND_fn_vFreeSnd(s);
            SND_fn_vDisplayError(10, "Not enough memory for creating new Zone");
            return 0;
        }
        // A surface's nodes follow its first node in the node array; they
        // must all be there.
        if (s->m_pFirstNode && uint64_t(s->m_pFirstNode - m_pNodes) + s->m_ulNodeCount > m_ulNodeCount) {
            SND_fn_vDisplayError(0, "A surface of the zone description runs past the end of its nodes.");
            return 0;
        }
        s->ComputeBoundingBox();
    }

    m_bLoaded = 1;
    m_bIsExtern = d.bIsExtern;
    m_fBottom = d.fBottom;
    m_fTop = d.fTop;

    // Links are made both ways, so a zone loaded later connects itself to neighbours loaded
    // earlier. The first match in the list wins on this side, while the neighbour's own link is
    // overwritten.
    if (pLoaded)
        for (uint32_t i = 0; i < pLoaded->GetCount(); ++i) {
            SNDZone* z = (*pLoaded)[i];
            if (!z || z == this) continue;
            if (d.lTopZoneId != -1 && z->m_lZoneId == d.lTopZoneId && !m_pTopZone) {
                m_pTopZone = z;
                z->m_pBottomZone = this;
            }
            if (d.lBottomZoneId != -1 && z->m_lZoneId == d.lBottomZoneId && !m_pBottomZone) {
                m_pBottomZone = z;
                z->m_pTopZone = this;
            }
        }

    // The integrity check comes before the walls, which are built from the surfaces it has to
    // accept first.
    if (!ValidDataIntegrity()) return 0;
    if (!BuildWalls()) return 0;
    // Stored path records are used when there are any; a null or empty set makes the zone compute
    // its paths instead.
    if (pPaths && pPaths->ulCount)
        m_oShortestPaths.InsertRecords(pPaths->pRecords, pPaths->ulCount);
    else
        SND_fn_vComputeZonePaths(this);
    return 1;
}

// The arrays in the output belong to the caller, who frees them with
// SND_fn_vFreeZoneDescriptionArrays. The ids-from-position flags stay 0, so the ids in the records
// count when a zone is built from it. Path entries and the reception distance are not part of a
// description and have to be carried separately.
void SNDZone::MakeDescription(SNDZoneDescription* pOut, PointTransform pfnTransform, bool bKeep) {
    SNDZoneDescription d{};
    d.lZoneId = m_lZoneId;
    d.ulNodeCount = m_ulNodeCount;
    d.ulSurfaceCount = m_oSurfaces.GetCount();
    d.ulOpeningCount = m_ulOpeningCount;
    uint8_t* pNodes = static_cast<uint8_t*>(SND_fn_pvMallocSnd(size_t(m_ulNodeCount) * SND_k_ulBinaryNodeSize));
    uint8_t* pSurfaces =
        static_cast<uint8_t*>(SND_fn_pvMallocSnd(size_t(d.ulSurfaceCount) * SND_k_ulBinarySurfaceSize));
    uint8_t* pOpenings =
        static_cast<uint8_t*>(SND_fn_pvMallocSnd(size_t(m_ulOpeningCount) * SND_k_ulBinaryOpeningSize));
    if (pNodes) WriteNodeRecords(pNodes);
    // The transform works on the fresh records, so the zone's own nodes do not move. Surfaces and
    // doors need no change, as they refer to nodes by id.
    if (pNodes && pfnTransform)
        for (uint32_t i = 0; i < m_ulNodeCount; ++i) {
            SNDBinaryNode r = SND_fn_stGetBinaryNode(pNodes, i);
            const CPoint2D p = pfnTransform(CPoint2D(r.fX, r.fY), m_lZoneId);
            r.fX = p.x;
            r.fY = p.y;
            SND_fn_vPutBinaryNode(pNodes, i, r);
        }
    if (pSurfaces) WriteSurfaceRecords(pSurfaces);
    if (pOpenings) WriteDynamicOpeningRecords(pOpenings);
    d.pNodes = pNodes;
    d.pSurfaces = pSurfaces;
    d.pOpenings = pOpenings;
    d.bIsExtern = m_bIsExtern;
    d.fBottom = m_fBottom;
    d.fTop = m_fTop;
    d.lTopZoneId = m_pTopZone ? m_pTopZone->m_lZoneId : -1;
    d.lBottomZoneId = m_pBottomZone ? m_pBottomZone->m_lZoneId : -1;
    *pOut = d;
    if (!bKeep) return;
    // The earlier kept copy must be freed before the assignment below overwrites its pointers.
    ReleaseDescription();
    m_oKeptDescription = d;
    auto copy = [](const uint8_t* p, size_t n) {
        uint8_t* q = static_cast<uint8_t*>(SND_fn_pvMallocSnd(n));
        if (q) std::memcpy(q, p, n);
        return q;
    };
    // The assignment copied the pointers of the caller's arrays. Replacing them with separate
    // copies keeps the two owners apart; otherwise both would free the same memory.
    m_oKeptDescription.pNodes = copy(pNodes, size_t(m_ulNodeCount) * SND_k_ulBinaryNodeSize);
    m_oKeptDescription.pSurfaces = copy(pSurfaces, size_t(d.ulSurfaceCount) * SND_k_ulBinarySurfaceSize);
    m_oKeptDescription.pOpenings = copy(pOpenings, size_t(m_ulOpeningCount) * SND_k_ulBinaryOpeningSize);
    m_bKeptDescription = 1;
}

void SNDZone::ReleaseDescription() {
    SND_fn_vFreeZoneDescriptionArrays(&m_oKeptDescription);
    // Clears the counts along with the pointers, so the kept description does not claim records
    // that are gone.
    m_oKeptDescription = SNDZoneDescription{};
    m_bKeptDescription = 0;
}
