#pragma once
// The template side of the world manager that the game-object loader fills:
// the two template switches, the link table of template instances and the
// world entries of the objects the instances are made from. It lives with the
// objects because the object module cannot call into the world module; the
// world side reads it through this header.
//
// A link entry holds one reference on its child and one on its template
// (the template is requested into the entry's slot with the loader's
// reference flag, so the slot may be filled later). A world entry holds one
// reference on its object. Entries are single heap records that never move
// while loads are pending into their slots.
#include <cstdint>

#include "engine/foundation/base/BAS.h"

struct OBJ_cl_GameObject;

struct WOR_st_WorldEntry {
    OBJ_cl_GameObject* poObject;
    uint8_t ucVariant;          // selected variant
    uint8_t ucCount;            // variant count; bit 7: a second array follows
    uint8_t ucSecondArray;      // 1 when ppvSecondVariants holds keys' records
    uint8_t ucSlotCount;        // slots of each array
    void** ppvVariants;         // engine heap, ucSlotCount slots
    void** ppvSecondVariants;   // engine heap, ucSlotCount slots
};

struct WOR_st_ObjectLink {
    uint16_t uwReferenceCount;
    OBJ_cl_GameObject* poChild;
    OBJ_cl_GameObject* poParent;    // the template, loaded into this slot
    void* pvSettings;
    uint8_t ucVariant;
    uint8_t ucCount;                // without bit 7
    uint16_t uwValue;
    uint16_t* puwRecords;           // ucCount - 1 records holding uwValue (engine heap)
};

struct WOR_st_TemplateTable {
    uint8_t ucTemplateSwitch1;      // both on: records may name templates
    uint8_t ucTemplateSwitch2;      // on: visual variants are read
    BAS_st_Array<WOR_st_ObjectLink*> stLinks;
    BAS_st_Array<WOR_st_WorldEntry*> stEntries;
};
extern WOR_st_TemplateTable WOR_g_stTemplateTable;

inline bool WOR_fn_bTemplatesOn() {
    return WOR_g_stTemplateTable.ucTemplateSwitch1 && WOR_g_stTemplateTable.ucTemplateSwitch2;
}
// The world entry whose object is this one, null when none.
WOR_st_WorldEntry* WOR_fn_poFindWorldEntry(OBJ_cl_GameObject* poObject);
// A new world entry for the object (one reference taken).
WOR_st_WorldEntry* WOR_fn_poNewWorldEntry(OBJ_cl_GameObject* poObject);
// A new link entry for a child object (reference count 1, one reference on
// the child); its template slot is empty.
WOR_st_ObjectLink* WOR_fn_poNewLinkEntry(OBJ_cl_GameObject* poChild);
// Variant arrays of a world entry: n empty slots each.
void WOR_fn_vSetWorldEntrySlots(WOR_st_WorldEntry* pstEntry, uint8_t n);
// Variant records of a link entry: count - 1 records holding its value.
void WOR_fn_vSetLinkVariants(WOR_st_ObjectLink* pstLink, uint8_t ucVariant, uint8_t ucCount);
// For a loader that gives up on an object it is building, once it has
// withdrawn the requests it made: the object's own world entry and the link
// entries made for it go, dropping the references they held (on the object
// and on its template) without releasing anything, as they were taken.
void WOR_fn_vForgetObjectEntries(OBJ_cl_GameObject* poObject);
// Releases every entry and the references they hold; both switches stay.
void WOR_fn_vClearTemplateTable();
// Relocation step of the table: both arrays, every entry and what it points to.
void WOR_fn_vRelocateTemplateTable();
