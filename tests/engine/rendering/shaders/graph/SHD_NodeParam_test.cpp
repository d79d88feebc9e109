// Node parameters in their two stored forms: every family round-trips through
// text and binary, binary sizes follow the format version, and data that ends
// early or names a stage or channel above 15 is refused.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "engine/rendering/shaders/detail/SHD_NodeClasses.h"
#include "engine/rendering/shaders/detail/SHD_ShaderNode.h"
#include "engine/foundation/base/ByteStream.h"
#include "tests/engine/rendering/shaders/graph/SHD_NodeKit.h"
#include "tests/kit/Kit.h"

namespace {

using nodekit::LineReader;
using nodekit::LineWriter;
using nodekit::Nodes;

// Drives the parameter code of shader nodes through one shared table of classes and byte counts.
// The tests that walk the table fill a node with recognisable values, write it with a ByteWriter
// or a LineWriter, read the result into a second fresh node and compare raw parameter words and
// names. Tests with their own case lists pin what a round trip cannot show: key order, defaults,
// stored order and refusals. Nodes belong to a Nodes object, which has to outlive every use of the
// pointers it hands out.
struct ParamFamilyCase {
    uint32_t id;
    uint32_t bytesV5;  // binary size at format 5, 4 and 2
    uint32_t bytesV4;
    uint32_t bytesV2;
};

// One or two classes of every family.
const ParamFamilyCase kParamFamilies[] = {
    {eSID_SawWave, 8, 8, 8},
    {eSID_VertexPulseWave, 8, 8, 8},
    {eSID_WetMultiplier, 4, 4, 4},
    {eSID_ConstantColor, 20, 20, 20},
    {eSID_ConstantVertexColor, 20, 20, 20},
    {eSID_RainProcess, 16, 16, 16},
    {eSID_SinusFX, 36, 36, 36},
    {eSID_ParticleSinusFXNoNormal, 36, 36, 36},
    {eSID_LightCurve_OverLap, 16, 16, 16},
    {eSID_RGBARamp4X, 8, 8, 8},
    {eSID_VertexColorSelectorSmooth, 12, 12, 12},
    {eSID_ConstantVector, 16, 16, 16},
    {eSID_OffsetBumpExt, 16, 16, 16},
    {eSID_UV_DUDV, 16, 16, 16},
    {eSID_VertexUVScroll, 16, 16, 16},
    {eSID_VertexUVViewScroll, 16, 16, 16},
    {eSID_ParticleUVRotate, 12, 12, 12},
    {eSID_VertexUVViewRotate, 12, 12, 12},
    {eSID_Tex2D, 324, 4, 4},
    {eSID_TexBumpTangent, 324, 4, 4},
    {eSID_OffsetBumpWithInput, 324, 4, 4},
    {eSID_OffsetBump, 328, 8, 8},
    {eSID_ReliefBump, 340, 20, 20},
    {eSID_ExtrusionMap, 332, 12, 12},
    {eSID_VertexUVBoxAnimBlendPingPong, 20, 20, 20},
    {eSID_UVSource, 4, 4, 4},
    {eSID_VertexUVSource, 4, 4, 4},
    {eSID_MaterialInput, 660, 660, 20},
    {eSID_MaterialColor_Emissive, 660, 660, 20},
    {eSID_DayTimeBlend, 4, 4, 4},
    {eSID_InflateForFurDirection, 24, 24, 24},
    {eSID_FurLayer, 8, 8, 8},
    {eSID_MUL, 0, 0, 0},
    {eSID_UVChannel0, 0, 0, 0},
};

// Null for a class without parameters such as eSID_MUL, so loops over the table test the result
// before reading ucCount. The class row itself is dereferenced unchecked: pass only ids that have
// one.
const SHD_st_ParamFamily* ParamFamilyOf(uint32_t id) { return SHD_fn_pstGetNodeClass(id)->pstParams; }

// Gives every parameter a value unlike its default and unlike the others;
// stages and channels stay below 16.
void ParamSetDistinct(SHD_cl_SN_Row* node) {
    const SHD_st_ParamFamily* family = ParamFamilyOf(node->ulGetTypeId());
    for (uint32_t i = 0; family && i < family->ucCount; ++i) {
        switch (family->astParams[i].eKind) {
            case SHD_e_ParamFloat:
                // 1.25, 3.25, 5.25 and so on are exact in binary and in the six decimals of "%f",
                // so even the text round trip can be compared bit for bit.
                node->vSetParam(i, 1.25f + 2.0f * static_cast<float>(i));
                break;
            case SHD_e_ParamUnsigned:
                // Word 0 becomes 3 and word 2 becomes 5. Larger steps could push a stage or
                // channel past 15, and the binary reader would then refuse the node.
                node->vSetParamWord(i, 3 + i);
                break;
            case SHD_e_ParamSigned:
                // Negative values show whether the sign survives: index 0 gives -7, held as the
                // word 0xFFFFFFF9, and has to come back from text as "-7".
                node->vSetParamWord(i, static_cast<uint32_t>(-7 - static_cast<int32_t>(i)));
                break;
        }
    }
    // Only material inputs carry names besides their parameter words; for other classes the cast
    // gives null and the step is skipped.
    if (auto* material = dynamic_cast<SHD_cl_SN_MaterialInput*>(node))
        for (uint32_t n = 0; n < SHD_k_ParamNameCount; ++n)
            std::snprintf(material->m_aszNames[n], SHD_k_ParamNameSize, "name %u of the node", n);
}

// Copies all SHD_k_MaxParams words, not just the ucCount in use, so a comparison also notices a
// read that strays into a word the family does not own.
std::vector<uint32_t> ParamWords(const SHD_cl_SN_Row* node) {
    return std::vector<uint32_t>(node->m_aulParams, node->m_aulParams + SHD_k_MaxParams);
}

// Empty for a class that is not a material input, which lets the tests compare names, or count
// them, without asking for the class first.
std::vector<std::string> ParamNames(const SHD_cl_SN_Row* node) {
    std::vector<std::string> names;
    if (auto* material = dynamic_cast<const SHD_cl_SN_MaterialInput*>(node))
        for (const auto& name : material->m_aszNames) names.emplace_back(name);
    return names;
}

// Reads bytes from a block of exactly their size, so that a read past them
// is caught.
struct ParamExactBytes {
    // An empty input still gets a one-byte block, so that data() is a usable pointer; the reader
    // is told the true size, 0, and not the size of the block.
    explicit ParamExactBytes(const std::vector<uint8_t>& bytes) : block(bytes.size() ? bytes.size() : 1) {
        if (!bytes.empty()) std::memcpy(block.data(), bytes.data(), bytes.size());
        size = bytes.size();
    }
    // Hands out a pointer into block, so this object has to stay alive while the reader is in use.
    // Each call starts again at offset 0.
    ByteReader reader() const { return ByteReader(block.data(), size); }
    std::vector<uint8_t> block;
    size_t size;
};

// The three versions cover the three layouts in the table. Format 5 adds 320 bytes to texture
// nodes, so eSID_ReliefBump takes 5 * 4 + 320 = 340 bytes there and 20 before. Material inputs
// carry five names of 128 bytes at formats 5 and 4, 20 + 640 = 660, and only their floats at
// format 2.
TEST(ShaderNodeParams, EveryFamilyRoundTripsThroughBinaryAtEachVersion) {
    for (const ParamFamilyCase& c : kParamFamilies) {
        for (uint32_t version : {5u, 4u, 2u}) {
            SCOPED_TRACE(testing::Message() << SHD_fn_szNodeName(c.id) << " version " << version);
            Nodes nodes;
            auto* written = nodes.make<SHD_cl_SN_Row>(c.id);
            ParamSetDistinct(written);
            ByteWriter out;
            ASSERT_TRUE(written->bWriteParamsBinary(out, version));
            uint32_t expected = version == 5 ? c.bytesV5 : version == 4 ? c.bytesV4 : c.bytesV2;
            ASSERT_EQ(out.size(), expected);
            // A word after the parameters stays unread.
            out.u32(0xDEADBEEF);
            ParamExactBytes bytes(out.bytes());
            ByteReader in = bytes.reader();
            auto* read = nodes.make<SHD_cl_SN_Row>(c.id);
            // Taken before the read, which overwrites the names at formats 5 and 4; at format 2
            // these are the ones expected to remain.
            std::vector<std::string> defaultNames = ParamNames(read);
            ASSERT_TRUE(read->bReadParamsBinary(in, version));
            // Stopping exactly here shows that the marker word was left for whatever follows the
            // parameters in a tree.
            EXPECT_EQ(in.offset(), expected);
            EXPECT_EQ(ParamWords(read), ParamWords(written));
            // Material names are stored from format 3 on; older trees keep
            // the defaults.
            EXPECT_EQ(ParamNames(read), version >= 3 ? ParamNames(written) : defaultNames);
        }
    }
}

TEST(ShaderNodeParams, EveryFamilyRoundTripsThroughText) {
    for (const ParamFamilyCase& c : kParamFamilies) {
        SCOPED_TRACE(SHD_fn_szNodeName(c.id));
        Nodes nodes;
        auto* written = nodes.make<SHD_cl_SN_Row>(c.id);
        ParamSetDistinct(written);
        LineWriter writer;
        written->vWriteParamsText(writer);
        const SHD_st_ParamFamily* family = ParamFamilyOf(c.id);
        size_t names = ParamNames(written).size();
        // One line per parameter plus one per name: 5 + 5 = 10 for a material input, none for
        // eSID_MUL. It is an ASSERT because the loop below indexes the lines.
        ASSERT_EQ(writer.lines.size(), (family ? family->ucCount : 0u) + names);
        for (uint32_t i = 0; family && i < family->ucCount; ++i)
            EXPECT_EQ(writer.lines[i].key, family->astParams[i].szKey);
        LineReader reader(writer.lines);
        auto* read = nodes.make<SHD_cl_SN_Row>(c.id);
        // LineReader holds bare keys, so the values are found only if the lookups use bare keys
        // even when a string is passed here. The later tests pass null instead.
        read->vReadParamsText(reader, "NodeSpecific");
        EXPECT_EQ(ParamWords(read), ParamWords(written));
        EXPECT_EQ(ParamNames(read), ParamNames(written));
        EXPECT_TRUE(read->bParamsInRange());
    }
}

// Joins each line as key:kind with single blanks, so one string comparison catches a missing,
// extra, reordered or wrongly typed line. Values play no part in it, which is why the nodes can
// keep their defaults.
TEST(ShaderNodeParams, TextOrderAndLineKinds) {
    struct Case {
        uint32_t id;
        const char* keys;  // key and kind letter of each line, in order
    } cases[] = {
        {eSID_SinusFX,
         "m_vPreMultiplier_1:f m_vPreMultiplier_2:f m_vPreMultiplier_3:f m_vSpeeds_1:f m_vSpeeds_2:f m_vSpeeds_3:f "
         "m_vAmplitudes_1:f m_vAmplitudes_2:f m_vAmplitudes_3:f"},
        {eSID_ExtrusionMap, "m_uiTextureStage:u m_fIntensity:f m_uiTextureStageReplacement:u"},
        {eSID_ColorSelectorSmooth, "m_Range0:s m_Range1:s m_RampSize:s"},
        {eSID_RainProcess, "m_uiBaseUVChannel:u m_uiNoiseTextureStage:u m_v2UVScale0:f m_v2UVScale1:f"},
        {eSID_VertexUVBoxAnim, "m_fAnimTime:f m_fDesync:f m_iNbFrames:s m_iNbFramesX:s m_uiFlags:u"},
        {eSID_MaterialColor_Diffuse,
         "fR:f fG:f fB:f fA:f fI:f m_NodeName:n m_apInputNames1:n m_apInputNames2:n m_apInputNames3:n "
         "m_apInputNames4:n"},
        {eSID_InflateForFurDirection,
         "mf_GravityPower:f mf_DirectionStrenght:f mf_WindPower:f mf_WindRandomness:f mf_WindSpeed:f "
         "mf_WindFurrow:f"},
    };
    Nodes nodes;
    for (const Case& c : cases) {
        LineWriter writer;
        nodes.make(c.id)->vWriteParamsText(writer);
        std::string keys;
        for (const nodekit::ParamLine& line : writer.lines)
            keys += (keys.empty() ? "" : " ") + line.key + ":" + line.kind;
        EXPECT_EQ(keys, c.keys) << SHD_fn_szNodeName(c.id);
    }
    LineWriter writer;
    nodes.make(eSID_ReliefBump)->vWriteParamsText(writer);
    // Five lines, though format 5 stores 340 bytes for this class: the 320 extra bytes have no
    // text form.
    ASSERT_EQ(writer.lines.size(), 5u);
    EXPECT_EQ(writer.lines[1].value, "0.010000");  // floats with six decimals
    EXPECT_EQ(writer.lines[3].value, "3");
}

TEST(ShaderNodeParams, DefaultsAtCreation) {
    struct Case {
        uint32_t id;
        std::vector<float> floats;  // every parameter, integers as their value
    } cases[] = {
        {eSID_SinusFX, {0, 0, 10, 0, 0, 1, 0, 0, 1}},
        {eSID_ColorSinusFX, {0, 0, 10, 0, 0, 1, 0, 0, 1}},
        {eSID_ParticleSinusFXNoNormal, {1, 1, 1, 0.5f, 0.5f, 0.5f, 1, 1, 1}},
        {eSID_OffsetBumpExt, {0.1f, 0.1f, 0, 0}},
        {eSID_UV_DUDV, {0.15f, 0.15f, 0.3f, 0.3f}},
        {eSID_VertexConstUVWQ, {1, 1, 1, 1}},
        {eSID_VertexUVViewScroll, {200, 200, 0, 0}},
        {eSID_UVScroll, {0, 0, 0, 0}},
        {eSID_VertexUVViewRotate, {0.2f, 0.5f, 0.5f}},
        {eSID_ReliefBump, {0, 0.01f, 0.01f, 3, 5}},
        {eSID_RainProcess, {0, 2, 1, 1}},
        {eSID_ColorSelector, {219, 220}},
        {eSID_VertexColorSelectorSmooth, {150, 240, 20}},
        {eSID_VertexUVBoxAnim, {2, 0, 16, 4, 0}},
        {eSID_InflateForFurDirection, {0, 1, 10, 0.25f, 1, 50}},
        {eSID_FurLayer, {0, 1}},
        {eSID_LightCurve_OverLap, {0, 0, 0, 0}},
        {eSID_DayTimeBlendGlobal, {0.5f}},
        {eSID_PulseWave, {1, 1}},
    };
    Nodes nodes;
    for (const Case& c : cases) {
        auto* node = nodes.make<SHD_cl_SN_Row>(c.id);
        const SHD_st_ParamFamily* family = ParamFamilyOf(c.id);
        // Stops the test before c.floats[i] could be read past its end when a family gains a
        // parameter.
        ASSERT_EQ(family->ucCount, c.floats.size()) << SHD_fn_szNodeName(c.id);
        for (uint32_t i = 0; i < family->ucCount; ++i) {
            // Words are raw bits, so the kind decides how to view them: 0xFFFFFFF9 is -7 as a
            // signed parameter and 4294967289 as an unsigned one. The int64_t keeps the unsigned
            // case from turning negative.
            float value = family->astParams[i].eKind == SHD_e_ParamFloat
                              ? node->fParam(i)
                              : static_cast<float>(family->astParams[i].eKind == SHD_e_ParamSigned
                                                       ? static_cast<int32_t>(node->ulParamWord(i))
                                                       : static_cast<int64_t>(node->ulParamWord(i)));
            EXPECT_FLOAT_EQ(value, c.floats[i]) << SHD_fn_szNodeName(c.id) << " " << family->astParams[i].szKey;
        }
    }
}

// A round trip would still pass if writer and reader agreed on a wrong order, so this reads the
// raw floats. Parameters are indexed by kind, then axis, but stored by axis, then kind: Speeds_1
// is parameter 3, gets the value 4 and is stored second.
TEST(ShaderNodeParams, SineValuesAreStoredByAxis) {
    Nodes nodes;
    auto* sine = nodes.make<SHD_cl_SN_Row>(eSID_SinusFX);
    for (uint32_t i = 0; i < 9; ++i) sine->vSetParam(i, static_cast<float>(i + 1));  // text order: by kind
    ByteWriter out;
    sine->bWriteParamsBinary(out, 5);
    ByteReader in(out.bytes().data(), out.size());
    std::vector<float> stored;
    for (int i = 0; i < 9; ++i) stored.push_back(in.f32());
    // PreMultiplier_1, Speeds_1, Amplitudes_1, PreMultiplier_2, ...
    EXPECT_EQ(stored, (std::vector<float>{1, 4, 7, 2, 5, 8, 3, 6, 9}));
}

TEST(ShaderNodeParams, TextLeavesMissingOrBadValuesAlone) {
    Nodes nodes;
    auto* wave = nodes.make<SHD_cl_SN_Row>(eSID_SawWave);
    LineReader reader;
    reader.values["m_fFrequency"] = "3.5";
    wave->vReadParamsText(reader, nullptr);
    EXPECT_FLOAT_EQ(wave->fParam(0), 3.5f);
    EXPECT_FLOAT_EQ(wave->fParam(1), 1.0f);  // no m_fAmplitude: the default stays

    auto* selector = nodes.make<SHD_cl_SN_Row>(eSID_ColorSelector);
    // Drops the wave's key, so the selector sees only the two lines set below.
    reader.values.clear();
    reader.values["m_Range0"] = "many";
    reader.values["m_Range1"] = "-4";
    selector->vReadParamsText(reader, nullptr);
    // "many" does not parse as a number, so the lookup answers false and the default 219 stays,
    // while the good value on the next line still replaces 220. One bad line does not stop the
    // others.
    EXPECT_EQ(static_cast<int32_t>(selector->ulParamWord(0)), 219);
    EXPECT_EQ(static_cast<int32_t>(selector->ulParamWord(1)), -4);
}

TEST(ShaderNodeParams, LongNamesAreCutToTheirField) {
    Nodes nodes;
    auto* material = nodes.make<SHD_cl_SN_MaterialInput>(eSID_MaterialColor_Emissive);
    std::string longName(300, 'q');
    LineReader reader;
    reader.values["m_NodeName"] = longName;
    reader.values["m_apInputNames2"] = "Vert";
    material->vReadParamsText(reader, nullptr);
    // 127 characters and the closing zero fill the 128 bytes of a name; the other 173 are dropped.
    EXPECT_EQ(std::string(material->m_aszNames[0]), longName.substr(0, 127));
    // Index 0 is m_NodeName and index n is m_apInputNames followed by n. No line was given for
    // number 1, so its default stays between two names that were replaced.
    EXPECT_STREQ(material->m_aszNames[1], "Red");
    EXPECT_STREQ(material->m_aszNames[2], "Vert");

    // A stored name filling its 128 bytes loses its last byte to the end mark.
    ByteWriter out;
    for (int i = 0; i < 5; ++i) out.f32(1.0f);
    // Five names without any zero byte, 640 bytes in all. Unless the reader ends each one itself,
    // a name would run on into the next.
    for (int n = 0; n < 5; ++n) out.bytes(std::string(128, static_cast<char>('a' + n)).data(), 128);
    ParamExactBytes bytes(out.bytes());
    ByteReader in = bytes.reader();
    // Format 3 is the oldest that stores names.
    ASSERT_TRUE(material->bReadParamsBinary(in, 3));
    EXPECT_EQ(std::string(material->m_aszNames[4]), std::string(127, 'e'));

    // ParamNames are single lines of the text form.
    std::snprintf(material->m_aszNames[0], SHD_k_ParamNameSize, "two\nlines\r");
    LineWriter writer;
    material->vWriteParamsText(writer);
    EXPECT_EQ(writer.lines[5].value, "two lines ");
}

TEST(ShaderNodeParams, DataEndingEarlyIsRefusedAtEveryLength) {
    for (const ParamFamilyCase& c : kParamFamilies) {
        for (uint32_t version : {5u, 2u}) {
            Nodes nodes;
            auto* written = nodes.make<SHD_cl_SN_Row>(c.id);
            // Values unlike the defaults are needed here: a half-finished read would otherwise
            // leave the words looking untouched.
            ParamSetDistinct(written);
            ByteWriter out;
            written->bWriteParamsBinary(out, version);
            // Tries every cut short of the full size, from no bytes at all. A class that stores
            // nothing has no such length and passes straight through.
            for (size_t length = 0; length < out.size(); ++length) {
                SCOPED_TRACE(testing::Message() << SHD_fn_szNodeName(c.id) << " v" << version << " length " << length);
                std::vector<uint8_t> cut(out.bytes().begin(), out.bytes().begin() + static_cast<long>(length));
                ParamExactBytes bytes(cut);
                ByteReader in = bytes.reader();
                // A new node for each length, so that before holds the creation defaults and not
                // what an earlier cut left behind.
                auto* read = nodes.make<SHD_cl_SN_Row>(c.id);
                std::vector<uint32_t> before = ParamWords(read);
                kit::DbgCapture capture;
                EXPECT_FALSE(read->bReadParamsBinary(in, version));
                EXPECT_TRUE(capture.contains(DBG_k_Error, "past the end")) << length;
                // Names come last and take 640 bytes, so a material input at format 5 is checked
                // for lengths 0 to 19; from 20 on its floats are complete and may have been
                // stored. Other classes are checked at every length: a Tex2D cut at 100 bytes
                // holds its stage but not all 324 bytes, and its words must still be unchanged.
                if (length < out.size() - (ParamNames(read).empty() || version < 3 ? 0 : 640)) {
                    EXPECT_EQ(ParamWords(read), before);  // nothing half-read
                }
            }
        }
    }
}

// Sets a single word per case and expects binary and text to differ: the binary read itself
// refuses a bad value, while the text read takes it and leaves the verdict to bParamsInRange.
// 0xFFFFFFFF is among the values because it would pass as -1 in a signed comparison with 16.
TEST(ShaderNodeParams, StagesAndChannelsAbove15AreRefused) {
    struct Case {
        uint32_t id;
        uint32_t index;  // parameter word
        uint32_t value;
        bool accepted;
    } cases[] = {
        {eSID_Tex2D, 0, 15, true},
        {eSID_Tex2D, 0, 16, false},
        {eSID_Tex2D, 0, 0xFFFFFFFF, false},
        {eSID_ParticleNormalMap, 0, 99, false},
        {eSID_ExtrusionMap, 2, 16, false},
        {eSID_ExtrusionMap, 2, 15, true},
        {eSID_UVSource, 0, 15, true},
        {eSID_UVSource, 0, 16, false},
        {eSID_VertexUVSource, 0, 1000, false},
        {eSID_RainProcess, 0, 16, false},
        {eSID_RainProcess, 1, 16, false},
        {eSID_VertexUVBoxAnim, 4, 0xFFFF, true},  // flags, not a stage
    };
    for (const Case& c : cases) {
        for (uint32_t version : {5u, 4u}) {
            SCOPED_TRACE(testing::Message() << SHD_fn_szNodeName(c.id) << " word " << c.index << " = " << c.value);
            Nodes nodes;
            auto* written = nodes.make<SHD_cl_SN_Row>(c.id);
            written->vSetParamWord(c.index, c.value);
            ByteWriter out;
            // The result is not looked at, since the refusal is expected from the read and its
            // message.
            written->bWriteParamsBinary(out, version);
            ParamExactBytes bytes(out.bytes());
            ByteReader in = bytes.reader();
            auto* read = nodes.make<SHD_cl_SN_Row>(c.id);
            std::vector<uint32_t> before = ParamWords(read);
            kit::DbgCapture capture;
            EXPECT_EQ(read->bReadParamsBinary(in, version), c.accepted);
            // A refused value must not reach the node: after reading 16 into a Tex2D, word 0 still
            // holds its default.
            EXPECT_EQ(ParamWords(read), c.accepted ? ParamWords(written) : before);
            EXPECT_EQ(capture.contains(DBG_k_Error, "outside the 16"), !c.accepted);

            // The text form stores what it reads; the tree reader then asks.
            LineWriter writer;
            written->vWriteParamsText(writer);
            LineReader reader(writer.lines);
            auto* text = nodes.make<SHD_cl_SN_Row>(c.id);
            text->vReadParamsText(reader, nullptr);
            EXPECT_EQ(text->bParamsInRange(), c.accepted);
        }
    }
}

TEST(ShaderNodeParams, TextureNodesSkipTheirExtraBytesFromVersion5) {
    Nodes nodes;
    // The 320 bytes are not looked at, whatever they hold.
    ByteWriter out;
    out.u32(4);
    // 80 words of 4 bytes make the 320; with the stage before them and one word after, the block
    // is 328 bytes long.
    for (int i = 0; i < 80; ++i) out.u32(0xFFFFFFFF);
    out.u32(0x12345678);
    ParamExactBytes bytes(out.bytes());
    ByteReader in5 = bytes.reader();
    auto* tex = nodes.make<SHD_cl_SN_Row>(eSID_Tex2D);
    ASSERT_TRUE(tex->bReadParamsBinary(in5, 5));
    EXPECT_EQ(in5.offset(), 324u);
    EXPECT_EQ(tex->lGetTextureStage(), 4);
    // The same block read as format 4: only the stage belongs to the node, so the reader stops at
    // 4 and not at 324.
    ByteReader in4 = bytes.reader();
    ASSERT_TRUE(tex->bReadParamsBinary(in4, 4));
    EXPECT_EQ(in4.offset(), 4u);

    // The offset bump's intensity follows the skipped bytes; the input-driven
    // one stores only its stage and keeps its own intensity.
    auto* bumpIn = nodes.make<SHD_cl_SN_OffsetBumpWithInput>(eSID_OffsetBumpWithInput);
    bumpIn->m_fIntensity = 0.7f;
    ByteReader again = bytes.reader();
    ASSERT_TRUE(bumpIn->bReadParamsBinary(again, 5));
    EXPECT_EQ(again.offset(), 324u);
    // A node left at its defaults shows that the word behind the skipped bytes is not taken:
    // eSID_OffsetBump would read its intensity there, at offset 324, but this class has to stay at
    // 0.1.
    auto* fresh = nodes.make<SHD_cl_SN_OffsetBumpWithInput>(eSID_OffsetBumpWithInput);
    ByteReader third = bytes.reader();
    ASSERT_TRUE(fresh->bReadParamsBinary(third, 5));
    EXPECT_FLOAT_EQ(fresh->m_fIntensity, 0.1f);

    // A material input of a format-2 tree takes its five floats only.
    auto* material = nodes.make<SHD_cl_SN_MaterialInput>(eSID_MaterialColor_Specular);
    ByteReader colour = bytes.reader();
    ASSERT_TRUE(material->bReadParamsBinary(colour, 2));
    // Five floats of 4 bytes. Four of them come from 0xFFFFFFFF words, which are NaN and never
    // compare equal, so the test looks at the offset and the name instead.
    EXPECT_EQ(colour.offset(), 20u);
    EXPECT_STREQ(material->m_aszNames[0], "Material Input 3");
}

// Goes through the base class pointer, so it also covers ids that are not plain parameter rows,
// such as eSID_MainOutput. A family does not follow from similar names: eSID_LightCurve_OverLap
// stores 16 bytes, eSID_LightCurve_Back none.
TEST(ShaderNodeParams, ClassesWithoutParametersTakeNothing) {
    Nodes nodes;
    uint8_t byte = 0;
    for (uint32_t id : {eSID_MUL, eSID_Unknown, eSID_MainOutput, eSID_UVChannel1, eSID_LightCurve_Back}) {
        SHD_cl_ShaderNode* node = nodes.make(id);
        // A valid pointer with size 0: reading even one byte would run past the end, so ok() below
        // shows that nothing was asked for.
        ByteReader in(&byte, 0);
        EXPECT_TRUE(node->bReadParamsBinary(in, 5));
        EXPECT_TRUE(in.ok());
        ByteWriter out;
        EXPECT_TRUE(node->bWriteParamsBinary(out, 5));
        EXPECT_EQ(out.size(), 0u);
        LineWriter writer;
        node->vWriteParamsText(writer);
        EXPECT_TRUE(writer.lines.empty());
    }
}

}  // namespace
