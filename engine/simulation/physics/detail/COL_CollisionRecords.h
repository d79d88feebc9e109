#pragma once
// Collision data read from the bigfile: collision meshes (type 3564), single
// collision shapes (type 27118) and the readers that fill their records.
// Shape sets (type 26674, and inline in game-object records) are read in
// PHY_ShapeSetReader.h.
//
// Stored mesh body (after the entry's key list), little-endian:
//   u16 V, V x 3 f32 vertices; u16 T, T x {u16 tag, u16 three vertex
//   indexes}, T x 3 f32 normals; u8 F, u8 B, 2 bytes passed over; when F
//   bit 0 is clear a block passed over: u32 A, u32 Z, 24 bytes, A x 8 bytes,
//   Z x 2 bytes; u8 C when F bit 1 is set; u16 P, P x 8 u16 parameter ids;
//   four u32 words (membership low, high, collision low, high).
//   Its key list names the mesh's triangle list (type 3181).
// Stored shape: u16 flags, u8 kind (flags 0xFFFF with kind 7: no shape, the
//   three bytes are all there is); u8 byte; the geometry of its kind (point
//   3 f32, two points 6, sphere 4, box 6, oriented box a 4x4 matrix then
//   three half extents, capsule 7, other kinds none); u8 bone; u8 second
//   bone when flags bit 0 is set; two binary16 values; 8 u16 parameter ids;
//   four u32 collision words when flags bit 9 is set.
//
// Every count is checked against the record before anything is built: a
// record that runs short, or a triangle naming a vertex past V, is refused
// with a message, builds nothing and reads nothing past its end.
#include <cstdint>

#include "engine/foundation/base/ByteStream.h"
#include "engine/simulation/physics/detail/COL_CollisionMesh.h"
#include "engine/simulation/physics/detail/COL_Primitive.h"
#include "engine/foundation/bigfile/BIG.h"

constexpr uint16_t COL_k_CollisionMeshType = 3564;
constexpr uint16_t COL_k_ShapeType = 27118;
// Flags and kind of the stored no-shape marker.
constexpr uint16_t COL_k_NoShapeFlags = 0xFFFF;
constexpr uint8_t COL_k_NoShapeKind = 7;
// Shape flag bits read by the shape reader.
constexpr uint16_t COL_k_ShapeHasSecondBone = 0x0001;
constexpr uint16_t COL_k_ShapeHasWords = 0x0200;
// Parameter-record kind whose value words a shape without its own takes.
constexpr uint8_t COL_k_ShapeWordsRecordKind = 3;

// The bytes between the bigfile reader's data cursor and the end of its
// entry, and its keys from the key cursor up to the data (none when the key
// cursor is missing or past the data); false when the reader has no current
// entry or its data cursor lies outside the entry.
bool COL_fn_bEntryCursors(ByteReader* data, ByteReader* keys);

// ---- Meshes ------------------------------------------------------------------------------------------
// Loader of type 3564: null for an entry without data beyond its key count
// or a damaged body. The mesh becomes the entry's loaded address before its
// triangle list (the first key, which must name a type-3181 record) is
// requested into its list field; a refused request leaves the field null.
// Reference count 0.
void* COL_fn_pLoadCollisionMesh(int32_t entry, const LOA_st_LoadContext& roContext);
// One holder less (requests with flag 2 add them); the last one, or a mesh
// nobody counted, is destroyed. Null does nothing.
void COL_fn_vReleaseCollisionMesh(COL_st_CollisionMesh* mesh);
// The loader forgets the mesh when it holds it, and the mesh is freed with
// its arrays and material table. Its triangle list stays the loader's:
// lists are shared by key between meshes and carry no count, so freeing it
// with one mesh would leave the others pointing at freed memory.
void COL_fn_vDestroyCollisionMesh(COL_st_CollisionMesh* mesh);
// Lets go of the mesh's list (left to the loader, as above) and requests
// the next key of the current entry's key list (flags 0, the mesh as user
// value) into the list field. False, the field null, when no key is left,
// the key names no triangle list (with a message) or the request is
// refused; true when the list is asked for (it may arrive later).
bool COL_fn_bReloadTriangleList(COL_st_CollisionMesh* mesh);
// Reads a mesh body at the reader's data cursor into `mesh` (reset first)
// and advances the cursor past it. A damaged body leaves the mesh reset
// and the cursor where it was, with a message.
void COL_fn_vReadCollisionMesh(COL_st_CollisionMesh* mesh);
// The same over a byte reader; false (mesh reset, reader failed) when the
// body is damaged. A null mesh only checks the body.
bool COL_fn_bReadCollisionMeshFrom(ByteReader& data, COL_st_CollisionMesh* mesh);

// Accessors: the counts with their arrays (the mesh takes the array; the
// one it held is freed), and the two flag bytes.
void COL_fn_vSetMeshVertices(COL_st_CollisionMesh* mesh, uint16_t count, float* vertices);
void COL_fn_vSetMeshTriangles(COL_st_CollisionMesh* mesh, uint16_t count, COL_st_MeshTriangle* triangles);
void COL_fn_vSetMeshNormals(COL_st_CollisionMesh* mesh, float* normals);
void COL_fn_vSetMeshFlagA(COL_st_CollisionMesh* mesh, uint8_t value);
void COL_fn_vSetMeshFlagB(COL_st_CollisionMesh* mesh, uint8_t value);

// ---- Shapes ------------------------------------------------------------------------------------------
// Loader of type 27118: null for an entry without data, the no-shape
// marker or a damaged record. Reference count 0.
void* COL_fn_pLoadShape(int32_t entry, const LOA_st_LoadContext& roContext);
// Reads one shape at the reader's data cursor and advances it past the
// shape (past the three marker bytes for no shape). Null for the marker and,
// with a message and the cursor unmoved, for a damaged record.
COL_st_Primitive* COL_fn_pReadShape();

// Result of reading one shape from a byte reader.
enum COL_en_ShapeRead : uint8_t { COL_k_ShapeRead = 0, COL_k_ShapeAbsent = 1, COL_k_ShapeDamaged = 2 };
// Reads one shape; with `out` null the record is only checked. A new shape
// (reference count 0) goes to *out for COL_k_ShapeRead; the reader is
// failed for COL_k_ShapeDamaged.
COL_en_ShapeRead COL_fn_eReadShapeFrom(ByteReader& data, COL_st_Primitive** out);
