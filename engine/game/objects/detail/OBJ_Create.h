#pragma once
// Objects made at run time for the AI natives: run-time objects (status bit
// 2, removed instead of reset by a world restart), the list of texts spawned
// from string ids, and the release of an object's AI and sound state before
// a native deletes it.
#include <cstdint>

#include "engine/foundation/records/object/OBJ_Records.h"

struct OBJ_st_SpawnedText {
    int32_t lStringId;
    OBJ_cl_GameObject* poObject;   // one reference
};

struct OBJ_st_SpawnedTextList {
    OBJ_st_SpawnedText* pstEntries;   // engine heap
    uint32_t ulCapacity;
    uint32_t ulCount;
};

// Made with the object module, freed with it.
extern OBJ_st_SpawnedTextList* OBJ_g_pstSpawnedTexts;

// What the run made: the text objects created (both kinds) and the glyph
// quads their texts were laid out into when they were made. Counted for the
// run report; never reset.
struct OBJ_st_TextCounts {
    uint32_t m_ulCreated;
    uint32_t m_ulGlyphs;
};
extern OBJ_st_TextCounts OBJ_g_stTextCounts;

void OBJ_fn_vCreateSpawnedTextList();
// Clears the list, then frees the record.
void OBJ_fn_vFreeSpawnedTextList();
// Appends {string id, object}; the list takes over the caller's reference.
void OBJ_fn_vAddSpawnedText(int32_t lStringId, OBJ_cl_GameObject* poObject);
// The first entry of the id: its object, when it still lives, is taken out
// of the current world and released; the last entry moves into its place.
// An unknown id changes nothing.
void OBJ_fn_vRemoveSpawnedText(int32_t lStringId);
// Removes every entry the same way and frees the entries.
void OBJ_fn_vClearSpawnedTexts();
void OBJ_fn_vRelocateSpawnedTextList(OBJ_st_SpawnedTextList* pstList);

// A new object with status bit 2 and, with a position, placed there (null
// when the object table is full).
OBJ_cl_GameObject* OBJ_fn_poNewRuntimeObject(const MATH_st_Vector* pstPosition);
// The translation row of a full matrix, or the position vector.
void OBJ_fn_vSetPosition(OBJ_cl_GameObject* poObject, const MATH_st_Vector* pstPosition);
// A text object of the first kind: a run-time object with a full matrix
// (identity), a visual showing a text model of the text laid out with the
// font of the id (the default font when no slot has it) and a world box taken
// from that model; added to the current world, or kept with one reference of
// its own when there is none. Stored in out and returned; null when the
// object table is full.
OBJ_cl_GameObject* OBJ_fn_poCreateGameObject(OBJ_cl_GameObject** ppoOut, const char* pcText, int32_t lFontId,
                                             int32_t lLayoutValue, float fLayoutValue, float fWidth, float fHeight,
                                             uint8_t ucAlign, const float* pfAlign);
// Lays the text of such an object out again and takes its world box anew.
void OBJ_fn_vSetObjectText(OBJ_cl_GameObject* poObject, const char* pcText, int32_t lFontId, int32_t lLayoutValue,
                           float fLayoutValue, float fWidth, float fHeight, uint8_t ucAlign, const float* pfAlign);
// A text object of the second kind: a run-time object with a full matrix
// (identity), a visual showing the text with the font of the id (the default
// font when no slot has it) and a world box; added to the current world, or
// kept with one reference of its own when there is none. Stored in out and
// returned; null when the object table is full.
OBJ_cl_GameObject* OBJ_fn_poCreateGameObject2(OBJ_cl_GameObject** ppoOut, const char* pcText, int32_t lFontId,
                                              int32_t lLayoutValue, float fLayoutValue, float fWidth, float fHeight,
                                              uint8_t ucAlign, const float* pfAlign);
// Builds the text of such an object again.
void OBJ_fn_vSetObjectText2(OBJ_cl_GameObject* poObject, const char* pcText, int32_t lFontId, int32_t lLayoutValue,
                            float fLayoutValue, float fWidth, float fHeight, uint8_t ucAlign, const float* pfAlign);
// A text object of the second kind showing the loaded string table's text
// of the id (the empty text when the table lacks it), active and shown from
// the start, at (x, 0, -y) on the ground plane. Codes the 8-bit text builder
// cannot show become '?'. Null when the object table is full.
OBJ_cl_GameObject* OBJ_fn_poSpawnText(int32_t lStringId, float fX, float fY, int32_t lFontId, int32_t lLayoutValue,
                                      float fLayoutValue, float fWidth, float fHeight, uint8_t ucAlign,
                                      const float* pfAlign);
// OBJ_fn_poSpawnText, then the object is listed under the id.
void OBJ_fn_vSpawnTextListed(int32_t lStringId, float fX, float fY, int32_t lFontId, int32_t lLayoutValue,
                             float fLayoutValue, float fWidth, float fHeight, uint8_t ucAlign, const float* pfAlign);
// A run-time copy of the object placed at the position (when given), with
// run-time copies of its linked objects in place of the shared ones; reset
// and added to the current world (kept with one reference of its own when
// there is none), the linked copies too. The flag makes them active and
// shown at once. Stored in out and returned; null when the table is full.
OBJ_cl_GameObject* OBJ_fn_poDuplicateGameObject(OBJ_cl_GameObject* poSource, OBJ_cl_GameObject** ppoOut,
                                                const MATH_st_Vector* pstPosition, uint8_t ucFlag);
// Before an AI native deletes the object: its queued AI events leave the
// event queue, its message receivers are released, and its sounds stop.
void OBJ_fn_vPrepareObjectDeletion(OBJ_cl_GameObject* poObject);
