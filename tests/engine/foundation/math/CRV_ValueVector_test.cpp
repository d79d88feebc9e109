// Curve-value vectors: constant components, copies that own their data, and
// constants set only on constant components.
#include <gtest/gtest.h>

#include "engine/foundation/math/detail/CRV_ValueVector.h"

namespace {

TEST(CRV_ValueVector, InitCopySetAndFree) {
    CRV_st_Value v[4];
    CRV_fn_vInitVector4(v);
    for (const CRV_st_Value& c : v) {
        EXPECT_EQ(c.ucKind, CRV_k_Constant);
        EXPECT_EQ(c.ucOwns, 1);
        EXPECT_EQ(c.fConstant, 0.0f);
    }
    CRV_fn_vSetKind(CRV_fn_pVectorComponent(v, 2), CRV_k_KeyCurve);
    CRV_fn_vSetConstant(&v[2], 5.0f);  // a key curve is left alone
    EXPECT_EQ(v[2].ucKind, CRV_k_KeyCurve);
    CRV_fn_vSetConstant(&v[1], 2.5f);
    EXPECT_EQ(v[1].fConstant, 2.5f);

    CRV_st_Value copy[4];
    CRV_fn_vInitVector4(copy);
    EXPECT_EQ(CRV_fn_vCopyVector4(copy, v), copy);
    EXPECT_EQ(copy[1].fConstant, 2.5f);
    EXPECT_EQ(copy[2].ucKind, CRV_k_KeyCurve);
    EXPECT_NE(copy[2].pvData, v[2].pvData);  // the copy owns data of its own
    CRV_fn_vFreeVector4(copy);
    CRV_fn_vFreeVector4(v);
    EXPECT_EQ(v[2].ucKind, CRV_k_Constant);

    CRV_st_Value two[2];
    CRV_fn_vInitVector2(two);
    CRV_fn_vSetConstant(&two[1], -1.0f);
    CRV_st_Value three[3];
    CRV_fn_vInitVector3(three);
    CRV_fn_vCopyVector2(three, two);
    EXPECT_EQ(three[1].fConstant, -1.0f);
    EXPECT_EQ(three[2].fConstant, 0.0f);
    CRV_fn_vFreeVector3(three);
    CRV_fn_vFreeVector2(two);
}

}  // namespace
