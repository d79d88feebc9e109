// Object groups (GRP): the group of the current object, walks along a
// group's chain of members, the nearest member or group to a point, the
// flags of groups and members, and the links between pairs of members.
//
// Groups are records of the current world; these natives read them and
// change only a member's flags byte. A null group or member answers null,
// 0 or false, as does a word that names no group (or member of one) of the
// current world, which is reported; an object that is no member (its membership word is not 1)
// has no group.
#include <cstring>
#include <iterator>

#include "ai/natives/detail/AI_NativeHelpers.h"
#include "ai/natives/AI_Natives.h"
#include "engine/foundation/math/MATH.h"
#include "engine/simulation/navigation/NAV_Building.h"
#include "engine/game/objects/OBJ.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "engine/game/world/WOR.h"
#include "engine/foundation/records/world/WOR_Record.h"

namespace {

GRP_st_Group* grpn_GroupOf(OBJ_cl_GameObject* o) {
    if (!o || o->m_ulGroupMember != 1 || !(o->m_ulIdentity & OBJ_k_Id_Extended) || !o->m_pstExtended) return nullptr;
    return o->m_pstExtended->pstGroup;
}

GRP_st_Member* grpn_Member(const GRP_st_Group* g, uint32_t index) {
    return g && g->ppstMembers && index < g->uwMemberCount ? g->ppstMembers[index] : nullptr;
}

OBJ_cl_GameObject* grpn_MemberObject(const GRP_st_Group* g, uint32_t index) {
    const GRP_st_Member* m = grpn_Member(g, index);
    return m ? m->poObject : nullptr;
}

// The current object's entry in its group: the first member holding it.
GRP_st_Member* grpn_OwnEntry() {
    OBJ_cl_GameObject* o = AI_fn_poCurrentObject();
    const GRP_st_Group* g = grpn_GroupOf(o);
    if (!g) return nullptr;
    return grpn_Member(g, NAV_fn_uwFindEntryIndexByKey(g->ppstMembers, g->uwMemberCount, o));
}

// The link of the current object's entry; null without one.
const GRP_st_Link* grpn_OwnLink() {
    const GRP_st_Member* m = grpn_OwnEntry();
    const GRP_st_Group* g = grpn_GroupOf(AI_fn_poCurrentObject());
    if (!m || m->uwLinkIndex == GRP_k_NoLink || !g->ppstLinks || m->uwLinkIndex >= g->uwLinkCount) return nullptr;
    return g->ppstLinks[m->uwLinkIndex];
}

MATH_st_Vector grpn_Position(OBJ_cl_GameObject* o) { return *OBJ_fn_pGetPosition(o); }

float grpn_SquaredDistance(const MATH_st_Vector& a, const MATH_st_Vector& b) {
    const float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
    return x * x + y * y + z * z;
}

const GRP_st_GroupTable* grpn_Table() { return WOR_g_pstCurrentWorld ? &WOR_g_pstCurrentWorld->m_stGroups : nullptr; }

// The nearest member object of one group, when nearer than *best.
void grpn_NearestIn(const GRP_st_Group* g, const MATH_st_Vector& p, float* best, OBJ_cl_GameObject** found) {
    for (uint32_t i = 0; g && i < g->uwMemberCount; ++i) {
        OBJ_cl_GameObject* o = grpn_MemberObject(g, i);
        if (!o) continue;
        const float d = grpn_SquaredDistance(grpn_Position(o), p);
        if (!*found || d < *best) {
            *best = d;
            *found = o;
        }
    }
}

// What 0x32D pushes; module-wide, as the pushed-value convention asks.
struct grpn_st_Place {
    AI_Word ulGroup;          // the group, or a sub-group's parent
    uint32_t ulParentIndex;
    uint32_t ulMemberIndex;   // 16-bit
    float afPosition[3];
};
static_assert(sizeof(grpn_st_Place) == 24);
grpn_st_Place grpn_g_stPlace{};
uint32_t grpn_g_ulPlaceFlags = 0;   // bit 0: the place record was read

// Where a sub-group lies in its parent's list: its index among the
// sub-groups, else the word of its pair entry; 0xFFFF when it is in neither.
uint32_t grpn_IndexInParent(const GRP_st_Group* parent, const GRP_st_Group* g) {
    const auto* list = parent ? static_cast<const GRP_st_SubGroupList*>(parent->pvParent) : nullptr;
    if (!list) return 0xFFFF;
    for (uint32_t i = 0; list->ppstGroups && i < list->uwCount; ++i)
        if (list->ppstGroups[i] == g) return i;
    for (uint32_t i = 0; list->pstPairs && i < list->uwPairCount; ++i)
        if (list->pstPairs[i].pstGroup == g) return list->pstPairs[i].ulWord;
    return 0xFFFF;
}

}  // namespace

AI_Word AI_Function_GRP_GetGroup(const AI_Word*) { return AI_fn_ulPointerWord(grpn_GroupOf(AI_fn_poCurrentObject())); }

AI_Word AI_Function_GRP_IsGroupMember(const AI_Word*) {
    const OBJ_cl_GameObject* o = AI_fn_poCurrentObject();
    return o && o->m_ulGroupMember == 1 ? 1 : 0;
}

AI_Word AI_Function_GRP_GetMemberIndex(const AI_Word*) {
    const GRP_st_Member* m = grpn_OwnEntry();
    return m ? m->uwMemberIndex : 0;
}

AI_Word AI_Function_GRP_GetMemberWord(const AI_Word*) {
    const GRP_st_Member* m = grpn_OwnEntry();
    return m ? m->ulWord : 0;
}

AI_Word AI_Function_GRP_GetMemberCount(const AI_Word* args) {
    const GRP_st_Group* g = AI_fn_pstWordGroup(args[0], "GRP_GetMemberCount");
    return g ? g->uwMemberCount : 0;
}

AI_Word AI_Function_GRP_GetMember(const AI_Word* args) {
    return AI_fn_ulPointerWord(grpn_MemberObject(AI_fn_pstWordGroup(args[0], "GRP_GetMember"), args[1]));
}

AI_Word AI_Function_GRP_GetNextMember(const AI_Word* args) {
    const GRP_st_Group* g = AI_fn_pstWordGroup(args[0], "GRP_GetNextMember");
    OBJ_cl_GameObject* o = AI_fn_poWordObject(args[1], "GRP_GetNextMember");
    if (!g || !g->uwMemberCount || (args[1] && !o)) return 0;
    if (!o) return AI_fn_ulPointerWord(grpn_MemberObject(g, 0));
    if (o == grpn_MemberObject(g, g->uwMemberCount - 1u))
        return (g->uwFlags & GRP_k_Wraps) ? AI_fn_ulPointerWord(grpn_MemberObject(g, 0)) : 0;
    const uint16_t i = NAV_fn_uwFindEntryIndexByKey(g->ppstMembers, g->uwMemberCount, o);
    return i == 0xFFFF ? 0 : AI_fn_ulPointerWord(grpn_MemberObject(g, i + 1u));
}

AI_Word AI_Function_GRP_GetPreviousMember(const AI_Word* args) {
    const GRP_st_Group* g = AI_fn_pstWordGroup(args[0], "GRP_GetPreviousMember");
    OBJ_cl_GameObject* o = AI_fn_poWordObject(args[1], "GRP_GetPreviousMember");
    if (!g || !g->uwMemberCount || (args[1] && !o)) return 0;
    const uint32_t last = g->uwMemberCount - 1u;
    if (!o) return AI_fn_ulPointerWord(grpn_MemberObject(g, last));
    if (o == grpn_MemberObject(g, 0))
        return (g->uwFlags & GRP_k_Wraps) ? AI_fn_ulPointerWord(grpn_MemberObject(g, last)) : 0;
    const uint16_t i = NAV_fn_uwFindEntryIndexByKey(g->ppstMembers, g->uwMemberCount, o);
    return i == 0xFFFF || i == 0 ? 0 : AI_fn_ulPointerWord(grpn_MemberObject(g, i - 1u));
}

// With a null group every live group of the current world is searched.
AI_Word AI_Function_GRP_GetNearestMember(const AI_Word* args) {
    MATH_st_Vector p;
    if (!AI_fn_bReadFiniteVector(args[1], "the point of the nearest group member", &p)) return 0;
    float best = 0.0f;
    OBJ_cl_GameObject* found = nullptr;
    if (args[0]) {
        grpn_NearestIn(AI_fn_pstWordGroup(args[0], "GRP_GetNearestMember"), p, &best, &found);
    } else if (const GRP_st_GroupTable* t = grpn_Table()) {
        for (uint32_t i = 0; i < t->ulCount; ++i) grpn_NearestIn(GRP_fn_pstLiveGroup(t, i), p, &best, &found);
    }
    return AI_fn_ulPointerWord(found);
}

// The group whose first or last member lies nearest, within the maximum.
AI_Word AI_Function_GRP_GetNearestGroup(const AI_Word* args) {
    MATH_st_Vector p;
    const GRP_st_GroupTable* t = grpn_Table();
    if (!t || !AI_fn_bReadFiniteVector(args[0], "the point of the nearest group", &p)) return 0;
    float best = AI_fn_fWordFloat(args[1]);
    const GRP_st_Group* found = nullptr;
    for (uint32_t i = 0; i < t->ulCount; ++i) {
        const GRP_st_Group* g = GRP_fn_pstLiveGroup(t, i);
        if (!g || !(g->uwFlags & GRP_k_Nearest) || !g->uwMemberCount) continue;
        OBJ_cl_GameObject* ends[2] = {grpn_MemberObject(g, 0), grpn_MemberObject(g, g->uwMemberCount - 1u)};
        for (OBJ_cl_GameObject* end : ends) {
            if (!end) continue;
            const MATH_st_Vector at = grpn_Position(end);
            const MATH_st_Vector d{at.x - p.x, at.y - p.y, at.z - p.z};
            const float distance = MATH_fn_fVectorLength(&d);
            if (distance < best) {
                best = distance;
                found = g;
            }
        }
    }
    return AI_fn_ulPointerWord(found);
}

AI_Word AI_Function_GRP_TestGroupFlags(const AI_Word* args) {
    const GRP_st_Group* g = AI_fn_pstWordGroup(args[0], "GRP_TestGroupFlags");
    return g && (g->uwFlags & args[1] & 0xFF) ? 1 : 0;
}

AI_Word AI_Function_GRP_TestMemberFlags(const AI_Word* args) {
    const GRP_st_Member* m = AI_fn_pstWordGroupMember(args[0], "GRP_TestMemberFlags");
    return m && (m->uwMemberIndex & args[1] & 0xFF) ? 1 : 0;
}

// The clear wins over the set; the high byte of the index field stays. Only
// a member entry of a live group is written.
AI_Word AI_Function_GRP_ChangeMemberFlags(const AI_Word* args) {
    GRP_st_Member* m = AI_fn_pstWordGroupMember(args[0], "GRP_ChangeMemberFlags");
    if (!m) return 0;
    const uint32_t flags = ((m->uwMemberIndex & 0xFFu) | (args[1] & 0xFFu)) & ~args[2] & 0xFFu;
    m->uwMemberIndex = static_cast<uint16_t>((m->uwMemberIndex & 0xFF00u) | flags);
    return args[0];
}

AI_Word AI_Function_GRP_IsLinkStart(const AI_Word*) {
    const GRP_st_Link* l = grpn_OwnLink();
    return l && l->poFirst == AI_fn_poCurrentObject() ? 1 : 0;
}

AI_Word AI_Function_GRP_IsLinkEnd(const AI_Word*) {
    const GRP_st_Link* l = grpn_OwnLink();
    return l && l->poSecond == AI_fn_poCurrentObject() ? 1 : 0;
}

AI_Word AI_Function_GRP_GetLinkedObject(const AI_Word*) {
    const GRP_st_Link* l = grpn_OwnLink();
    const OBJ_cl_GameObject* o = AI_fn_poCurrentObject();
    if (!l) return 0;
    if (l->poFirst == o) return AI_fn_ulPointerWord(l->poSecond);
    return l->poSecond == o ? AI_fn_ulPointerWord(l->poFirst) : 0;
}

AI_Word AI_Function_GRP_GetPlace(const AI_Word*) {
    OBJ_cl_GameObject* o = AI_fn_poCurrentObject();
    const GRP_st_Group* g = grpn_GroupOf(o);
    grpn_st_Place place{};
    place.ulMemberIndex = g ? NAV_fn_uwFindEntryIndexByKey(g->ppstMembers, g->uwMemberCount, o) : 0xFFFFu;
    place.ulParentIndex = 0xFFFF;
    if (g && (g->uwFlags & GRP_k_TopGroup)) {
        place.ulGroup = AI_fn_ulPointerWord(g);
        place.ulParentIndex = 0;
    } else if (g && (g->uwFlags & GRP_k_SubGroup)) {
        const auto* parent = static_cast<const GRP_st_Group*>(g->pvParent);
        place.ulGroup = AI_fn_ulPointerWord(parent);
        place.ulParentIndex = grpn_IndexInParent(parent, g);
    }
    if (o) std::memcpy(place.afPosition, OBJ_fn_pGetPosition(o), sizeof(place.afPosition));
    grpn_g_stPlace = place;
    grpn_g_ulPlaceFlags |= 1u;
    return AI_fn_ulReturnPushedValue(&grpn_g_stPlace, sizeof(grpn_g_stPlace));
}

const AI_st_NativePair* AI_fn_pNativesGRP(size_t* pCount) {
    static constexpr AI_st_NativePair kEntries[] = {
        AI_NATIVE(0x320, GRP_GetMemberIndex, "h:"),
        AI_NATIVE(0x321, GRP_GetNearestMember, "o:pp"),
        AI_NATIVE(0x322, GRP_GetNextMember, "o:po"),
        AI_NATIVE(0x323, GRP_GetPreviousMember, "o:po"),
        AI_NATIVE(0x324, GRP_GetGroup, "p:"),
        AI_NATIVE(0x325, GRP_IsGroupMember, "b:"),
        AI_NATIVE(0x326, GRP_TestGroupFlags, "b:pi"),
        AI_NATIVE(0x327, GRP_TestMemberFlags, "b:pi"),
        AI_NATIVE(0x328, GRP_ChangeMemberFlags, "p:pii"),
        AI_NATIVE(0x329, GRP_GetMemberCount, "h:p"),
        AI_NATIVE(0x32A, GRP_IsLinkStart, "b:"),
        AI_NATIVE(0x32B, GRP_IsLinkEnd, "b:"),
        AI_NATIVE(0x32C, GRP_GetLinkedObject, "o:"),
        AI_NATIVE(0x32D, GRP_GetPlace, "x:"),
        AI_NATIVE(0x32E, GRP_GetNearestGroup, "p:pf"),
        AI_NATIVE(0x32F, GRP_GetMember, "o:pi"),
        AI_NATIVE(0x330, GRP_GetMemberWord, "i:"),
    };
    *pCount = std::size(kEntries);
    return kEntries;
}
