#pragma once
// Template instances taking over their template, and the link records
// (identity 0x02000000: the objects and navshapes that travel with an
// object) with their merge.
//
// A link record is an OBJ_st_LinkedObjects on the engine heap: u16 object
// count, u8 navshape count, a flag byte, a 32-bit value, then the object
// pointers followed by the navshape pointers. Each object entry holds one
// reference; each navshape entry holds one.
#include <cstdint>

#include "engine/foundation/base/ByteStream.h"
#include "engine/game/objects/detail/OBJ_GameObject.h"

struct WOR_st_ObjectLink;
struct WOR_st_WorldEntry;
struct WOR_cl_World;

// Flag byte of a link record.
constexpr uint8_t OBJ_k_Link_NullsDropped = 0x10;
constexpr uint8_t OBJ_k_Link_MergeKeep = 0x20;

struct MAT_st_Material;
struct MAT_cl_Texture;

// What a template instance's link entry may carry for its visual besides
// the template's: the light-group mask, four visual flags, the LOD byte, one
// material per model element, the texture, the settings word and the second
// float setting. Each element entry is counted (its material holds one
// reference of the entry); applying the record gives the entries back.
struct OBJ_st_TemplateSettingsEntry {
    uint16_t uwCount;
    MAT_st_Material* pstMaterial;
};
struct OBJ_st_TemplateSettings {
    uint16_t uwLightMask;
    uint32_t ulFlags;                                   // visual flags 0x800, 0x1000, 0x8000, 0x4000000
    uint8_t ucLodByte;
    uint8_t ucElementCount;
    OBJ_st_TemplateSettingsEntry** ppstEntries;          // engine heap, ucElementCount entries, null ones allowed
    MAT_cl_Texture* pstTexture;                          // one reference; null: none
    uint32_t ulWord;
    float fValue;
};
// Visual flags a settings record sets or clears.
constexpr uint32_t OBJ_k_Settings_VisualFlags = 0x04009800u;

// Copies the settings onto the object's visual (nothing without one): mask,
// flags (each through the visual's flag setter; 0x8000 mirrored into the
// file flags, and with 0x4000000 the LOD byte into both LOD bytes; the group
// byte is cleared when the file flags lack 0x4000000), the element
// materials when the record has as many elements as the model (the model is
// made the visual's own first, so the template keeps its materials), the
// texture (the visual's old one released), the word and the float. Then the
// record's element entries are given back (count - 1; at zero the material
// is released and the entry freed) and the list freed.
void OBJ_fn_vApplyTemplateSettings(OBJ_cl_GameObject* object, OBJ_st_TemplateSettings* settings);
// Relocation step of a settings record: its entry list, each entry and its
// material, and its texture.
void OBJ_fn_vRelocateTemplateSettings(OBJ_st_TemplateSettings* settings);

// A record with room for n objects and m navshapes, every pointer null.
OBJ_st_LinkedObjects* OBJ_fn_pstNewLinkRecord(uint16_t n, uint8_t m);
// Reads a record from the record's data and key cursors: u16 n, u8 m, u8
// flags, u32 value (data), then n object keys and m navshape keys (keys).
// Each key other than -1 is requested into its slot (objects with a
// reference, navshapes without). Null when the cursors run out; nothing is
// requested then.
OBJ_st_LinkedObjects* OBJ_fn_pstLoadLinkRecord(ByteReader& data, ByteReader& keys);
// Steps over a record as OBJ_fn_pstLoadLinkRecord reads it.
void OBJ_fn_vSkipLinkRecord(ByteReader& data, ByteReader& keys);
// A copy. Shared: the same objects with one more reference each, the same
// navshapes. Otherwise each object is a new copy (two references: one for
// the caller, one for the record; first control byte bits 0 and 1 cleared),
// each navshape a copy for the new objects, and the value that of the
// owner's key (-1 when the owner is absent or not in the bigfile).
OBJ_st_LinkedObjects* OBJ_fn_pstCopyLinkRecord(OBJ_st_LinkedObjects* record, OBJ_cl_GameObject* owner, bool share);
// Releases each object the record holds and frees it; its navshapes are
// the caller's to release.
void OBJ_fn_vReleaseLinkRecord(OBJ_st_LinkedObjects* record);
// Compacts the record in place: null object and navshape entries go, the
// others keep their order; the flag byte gets bit 4 when any went.
void OBJ_fn_vDropNullLinks(OBJ_st_LinkedObjects* record);
// Stores an object at an object index (one reference taken) and releases the
// one that was there. An index past the object count does nothing.
void OBJ_fn_vSetLink(OBJ_st_LinkedObjects* record, uint32_t index, OBJ_cl_GameObject* object);

// The link entry whose child is the object; null when none.
WOR_st_ObjectLink* OBJ_fn_pstFindLinkOfChild(const OBJ_cl_GameObject* object);

// Copies the template's components onto the object (the template is the
// entry's parent). Without a world entry of the template, the object and the
// template only lose their component bits.
void OBJ_fn_vApplyTemplate(OBJ_cl_GameObject* object, WOR_st_ObjectLink* link, WOR_st_WorldEntry* templateEntry);
// Merges the template's link record into the object's. With a world, the
// objects that join or leave the record join or leave the world.
void OBJ_fn_vMergeLinkRecord(OBJ_cl_GameObject* object, OBJ_cl_GameObject* templateObject, WOR_cl_World* world);
// For a pending child: merges its parent's link record and puts its
// transforms in order.
void OBJ_fn_vTakeOverLinks(WOR_st_ObjectLink* link, OBJ_cl_GameObject* child);

// The walks over the link table; a pending parent is always processed before
// its child. The world start calls the last two for every pending object.
void OBJ_fn_vUpdateLinkFromParent(WOR_st_ObjectLink* link);
void OBJ_fn_vUpdateObjectLinks(OBJ_cl_GameObject* object);
void OBJ_fn_vApplyTemplates(OBJ_cl_GameObject* object);
