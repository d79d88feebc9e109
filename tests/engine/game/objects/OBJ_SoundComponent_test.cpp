// The sound component as the object code and the sound interface read it:
// present only when the identity holds both the extension bit and the sound
// bit, whatever the extension record holds.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/foundation/records/object/OBJ_Records.h"

namespace {

TEST(SoundComponent, NeedsBothIdentityBits) {
    auto* component = reinterpret_cast<SND_tdstObjectSoundComponent*>(uintptr_t(0xC0FFEE0));
    OBJ_st_Extended extension;
    std::memset(static_cast<void*>(&extension), 0, sizeof(extension));
    extension.pstSound = component;

    struct Case {
        const char* what;
        OBJ_fl_Identity identity;
        bool withExtension;
        bool expected;
    };
    const Case cases[] = {
        {"both bits", OBJ_k_Id_Extended | OBJ_k_Id_Sound, true, true},
        {"both bits among others", 0xFFFFFFFFu, true, true},
        {"the extension bit alone", OBJ_k_Id_Extended, true, false},
        {"the sound bit alone", OBJ_k_Id_Sound, true, false},
        {"neither", 0, true, false},
        {"every other bit", ~(OBJ_k_Id_Extended | OBJ_k_Id_Sound), true, false},
        {"both bits but no extension record", OBJ_k_Id_Extended | OBJ_k_Id_Sound, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OBJ_cl_GameObject object;
        std::memset(static_cast<void*>(&object), 0, sizeof(object));
        object.m_ulIdentity = c.identity;
        object.m_pstExtended = c.withExtension ? &extension : nullptr;
        EXPECT_EQ(OBJ_fn_pGetSoundComponent(&object), c.expected ? component : nullptr);
    }
    EXPECT_EQ(OBJ_fn_pGetSoundComponent(nullptr), nullptr);
}

}  // namespace
