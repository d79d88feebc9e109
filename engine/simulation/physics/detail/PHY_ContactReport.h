#pragma once
// The scene's contact report. For each actor pair whose reporting the scene
// switched on, it keeps which object a game object with a contact-state
// record touches, and appends one entry per contact point to the contact
// collector of every dynamics object that collects (report mode 3): at most
// 128 entries a step, read by game code after the fetch.
//
// The collector is the report block of a dynamics state
// (PHY_st_DynamicsReports): its flag byte is the mode, its first array the
// entries, its second array the collector's second record.
#include <cstdint>

#include "engine/foundation/math/MATH.h"
#include "platform/physx/physx_api.h"

struct BAS_st_ArrayBase;
struct OBJ_cl_GameObject;
struct PHY_st_DynamicsReports;

constexpr uint8_t PHY_k_CollectContacts = 3;
constexpr uint32_t PHY_k_ContactEntriesMax = 128;

struct PHY_st_ContactEntry {
    MATH_st_Vector m_stPoint;
    MATH_st_Vector m_stNormal;            // of the patch the point belongs to
    float m_fSeparation;                  // zero or negative
    uint32_t m_ulSpare0;
    int16_t m_awMaterial0[8];             // word 0: side 0's engine material (-1 none); the rest all bits set
    int16_t m_awMaterial1[8];
    uint8_t m_aucShapeId[2];              // 255: no game object or no shape record
    uint8_t m_aucBodyId[2];               // 255: no game object
    uint8_t m_aucSpare1[8];
    OBJ_cl_GameObject* m_apoObject[2];    // null: no game object
    uint8_t m_aucSpare2[48];
    MATH_st_Vector m_astVelocity[2];      // each body's velocity at the point; zero without a game object
};

class PHY_cl_ContactReport : public NxUserContactReport {
public:
    // Every material unmapped.
    PHY_cl_ContactReport();
    void onContactNotify(NxContactPair& pair, NxU32 events) override;
    // Engine material number of each physics-material index; 0xFFFF (-1) none.
    uint16_t m_auwMaterialMap[256];
};

// The current scene's material map: -1 for an index of 256 or more, or
// without a scene. Setting an index of 256 or more does nothing.
int16_t PHY_fn_wContactMaterial(uint32_t index);
void PHY_fn_vSetContactMaterial(uint32_t index, int16_t number);

// The collector's arrays. A new array is empty; freeing clears the pointer.
BAS_st_ArrayBase* PHY_fn_pNewContactArray();
void PHY_fn_vFreeContactArray(PHY_st_DynamicsReports* collector);
void PHY_fn_vFreeCollectorExtra(PHY_st_DynamicsReports* collector);
// Grows an array of contact entries to a capacity, keeping its entries.
void PHY_fn_vGrowContactArray(BAS_st_ArrayBase* array, uint32_t capacity);
// Relocation of the entries' game-object pointers.
void PHY_fn_vRelocateContactArray(BAS_st_ArrayBase* array);
