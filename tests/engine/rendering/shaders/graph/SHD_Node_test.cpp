// Shader nodes: the catalogue of the 191 types, the factory, links between
// nodes, output names and the behaviour of the node classes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "engine/rendering/shaders/detail/SHD_NodeCatalogue.h"
#include "engine/rendering/shaders/detail/SHD_NodeClasses.h"
#include "engine/rendering/shaders/detail/SHD_ShaderNode.h"
#include "tests/engine/rendering/shaders/graph/SHD_NodeKit.h"

namespace {

using nodekit::Nodes;

// Only the four float widths get a text. Everything else, which includes SHD_e_TypeUnset and
// SHD_e_TypeReserved, prints as "-", so expected strings built on this function cannot tell those
// two apart.
const char* NodeTypeText(uint32_t type) {
    switch (type) {
        case SHD_e_TypeFloat2:
            return "F2";
        case SHD_e_TypeFloat3:
            return "F3";
        case SHD_e_TypeFloat4:
            return "F4";
        case SHD_e_TypeFloat:
            return "F1";
        default:
            return "-";
    }
}

// The inputs of a node as the catalogue writes them ("F4:0 F1:2"), "-" for none.
std::string NodeInputsText(const SHD_cl_ShaderNode* node) {
    std::string text;
    for (uint32_t i = 0; i < node->ulGetInputCount(); ++i) {
        if (i) text += ' ';
        text += std::string(NodeTypeText(node->ulGetInputType(i))) + ":" + std::to_string(node->ulGetInputDomain(i));
    }
    return text.empty() ? "-" : text;
}

// Passes true to ulGetOutputType so the declared type is printed; with false, a node such as
// VertexUVToPixelUV answers with a type that follows its used components. Unlike the inputs there
// is no "-" for an empty list. An untyped output still prints its domain, which is why
// eSID_Unknown expects "-:0" and not "-".
std::string NodeOutputsText(const SHD_cl_ShaderNode* node) {
    std::string text;
    for (uint32_t o = 0; o < node->ulGetOutputCount(); ++o) {
        if (o) text += ' ';
        text += std::string(NodeTypeText(node->ulGetOutputType(o, true))) + ":" +
                std::to_string(node->ulGetOutputDomain(o));
    }
    return text;
}

// Every id: the factory makes a node whose descriptor is the id's row, whose
// enumerator name leads back to the id, and whose inputs and outputs are the
// row's shape.
TEST(ShaderNodeCatalogue, EveryIdFromFactoryToDescriptorAndBack) {
    std::set<std::string> names;
    for (uint32_t id = 0; id < SHD_k_NodeTypeCount; ++id) {
        SCOPED_TRACE(id);
        Nodes nodes;
        SHD_cl_ShaderNode* node = nodes.make(id);
        // Fatal on purpose, because the lines below dereference the node. A failed ASSERT leaves
        // the whole test, so the ids after a failing one are not checked in that run.
        ASSERT_NE(node, nullptr);
        const SHD_st_NodeDescriptor* row = node->pstGetDescriptor();
        // Compares addresses, not contents: the node has to point at the catalogue's own row, and
        // a copy with equal values would fail.
        ASSERT_EQ(row, SHD_fn_pstGetNodeDescriptor(id));
        EXPECT_EQ(row->ulTypeId, id);
        EXPECT_EQ(node->ulGetTypeId(), id);
        // SHD_fn_szNodeName gives the name without its prefix while the row stores it with the
        // prefix, so "MUL" has to pair with "eSID_MUL". The next check takes the prefixed form
        // back to the id.
        EXPECT_EQ(std::string("eSID_") + SHD_fn_szNodeName(id), row->szEnumName);
        EXPECT_EQ(SHD_fn_lFindNodeType(row->szEnumName), static_cast<int32_t>(id));
        // insert().second is false when the set already holds the name, so a duplicate fails at
        // the later of the two ids.
        EXPECT_TRUE(names.insert(row->szEnumName).second) << "enumerator names are unique";
        EXPECT_EQ(node->bIsRoot(), id == eSID_Output || id == eSID_MainOutput);

        const SHD_st_NodeShape* shape = SHD_fn_pstGetNodeShape(id);
        // Has to hold before the loop below, which indexes by the shape's count and dereferences
        // pstGetInput(i); that call returns null for an index past the node's inputs.
        ASSERT_EQ(node->ulGetInputCount(), shape->ucInputCount);
        EXPECT_EQ(node->ulGetOutputCount(), shape->ucOutputCount);
        for (uint32_t i = 0; i < shape->ucInputCount; ++i) {
            EXPECT_EQ(node->ulGetInputType(i), shape->aucInputTypes[i]);
            EXPECT_EQ(node->pstGetInput(i)->poSource, nullptr);
        }
        // At least the base size and not equal to it, because node classes may add fields of their
        // own.
        EXPECT_GE(node->ulGetSize(), sizeof(SHD_cl_ShaderNode));
        // A new node counts as visited until vClearVisited sets the flag to 0, so a walk that
        // relies on this flag needs the clear first.
        EXPECT_EQ(node->m_ucVisited, 1);
        // The comparison yields a bool that promotes to 0 or 1, so the branch flag must be exactly
        // 1 for these two types; another non-zero value would fail.
        EXPECT_EQ(node->m_ucBranchNode, id == eSID_ConditionalMUL || id == eSID_SLShadowTermMUL);
    }
}

TEST(ShaderNodeCatalogue, IdsBeyondTheTableMakeNothing) {
    // 191 is the first id past the table, whose ids run from 0 to 190. 0xFFFFFFFF would become -1
    // in a signed comparison and slip under an upper bound, so it checks that the range test is
    // unsigned.
    for (uint32_t id : {191u, 192u, 0xFFFFu, 0xFFFFFFFFu}) {
        EXPECT_EQ(SHD_fn_poCreateShaderNode(id, nullptr), nullptr);
        EXPECT_EQ(SHD_fn_pstGetNodeDescriptor(id), nullptr);
        EXPECT_EQ(SHD_fn_pstGetNodeShape(id), nullptr);
    }
}

// Inputs and outputs of the catalogue rows that differ from the common shape.
TEST(ShaderNodeCatalogue, InputsAndOutputsOfTheCatalogue) {
    struct Case {
        uint32_t id;
        // One "type:domain" entry for each input, in input order, so the position in the string is
        // the input index. A lone "-" means no inputs, while "-:0" is an input that exists but has
        // none of the float types, like the third one of eSID_ShadowTermSunLight.
        const char* inputs;
        const char* outputs;
    } cases[] = {
        {eSID_Unknown, "-", "-:0"},
        {eSID_Output, "F1:0 F4:0 F1:0 F1:0", "F4:0"},
        {eSID_ShadowTermSunLight, "F4:0 F4:0 -:0", "F3:0"},
        {eSID_MainOutput,
         "F3:0 F3:0 F4:0 F4:0 F4:0 F4:0 F4:0 F1:0 F1:2 F1:2 F1:0 F1:0 F4:0 F1:0 F1:0 F1:3 F1:0 F1:0 F3:0 F3:0 "
         "F3:0 F1:0 F1:6",
         "-:0"},
        {eSID_ExtrusionMap, "F4:1 F4:0 F4:0 F4:0", "F4:0 F4:0"},
        {eSID_MaterialColor_Emissive, "-", "F4:0 F4:5"},
        {eSID_MaterialInput, "-", "F4:0 F4:5"},
        {eSID_DiffuseAndSpecularLighting, "F3:0 F4:0 F4:0 F4:0 F4:0 F1:0 F4:0", "F4:0 F4:0"},
        {eSID_VertexWave, "F2:4 F2:4 F1:4 F1:4", "F3:4 F3:4 F3:4 F3:4"},
        {eSID_VertexUVToPostTransform, "F3:4", "F1:6"},
        {eSID_ConstantVertexColor, "-", "F3:5"},
        {eSID_ConstantUVWQ, "-", "F4:1"},
        {eSID_OffsetBumpWithInput, "F2:1 F1:0", "F4:1"},
        {eSID_VertexUVBoxAnimBlendPingPong, "F4:4 F1:4 F1:4", "F4:4 F4:4"},
        {eSID_ParticleSinusFXNoNormal, "F3:4 F3:4 F3:4", "F1:3"},
        {eSID_SLShadowTermMUL, "F3:0 F4:0", "F4:0"},
    };
    Nodes nodes;
    for (const Case& c : cases) {
        SHD_cl_ShaderNode* node = nodes.make(c.id);
        SCOPED_TRACE(SHD_fn_szNodeName(c.id));
        EXPECT_EQ(NodeInputsText(node), c.inputs);
        EXPECT_EQ(NodeOutputsText(node), c.outputs);
    }
}

// Counts the authoring side keeps for the descriptor rows, which a slip in
// transcription would break.
TEST(ShaderNodeCatalogue, DescriptorRowsKeepTheirCountsAndTexts) {
    uint32_t hidden = 0;
    uint32_t perCategory[8] = {};
    for (uint32_t id = 0; id < SHD_k_NodeTypeCount; ++id) {
        const SHD_st_NodeDescriptor* row = SHD_fn_pstGetNodeDescriptor(id);
        // Adding the flag up gives a number of rows only as long as ulHidden is 0 or 1.
        hidden += row->ulHidden;
        // Guards the index into perCategory, which has eight entries; a larger category would
        // write past the array.
        ASSERT_LT(row->ulCategory, 8u);
        ++perCategory[row->ulCategory];
        // Runs over every label slot of the row and not just the first ulLabelCount, since slots
        // past the count can hold ids too.
        for (uint32_t k = 0; k < SHD_k_NodeLabelIds; ++k) EXPECT_LE(row->aulLabelIds[k], 61u);
    }
    EXPECT_EQ(hidden, 30u);
    // The eight numbers add up to 191, one for each type. Moving a row to another category
    // therefore changes two of them, and adding a type changes one of them as well as the table
    // size.
    const uint32_t expected[8] = {21, 48, 4, 16, 57, 31, 9, 5};
    for (int c = 0; c < 8; ++c) EXPECT_EQ(perCategory[c], expected[c]) << "category " << c;

    const SHD_st_NodeDescriptor* mul = SHD_fn_pstGetNodeDescriptor(eSID_MUL);
    EXPECT_STREQ(mul->szDescriptionEn, "Multiplier : Multiplies 2 RGBA values");
    EXPECT_STREQ(mul->szDisplayNameEn, "Multiplier");
    // Both labels carry the same id, 8, so label ids may repeat within a row; the first slot after
    // the count holds 0.
    EXPECT_EQ(mul->ulLabelCount, 2u);
    EXPECT_EQ(mul->aulLabelIds[0], 8u);
    EXPECT_EQ(mul->aulLabelIds[1], 8u);
    EXPECT_EQ(mul->aulLabelIds[2], 0u);
    EXPECT_EQ(mul->ulCategory, 4u);

    // Ids beyond the label count, and a single label 0.
    EXPECT_EQ(SHD_fn_pstGetNodeDescriptor(eSID_AlphaTestCondition)->ulLabelCount, 0u);
    // The count is 0 although slot 0 holds 8, so the number of labels cannot be worked out by
    // counting the non-zero slots.
    EXPECT_EQ(SHD_fn_pstGetNodeDescriptor(eSID_AlphaTestCondition)->aulLabelIds[0], 8u);
    EXPECT_EQ(SHD_fn_pstGetNodeDescriptor(eSID_DiffuseAndSpecularLighting)->ulLabelCount, 6u);
    // With a count of 6 the labelled slots are 0 to 5, and slot 6 still holds 2. This node has
    // seven inputs in the catalogue, so the label count may also be lower than the input count.
    EXPECT_EQ(SHD_fn_pstGetNodeDescriptor(eSID_DiffuseAndSpecularLighting)->aulLabelIds[6], 2u);
    EXPECT_EQ(SHD_fn_pstGetNodeDescriptor(eSID_LightCurve_Ramp)->ulLabelCount, 1u);
    // Here the label count does match the inputs: the catalogue text for eSID_MainOutput lists 23
    // of them.
    EXPECT_EQ(SHD_fn_pstGetNodeDescriptor(eSID_MainOutput)->ulLabelCount, 23u);

    const SHD_st_NodeDescriptor* zOffset = SHD_fn_pstGetNodeDescriptor(eSID_ZOffset);
    // The text is one space, not an empty string, and EXPECT_STREQ tells the two apart.
    EXPECT_STREQ(zOffset->szDisplayNameEn, " ");
    EXPECT_STREQ(zOffset->szDescriptionEn, " ");
    EXPECT_STREQ(zOffset->szDescriptionFr, " ");
    EXPECT_STREQ(SHD_fn_pstGetNodeDescriptor(eSID_LightCurveBase)->szDisplayNameEn, "SHD_SN_LightCurveBase");
    // The trailing space belongs to the stored text; trimming the table would fail this line.
    EXPECT_STREQ(SHD_fn_pstGetNodeDescriptor(eSID_LightCurve_Linear)->szDisplayNameEn, "Light Curve Linear ");
    EXPECT_STREQ(SHD_fn_pstGetNodeDescriptor(eSID_Output)->szDisplayNameFr, "Sortie");
    EXPECT_STREQ(SHD_fn_pstGetNodeDescriptor(eSID_ConstantColor)->szDisplayNameFr, "Couleur Simple");
    // Single-byte texts: the accent is one byte.
    EXPECT_STREQ(SHD_fn_pstGetNodeDescriptor(eSID_ConstantColor)->szDescriptionFr,
                 "Definit une couleur constante qui sera utilis\xE9"
                 "e par ce shader");
    EXPECT_STREQ(mul->szDisplayNameFr, "Multiplicateur");
    EXPECT_STREQ(mul->szDescriptionFr, "Multiplicateur : Permet de multiplier 2 valeurs RGBA");
    // Rows without French texts show the English ones.
    EXPECT_STREQ(SHD_fn_pstGetNodeDescriptor(eSID_ADD)->szDisplayNameFr, "Additionner");
    // Repeated texts: "as 6" rows hold row 6's text.
    EXPECT_STREQ(SHD_fn_pstGetNodeDescriptor(eSID_UVChannel3)->szDescriptionEn,
                 SHD_fn_pstGetNodeDescriptor(eSID_UVSource)->szDescriptionEn);
    // Display names are not unique; nothing finds a type by them.
    EXPECT_STREQ(SHD_fn_pstGetNodeDescriptor(eSID_Tex2DMTap)->szDisplayNameEn, "Texture 2D");
    EXPECT_STREQ(SHD_fn_pstGetNodeDescriptor(eSID_SLShadowTermMUL)->szDisplayNameEn, "Conditional Multiplier");
    // The lookup goes by enumerator name, so a display name is as unknown to it as any other text
    // and gives -1.
    EXPECT_EQ(SHD_fn_lFindNodeType("Texture 2D"), -1);
}

TEST(ShaderNodeCatalogue, NamesMatchWholeAndWithCase) {
    struct Case {
        const char* name;
        // Number of bytes handed to the lookup, which can be shorter than the literal.
        // "eSID_MUL2X" cut to 8 bytes is "eSID_MUL" and finds that type. In "eSID_MUL\0X" the
        // length of 10 takes in the zero byte and the X, so the zero does not end the name early
        // and nothing matches.
        size_t length;
        int32_t id;
    } cases[] = {
        {"eSID_MUL", 8, eSID_MUL},
        {"eSID_MUL ", 9, -1},
        {"eSID_MUL2X", 10, eSID_MUL2X},
        {"eSID_MUL2X", 8, eSID_MUL},  // a bounded name: only its bytes count
        {"esid_mul", 8, -1},
        {"eSID_mul", 8, -1},
        {"eSID_", 5, -1},
        {"", 0, -1},
        {"eSID_MUL\0X", 10, -1},
        {"eSID_SLShadowTermMUL", 20, eSID_SLShadowTermMUL},
        {"eSID_Unknown", 12, eSID_Unknown},
    };
    for (const Case& c : cases) EXPECT_EQ(SHD_fn_lFindNodeType(c.name, c.length), c.id) << c.name;
    // The form without a length must accept a null pointer and answer -1, the same as for an
    // unknown name.
    EXPECT_EQ(SHD_fn_lFindNodeType(nullptr), -1);
}

// The class tree: a type without behaviour of its own takes its base's.
TEST(ShaderNodeCatalogue, TypesTakeTheBehaviourOfTheirBaseType) {
    struct Case {
        uint32_t id;
        SHD_en_NodeClass cls;
        // The parameter family the type shares with its relatives, or null when the type has none.
        // The class and the family vary independently: several SHD_e_ClassRow types differ only in
        // this pointer.
        const SHD_st_ParamFamily* params;
    } cases[] = {
        {eSID_MUL, SHD_e_ClassRow, nullptr},
        {eSID_UV_SUB, SHD_e_ClassRow, nullptr},
        {eSID_TexBumpTangent, SHD_e_ClassTexture, &SHD_g_stParamsTexture},
        {eSID_ExtrusionMap, SHD_e_ClassTexture, &SHD_g_stParamsExtrusionMap},
        {eSID_OffsetBumpExt, SHD_e_ClassRow, &SHD_g_stParamsOffsetBumpExt},
        {eSID_VertexConstUVWQ, SHD_e_ClassRow, &SHD_g_stParamsConstantVector},
        {eSID_UV_ConstantMUL, SHD_e_ClassRow, &SHD_g_stParamsConstantVector},
        {eSID_VertexConstantMUL, SHD_e_ClassRow, &SHD_g_stParamsConstantVector},
        {eSID_ConstantVertexColor, SHD_e_ClassRow, &SHD_g_stParamsConstantColor},
        {eSID_UVChannel2, SHD_e_ClassUVChannel, nullptr},
        {eSID_VertexUVSource, SHD_e_ClassVertexUVSource, &SHD_g_stParamsUVSource},
        {eSID_LightCurve_Back, SHD_e_ClassLightCurve, nullptr},
        {eSID_SinusFX_UV2, SHD_e_ClassRow, &SHD_g_stParamsSinusFX},
        {eSID_VertexPulseWave, SHD_e_ClassRow, &SHD_g_stParamsWave},
        {eSID_VS_RGBARamp4X, SHD_e_ClassRow, &SHD_g_stParamsColorSelector},
        {eSID_VertexColorSelectorSmooth, SHD_e_ClassRow, &SHD_g_stParamsColorSelectorSmooth},
        {eSID_SymetricalDayTimeBlend, SHD_e_ClassRow, &SHD_g_stParamsDayTimeBlend},
        {eSID_VertexUVBoxAnimBlend, SHD_e_ClassRow, &SHD_g_stParamsBoxAnim},
        {eSID_ParticleUVRotate, SHD_e_ClassRow, &SHD_g_stParamsUVRotate},
        {eSID_MaterialColor_Specular, SHD_e_ClassMaterialInput, &SHD_g_stParamsMaterialSpecular},
    };
    for (const Case& c : cases) {
        const SHD_st_NodeClassRow* cls = SHD_fn_pstGetNodeClass(c.id);
        ASSERT_NE(cls, nullptr);
        EXPECT_EQ(cls->eClass, c.cls) << SHD_fn_szNodeName(c.id);
        // Checks identity, so types of one family must refer to the same family object and not to
        // equal copies.
        EXPECT_EQ(cls->pstParams, c.params) << SHD_fn_szNodeName(c.id);
    }
    EXPECT_EQ(SHD_fn_pstGetNodeClass(191), nullptr);
}

// ---- Links -----------------------------------------------------------------------------

TEST(ShaderNodeLinks, SelectionsAndInputTypesDecideAConnection) {
    // A link is decided in two steps. The selector must be available in the source type: zw of a
    // float3 fails because there is no w. The selected width must then suit the input: xy into a
    // float3 is refused and xyzw into a float4 is accepted. Too narrow is not always a refusal,
    // since xyz may feed a float4 and a single component may feed any of the float widths.
    struct Case {
        uint32_t sourceType;
        uint32_t selector;
        uint32_t inputType;
        bool accepted;
    } cases[] = {
        {SHD_e_TypeFloat2, SHD_e_SelXY, SHD_e_TypeFloat3, false},  // a float2 cannot feed a float3
        {SHD_e_TypeFloat2, SHD_e_SelX, SHD_e_TypeFloat3, true},    // a float feeds every input
        {SHD_e_TypeFloat2, SHD_e_SelX, SHD_e_TypeFloat4, true},
        {SHD_e_TypeFloat2, SHD_e_SelXY, SHD_e_TypeFloat2, true},
        {SHD_e_TypeFloat2, SHD_e_SelXY, SHD_e_TypeFloat, true},
        {SHD_e_TypeFloat4, SHD_e_SelZW, SHD_e_TypeFloat2, true},
        {SHD_e_TypeFloat3, SHD_e_SelZW, SHD_e_TypeFloat2, false},
        {SHD_e_TypeFloat4, SHD_e_SelXYZW, SHD_e_TypeFloat4, true},
        {SHD_e_TypeFloat3, SHD_e_SelXYZW, SHD_e_TypeFloat4, false},
        {SHD_e_TypeFloat4, SHD_e_SelXYZ, SHD_e_TypeFloat3, true},
        {SHD_e_TypeFloat3, SHD_e_SelXYZ, SHD_e_TypeFloat4, true},
        {SHD_e_TypeFloat2, SHD_e_SelXYZ, SHD_e_TypeFloat3, false},
        {SHD_e_TypeFloat, SHD_e_SelW, SHD_e_TypeFloat4, true},
        {SHD_e_TypeFloat, SHD_e_SelXY, SHD_e_TypeFloat2, false},
        {SHD_e_TypeFloat4, SHD_e_SelX, SHD_e_TypeReserved, false},  // type 5 takes no link
        {SHD_e_TypeFloat4, SHD_e_SelXYZW, SHD_e_TypeUnset, false},  // nor does an untyped input
        {SHD_e_TypeUnset, SHD_e_SelX, SHD_e_TypeFloat, false},      // an untyped output gives nothing
        {SHD_e_TypeFloat4, 8, SHD_e_TypeFloat, false},              // selector out of range
        {5, SHD_e_SelX, SHD_e_TypeFloat, false},
    };
    Nodes nodes;
    // The three nodes serve all the cases, so each round has to set the types and the old link
    // again before it tries the connection.
    SHD_cl_ShaderNode* source = nodes.make(eSID_ConstantVector);
    SHD_cl_ShaderNode* other = nodes.make(eSID_ConstantVector);
    SHD_cl_ShaderNode* target = nodes.make(eSID_MUL);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sourceType << " sel " << c.selector << " into " << c.inputType);
        // Retypes output 1, the output the connection asks for below. Mind the argument order:
        // this setter takes the type first and then the index, while vSetInputType takes the index
        // first.
        source->vSetOutputType(c.sourceType, 1);
        target->vSetInputType(1, c.inputType);
        // Puts a known link in place that differs from the attempted one in source, selector and
        // output. If a refusal changed even one of the three, the checks in the else branch would
        // show it.
        nodekit::link(target, 1, other, SHD_e_SelY, 2);
        EXPECT_EQ(target->bConnect(1, source, c.selector, 1), c.accepted);
        const SHD_st_InputLink* link = target->pstGetInput(1);
        if (c.accepted) {
            EXPECT_EQ(link->poSource, source);
            EXPECT_EQ(link->ulSelector, c.selector);
            EXPECT_EQ(link->ulOutput, 1u);
        } else {
            EXPECT_EQ(link->poSource, other);  // a refused link leaves the old one
            EXPECT_EQ(link->ulSelector, static_cast<uint32_t>(SHD_e_SelY));
            EXPECT_EQ(link->ulOutput, 2u);
        }
        EXPECT_EQ(link->ulType, c.inputType);  // the link's type is not touched
    }
}

TEST(ShaderNodeLinks, NullSourcesAndOutOfRangeInputs) {
    Nodes nodes;
    SHD_cl_ShaderNode* source = nodes.make(eSID_ConstantVector);
    SHD_cl_ShaderNode* target = nodes.make(eSID_MUL);
    nodekit::link(target, 0, source);
    // A null source reports success yet does nothing: the link made just before stays. Passing
    // null is therefore no way to disconnect an input.
    EXPECT_TRUE(target->bConnect(0, nullptr, SHD_e_SelX, 0));
    EXPECT_EQ(target->pstGetInput(0)->poSource, source);
    // A MUL has inputs 0 and 1, so index 2 is the first one out of range. The next line does the
    // same for outputs, whose indices run from 0 to 3.
    EXPECT_FALSE(target->bConnect(2, source, SHD_e_SelX, 0));
    EXPECT_FALSE(target->bConnect(0, source, SHD_e_SelX, 4));
    // The third input of the sun shadow term has no type and takes nothing.
    SHD_cl_ShaderNode* shadow = nodes.make(eSID_ShadowTermSunLight);
    EXPECT_FALSE(shadow->bConnect(2, source, SHD_e_SelX, 0));
    // Input 1 of the same node accepts a link, which shows that the refusal above comes from the
    // untyped input and not from the node.
    EXPECT_TRUE(shadow->bConnect(1, source, SHD_e_SelXYZW, 0));
    // Out-of-range queries answer nothing rather than reading past the links.
    EXPECT_EQ(target->pstGetInput(7), nullptr);
    EXPECT_EQ(target->ulGetInputType(7), 0u);
    EXPECT_EQ(target->ulGetOutputType(4, false), 0u);
    // These setters return nothing to check. The point is that index 9 is ignored and the calls
    // come back without writing outside the node's arrays.
    target->vSetInputType(9, 3);
    target->vSetOutputDomain(1, 9);
}

TEST(ShaderNodeLinks, SelectedTypesAndComponentMaps) {
    // The map holds one hex digit for each target component, the lowest digit first, with x to w
    // written as 1 to 4 and 0 for an unused place. So xyzw reads 0x4321, and zw reads 0x43: z goes
    // to the first component and w to the second.
    EXPECT_EQ(SHD_fn_ulSelectorMap(SHD_e_SelXYZW), 0x4321u);
    EXPECT_EQ(SHD_fn_ulSelectorMap(SHD_e_SelZW), 0x43u);
    // A single component is repeated in all four places, which is what lets one float feed a wider
    // input. An unknown selector gives 0, a map with no components.
    EXPECT_EQ(SHD_fn_ulSelectorMap(SHD_e_SelW), 0x4444u);
    EXPECT_EQ(SHD_fn_ulSelectorMap(8), 0u);
    EXPECT_EQ(SHD_fn_ulSelectedType(SHD_e_TypeFloat4, SHD_e_SelXYZ), static_cast<uint32_t>(SHD_e_TypeFloat3));
    EXPECT_EQ(SHD_fn_ulSelectedType(SHD_e_TypeFloat3, SHD_e_SelXY), static_cast<uint32_t>(SHD_e_TypeFloat2));
    // A plain float accepts any single-component selector, even z, and stays a float. On a float2
    // the zw selection names components that do not exist, so the result is 0.
    EXPECT_EQ(SHD_fn_ulSelectedType(SHD_e_TypeFloat, SHD_e_SelZ), static_cast<uint32_t>(SHD_e_TypeFloat));
    EXPECT_EQ(SHD_fn_ulSelectedType(SHD_e_TypeFloat2, SHD_e_SelZW), 0u);
    EXPECT_FALSE(SHD_fn_bTypeAccepted(SHD_e_TypeReserved, SHD_e_TypeFloat));
}

// ---- Output names ------------------------------------------------------------------

// Counters start at 0 when the program starts, so this runs in a fresh
// process (the death-test child re-runs the program for this test alone).
bool FreshProcessMulNames() {
    Nodes nodes;
    const char* expected[3] = {"var_MUL_1_0", "var_MUL_3_0", "var_MUL_5_0"};
    bool ok = true;
    for (int n = 0; n < 3; ++n) {
        // A name is made of the type, the counter and a two-digit output part: for the second
        // node, n = 1, output 2 gives "var_MUL_3_0" + "2" = "var_MUL_3_02". The numbers go 1, 3, 5
        // because each creation moves the counter by two.
        SHD_cl_ShaderNode* mul = nodes.make(eSID_MUL);
        for (uint32_t o = 0; o < 4; ++o)
            ok = ok && std::string(mul->szGetOutputName(o)) == expected[n] + std::to_string(o);
        // Another class's node does not move the MUL numbers.
        ok = ok && std::strncmp(nodes.make(eSID_ADD)->szGetOutputName(0), "var_ADD_", 8) == 0;
    }
    return ok;
}

TEST(ShaderNodeNames, ThreeMulNodesOfAFreshProcess) {
    // The threadsafe style starts the test binary anew for the child. The fast style would only
    // fork, and the child would inherit counters that earlier tests had already moved.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(FreshProcessMulNames() ? 0 : 1), testing::ExitedWithCode(0), "");
}

TEST(ShaderNodeNames, EachCreationAdvancesItsClassCounterByTwo) {
    Nodes nodes;
    unsigned first = 0, second = 0;
    ASSERT_EQ(std::sscanf(nodes.make(eSID_Luminance)->szGetOutputName(0), "var_Luminance_%u_00", &first), 1);
    // A node of another class created in between, to show that the counter belongs to the class
    // and not to the whole program.
    nodes.make(eSID_Clamp);
    ASSERT_EQ(std::sscanf(nodes.make(eSID_Luminance)->szGetOutputName(3), "var_Luminance_%u_03", &second), 1);
    // Compares the distance and not the absolute numbers, because earlier tests in this process
    // may already have created Luminance nodes.
    EXPECT_EQ(second, first + 2);
}

TEST(ShaderNodeNames, FixedAndUndefinedNames) {
    const char* undefined = "please generate some error here : Name not defined";
    Nodes nodes;
    EXPECT_STREQ(nodes.make(eSID_Normal)->szGetOutputName(0), "v3Normal");
    // A node with a fixed name has it for output 0 only; output 1 gives an empty string, not null
    // and not the undefined text.
    EXPECT_STREQ(nodes.make(eSID_Normal)->szGetOutputName(1), "");
    EXPECT_STREQ(nodes.make(eSID_SpecularResult)->szGetOutputName(0), "v4SpecularResult");
    EXPECT_STREQ(nodes.make(eSID_VsVertexColor)->szGetOutputName(0), "vVertexColorVS");
    for (uint32_t id :
         {eSID_SpecularLighting, eSID_ShadowTermSunLight, eSID_ShadowTermSunLightOneSM, eSID_ShadowTermParallel,
          eSID_ShadowTermLocal, eSID_ComputeParallelShadowMap, eSID_ComputeLocalShadowMap}) {
        SHD_cl_ShaderNode* node = nodes.make(id);
        for (uint32_t o = 0; o < 4; ++o) EXPECT_STREQ(node->szGetOutputName(o), undefined) << id;
    }
    // Four names whatever the output count; the longest node name fits.
    SHD_cl_ShaderNode* extrusion = nodes.make(eSID_ExtrusionMap);
    // ExtrusionMap has two outputs, yet index 3 still has a name. Only the first 17 characters,
    // the length of "var_ExtrusionMap_", are compared, because the number after them depends on
    // the nodes created before.
    EXPECT_EQ(std::strncmp(extrusion->szGetOutputName(3), "var_ExtrusionMap_", 17), 0);
    SHD_cl_ShaderNode* longest = nodes.make(eSID_AmbientOcclusionDiffuseMultiplier);
    EXPECT_EQ(std::strncmp(longest->szGetOutputName(3), "var_AmbientOcclusionDiffuseMultiplier_", 38), 0);
}

// ---- Class behaviour ----------------------------------------------------------------

TEST(ShaderNodeClasses, TextureStagesAndUVChannels) {
    Nodes nodes;
    auto* tex = nodes.make<SHD_cl_SN_Row>(eSID_Tex2D);
    EXPECT_EQ(tex->lGetTextureStage(), 0);  // the default marks stage 0
    // Parameter word 0 holds the stage, and the getter follows a change at once, with no rebuild
    // step in between.
    tex->vSetParamWord(0, 3);
    EXPECT_EQ(tex->lGetTextureStage(), 3);
    EXPECT_EQ(tex->lGetUVChannel(), -1);
    struct Case {
        uint32_t id;
        // -1 stands for "uses no stage", as it does for no channel in the next field. It has to
        // differ from 0, which is a real stage and a real channel.
        int32_t stage;
        int32_t channel;
    } cases[] = {
        {eSID_ShadowTermLocal, 15, -1},
        {eSID_ShadowTermSunLight, 15, -1},
        {eSID_OffsetBumpExt, -1, -1},
        {eSID_ReliefBump, 0, -1},
        {eSID_MUL, -1, -1},
        {eSID_UVChannel, -1, 0},
        {eSID_UVChannel0, -1, 0},
        {eSID_UVChannel1, -1, 1},
        {eSID_UVChannel3, -1, 3},
        {eSID_UVSource, -1, 0},
        {eSID_VertexUVSource, -1, 0},
        {eSID_ComputeLocalShadowMap, -1, -1},
    };
    for (const Case& c : cases) {
        SHD_cl_ShaderNode* node = nodes.make(c.id);
        EXPECT_EQ(node->lGetTextureStage(), c.stage) << SHD_fn_szNodeName(c.id);
        EXPECT_EQ(node->lGetUVChannel(), c.channel) << SHD_fn_szNodeName(c.id);
    }
    auto* source = nodes.make<SHD_cl_SN_Row>(eSID_UVSource);
    // A UVSource reads its channel from parameter word 0, whereas UVChannel0 to UVChannel3 have
    // theirs fixed by the type.
    source->vSetParamWord(0, 7);
    EXPECT_EQ(source->lGetUVChannel(), 7);
}

TEST(ShaderNodeClasses, SearchesForUVChannelNodes) {
    Nodes nodes;
    SHD_cl_ShaderNode* top = nodes.make(eSID_MUL);
    SHD_cl_ShaderNode* add = nodes.make(eSID_ADD);
    SHD_cl_ShaderNode* uv1 = nodes.make(eSID_UVChannel1);
    SHD_cl_ShaderNode* vertexSource = nodes.make(eSID_VertexUVSource);
    // Builds a small graph: input 0 of the top node leads through the ADD to uv1, and input 1
    // leads straight to the vertex source. The searches thus have to pass through a node that is
    // no channel, and past the inputs that are still unlinked.
    ASSERT_TRUE(top->bConnect(0, add, SHD_e_SelXYZW, 0));
    ASSERT_TRUE(add->bConnect(1, uv1, SHD_e_SelXYZW, 0));
    ASSERT_TRUE(top->bConnect(1, vertexSource, SHD_e_SelXYZW, 0));
    EXPECT_EQ(top->poFindUVChannelNode(1), uv1);
    EXPECT_EQ(top->poFindPixelUVChannelNode(1), uv1);
    // The vertex source reports channel 0, so the general search returns it for 0; the pixel
    // search below leaves it out and finds nothing.
    EXPECT_EQ(top->poFindUVChannelNode(0), vertexSource);
    EXPECT_EQ(top->poFindPixelUVChannelNode(0), nullptr);  // a vertex UV source is not a pixel channel
    EXPECT_EQ(top->poFindUVChannelNode(2), nullptr);
    // The first answer in input order wins.
    SHD_cl_ShaderNode* uv1b = nodes.make(eSID_UVChannel1);
    // Input 0 of the ADD was empty until now. Filling it puts a second channel 1 node ahead of
    // uv1, which sits on input 1, so the answer changes although uv1 is still linked.
    ASSERT_TRUE(add->bConnect(0, uv1b, SHD_e_SelXYZW, 0));
    EXPECT_EQ(top->poFindUVChannelNode(1), uv1b);
}

TEST(ShaderNodeClasses, VertexUVToPixelUVTypeFollowsItsUsedComponents) {
    struct Case {
        // Bit 0 stands for x and bit 3 for w. The type is not simply the number of bits: 0xA asks
        // for y and w, two components, but needs a float4 to reach w, and 0x5 needs a float3 to
        // reach z. A lone y, 0x2, is a plain float. A mask of 0 keeps the full float4.
        uint32_t mask;
        uint32_t type;
    } cases[] = {
        {0x3, SHD_e_TypeFloat2}, {0x1, SHD_e_TypeFloat},  {0x2, SHD_e_TypeFloat},
        {0xA, SHD_e_TypeFloat4}, {0x5, SHD_e_TypeFloat3}, {0x0, SHD_e_TypeFloat4},
    };
    Nodes nodes;
    auto* node = nodes.make<SHD_cl_SN_VertexUVToPixelUV>(eSID_VertexUVToPixelUV);
    EXPECT_EQ(node->m_ucUsedMask, 0);
    for (const Case& c : cases) {
        // Without the clear, bits from the previous case would remain and widen the type of this
        // one.
        node->vClearMasks();
        node->vPropagateMask(nullptr, c.mask);
        EXPECT_EQ(node->ulGetOutputType(0, false), c.type) << c.mask;
        // With true the declared float4 comes back whatever the mask is.
        EXPECT_EQ(node->ulGetOutputType(0, true), static_cast<uint32_t>(SHD_e_TypeFloat4));
    }
    // The mask accumulates until cleared.
    node->vClearMasks();
    node->vPropagateMask(nullptr, 0x1);
    // Each call alone would give a float; together 0x1 | 0x2 = 0x3 makes a float2, which shows
    // that the second call adds to the first and does not replace it.
    node->vPropagateMask(nullptr, 0x2);
    EXPECT_EQ(node->ulGetOutputType(0, false), static_cast<uint32_t>(SHD_e_TypeFloat2));
    // A float2 output refuses to feed a float3 input through bConnect.
    SHD_cl_ShaderNode* normalize = nodes.make(eSID_Normalize3D);
    EXPECT_FALSE(normalize->bConnect(0, node, SHD_e_SelXY, 0));
}

// Used components reach the UV channels through selectors, input widths and
// the classes that read more than they are asked for.
TEST(ShaderNodeClasses, UsedComponentsReachTheChannels) {
    struct Case {
        uint32_t middle;    // node between the top MUL and UV channel 0
        uint32_t selector;  // of the link from the middle node to the channel
        // The top MUL passes this mask on as it is over an xyzw link. The middle node may add the
        // components it needs itself: Luminance reads xyz, so a request of 0x0 reaches the channel
        // as 0x7, and 0x8 becomes 0x8 | 0x7 = 0xF.
        uint32_t mask;      // asked of the top node
        uint8_t channelMask;
    } cases[] = {
        {eSID_MUL, SHD_e_SelXYZW, 0x1, 0x1},        {eSID_MUL, SHD_e_SelXYZW, 0xC, 0xC},
        {eSID_MUL, SHD_e_SelX, 0x8, 0x1},  // .x feeds every component from x
        {eSID_MUL, SHD_e_SelW, 0x3, 0x8},           {eSID_MUL, SHD_e_SelX, 0x0, 0x0},
        {eSID_Tex2D, SHD_e_SelXY, 0x0, 0x3},  // a fetch reads its float2 whole
        {eSID_Luminance, SHD_e_SelXYZW, 0x0, 0x7},  {eSID_Luminance, SHD_e_SelXYZW, 0x8, 0xF},
        {eSID_Normalize3D, SHD_e_SelXYZ, 0x0, 0x7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << SHD_fn_szNodeName(c.middle) << " sel " << c.selector << " mask " << c.mask);
        // A new graph for each case, since nodes can keep mask bits from an earlier walk.
        Nodes nodes;
        SHD_cl_ShaderNode* top = nodes.make(eSID_MUL);
        SHD_cl_ShaderNode* middle = nodes.make(c.middle);
        SHD_cl_ShaderNode* uv = nodes.make(eSID_UVChannel0);
        nodekit::link(top, 0, middle, SHD_e_SelXYZW);
        nodekit::link(middle, 0, uv, c.selector);
        // The empty braces set every channel mask to 0. The walk adds bits to them, so leftover
        // values would appear as used components.
        SHD_st_HlslContext ctx{};
        top->vPropagateMask(&ctx, c.mask);
        EXPECT_EQ(ctx.aucUVMask[0], c.channelMask);
        // Only the channel that is linked may receive bits; the other fifteen entries must stay at
        // 0.
        for (int ch = 1; ch < 16; ++ch) EXPECT_EQ(ctx.aucUVMask[ch], 0);
    }
}

TEST(ShaderNodeClasses, ClassFieldsAtCreation) {
    Nodes nodes;
    auto* bump = nodes.make<SHD_cl_SN_OffsetBumpWithInput>(eSID_OffsetBumpWithInput);
    EXPECT_FLOAT_EQ(bump->m_fIntensity, 0.1f);
    auto* precalc = nodes.make<SHD_cl_SN_UsePrecalcLighting>(eSID_UsePrecalcLighting);
    EXPECT_EQ(precalc->m_ulSampler, 5u);
    EXPECT_EQ(precalc->m_stSlot.ucCount, 0);
    auto* material = nodes.make<SHD_cl_SN_MaterialInput>(eSID_MaterialInput);
    // Entry 0 is the name of the input as a whole and entries 1 to 4 name its components. A plain
    // MaterialInput starts without a name, while the diffuse colour comes with one.
    EXPECT_STREQ(material->m_aszNames[0], "");
    EXPECT_STREQ(material->m_aszNames[4], "Alpha");
    auto* diffuse = nodes.make<SHD_cl_SN_MaterialInput>(eSID_MaterialColor_Diffuse);
    EXPECT_STREQ(diffuse->m_aszNames[0], "Material Input 2");
    EXPECT_STREQ(diffuse->m_aszNames[1], "Red");
    auto* curve = nodes.make<SHD_cl_SN_LightCurveBase>(eSID_LightCurve_OverLap);
    EXPECT_EQ(curve->m_ulCurveFlags, 0u);
    EXPECT_FLOAT_EQ(curve->fParam(0), 0.0f);
    // The interpolator slot of a UV channel is cleared with the visited flag.
    auto* uv = nodes.make<SHD_cl_SN_UVChannel>(eSID_UVChannel2);
    // Given a non-zero count first, so that the 0 checked below can only come from vClearVisited.
    uv->m_stSlot.ucCount = 3;
    uv->vClearVisited();
    EXPECT_EQ(uv->m_stSlot.ucCount, 0);
    EXPECT_EQ(uv->m_ucVisited, 0);
}

}  // namespace
