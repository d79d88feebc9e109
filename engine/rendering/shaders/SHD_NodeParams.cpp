// Node parameters: the families, and their text and binary forms.
//
// The binary form has no tags or counts: a class alone knows how many words
// it takes. The data comes from a file, so every read goes through the
// bounded reader and a family that runs past the end of the data is refused
// rather than read from beyond it.
#include "engine/rendering/shaders/detail/SHD_NodeParams.h"

#include <bit>
#include <cstring>

#include "engine/foundation/debug/DBG.h"
#include "engine/rendering/shaders/detail/SHD_NodeClasses.h"
#include "engine/foundation/base/ByteStream.h"

namespace {

// The binary reader and writer compare this with a position that runs from 0 to the parameter
// count. No family comes near 255 parameters, so the comparison never matches and no gap is
// written or skipped.
constexpr uint8_t kNpNoSkip = 0xFF;
// Short forms for the tables below. The kind fixes how a 32-bit word is read: as float bits, as an
// unsigned integer or as a signed one.
constexpr SHD_en_ParamKind kNpF = SHD_e_ParamFloat;
constexpr SHD_en_ParamKind kNpU = SHD_e_ParamUnsigned;
constexpr SHD_en_ParamKind kNpS = SHD_e_ParamSigned;
constexpr SHD_en_ParamRange kNpAny = SHD_e_RangeAny;
// Stage and channel ranges are tested on the raw word as an unsigned integer. They suit unsigned
// parameters only; the bits of a float such as 1.0f would fail the test.
constexpr SHD_en_ParamRange kNpStage = SHD_e_RangeStage;
constexpr SHD_en_ParamRange kNpChannel = SHD_e_RangeChannel;

// The sine family stores its nine values by axis, the text form by kind.
constexpr uint8_t kNodeParamsSinusOrder[9] = {0, 3, 6, 1, 4, 7, 2, 5, 8};

// The position in this list is the position in m_aszNames: entry 0 names the node, entries 1 to 4
// its inputs. Both the text writer and the text reader use these keys, so a changed key would no
// longer match in text already saved.
constexpr const char* kNodeParamsNameKeys[SHD_k_ParamNameCount] = {"m_NodeName", "m_apInputNames1", "m_apInputNames2",
                                                                   "m_apInputNames3", "m_apInputNames4"};
// The lists of default names differ only in entry 0. A family keeps just a pointer to its list, so
// each one needs static storage like this.
constexpr const char* kNodeParamsNamesBare[SHD_k_ParamNameCount] = {"", "Red", "Green", "Blue", "Alpha"};
constexpr const char* kNodeParamsNames1[SHD_k_ParamNameCount] = {"Material Input 1", "Red", "Green", "Blue", "Alpha"};
constexpr const char* kNodeParamsNames2[SHD_k_ParamNameCount] = {"Material Input 2", "Red", "Green", "Blue", "Alpha"};
constexpr const char* kNodeParamsNames3[SHD_k_ParamNameCount] = {"Material Input 3", "Red", "Green", "Blue", "Alpha"};

// Shared by the constant colour and the material inputs. The five factors all start at 1; a null
// names argument marks a family without names, which only SHD_cl_SN_MaterialInput looks at.
constexpr SHD_st_ParamFamily NodeParamsColour(const char* name, const char* const* names) {
    return {name,
            5,
            {{"fR", kNpF, kNpAny, 1.0f},
             {"fG", kNpF, kNpAny, 1.0f},
             {"fB", kNpF, kNpAny, 1.0f},
             {"fA", kNpF, kNpAny, 1.0f},
             {"fI", kNpF, kNpAny, 1.0f}},
            nullptr,
            kNpNoSkip,
            names};
}

// The four defaults are stored in the order x, y, z, w, which is also their order in the binary
// form, since no order table is given.
constexpr SHD_st_ParamFamily NodeParamsVector(const char* name, float x, float y, float z, float w) {
    return {name,
            4,
            {{"fX", kNpF, kNpAny, x}, {"fY", kNpF, kNpAny, y}, {"fZ", kNpF, kNpAny, z}, {"fW", kNpF, kNpAny, w}},
            nullptr,
            kNpNoSkip,
            nullptr};
}

// The first two axes share the defaults p, s and a; the third has its own. Parameters are grouped
// by kind, so the words of one axis lie three apart: the first axis uses words 0, 3 and 6. The
// order table turns this into axis by axis for the binary form.
constexpr SHD_st_ParamFamily NodeParamsSinus(const char* name, float p, float s, float a, float p3, float s3,
                                             float a3) {
    return {name,
            9,
            {{"m_vPreMultiplier_1", kNpF, kNpAny, p},
             {"m_vPreMultiplier_2", kNpF, kNpAny, p},
             {"m_vPreMultiplier_3", kNpF, kNpAny, p3},
             {"m_vSpeeds_1", kNpF, kNpAny, s},
             {"m_vSpeeds_2", kNpF, kNpAny, s},
             {"m_vSpeeds_3", kNpF, kNpAny, s3},
             {"m_vAmplitudes_1", kNpF, kNpAny, a},
             {"m_vAmplitudes_2", kNpF, kNpAny, a},
             {"m_vAmplitudes_3", kNpF, kNpAny, a3}},
            kNodeParamsSinusOrder,
            kNpNoSkip,
            nullptr};
}

// Only the x and y speeds differ between the families built here; z and w start at zero but are
// still stored and loaded like the others.
constexpr SHD_st_ParamFamily NodeParamsScroll(const char* name, float x, float y) {
    return {name,
            4,
            {{"m_fSpeedX", kNpF, kNpAny, x},
             {"m_fSpeedY", kNpF, kNpAny, y},
             {"m_fSpeedZ", kNpF, kNpAny, 0.0f},
             {"m_fSpeedW", kNpF, kNpAny, 0.0f}},
            nullptr,
            kNpNoSkip,
            nullptr};
}

constexpr SHD_st_ParamFamily NodeParamsRotate(const char* name, float speed, float u, float v) {
    return {name,
            3,
            {{"m_fRotationSpeed", kNpF, kNpAny, speed},
             {"m_fRotationOffsetu", kNpF, kNpAny, u},
             {"m_fRotationOffsetv", kNpF, kNpAny, v}},
            nullptr,
            kNpNoSkip,
            nullptr};
}

// The search is bounded by the field size. strlen would not do, since a name read from a file may
// have no zero at all and the scan would leave the field.
bool NodeParamsNameTerminated(const char* name) { return std::memchr(name, 0, SHD_k_ParamNameSize) != nullptr; }

}  // namespace

// In each family the fields are the name used in error messages, the parameter count, the
// parameters, an optional binary order, the position of the skipped bytes and the optional default
// names. A parameter's place in the list is its index in m_aulParams and, without an order table,
// its place in the binary data. Inserting or moving one therefore changes the stored form and the
// index that other code uses.
const SHD_st_ParamFamily SHD_g_stParamsWave = {
    "wave",  2,         {{"m_fFrequency", kNpF, kNpAny, 1.0f}, {"m_fAmplitude", kNpF, kNpAny, 1.0f}},
    nullptr, kNpNoSkip, nullptr};
const SHD_st_ParamFamily SHD_g_stParamsWetMultiplier = {
    "wet multiplier", 1, {{"m_fMultiplier", kNpF, kNpAny, 1.0f}}, nullptr, kNpNoSkip, nullptr};
// Holds the same five values as a material input, but without names.
const SHD_st_ParamFamily SHD_g_stParamsConstantColor = NodeParamsColour("constant colour", nullptr);
// The first two parameters are integers with a checked range, although their defaults are written
// as floats: vInit turns 2.0f into the stage number 2. The two scales are plain floats and go
// unchecked.
const SHD_st_ParamFamily SHD_g_stParamsRainProcess = {"rain process",
                                                      4,
                                                      {{"m_uiBaseUVChannel", kNpU, kNpChannel, 0.0f},
                                                       {"m_uiNoiseTextureStage", kNpU, kNpStage, 2.0f},
                                                       {"m_v2UVScale0", kNpF, kNpAny, 1.0f},
                                                       {"m_v2UVScale1", kNpF, kNpAny, 1.0f}},
                                                      nullptr,
                                                      kNpNoSkip,
                                                      nullptr};
// Only the third axis starts with an effect. Words 2, 5 and 8 hold 10, 1 and 1 and the rest are
// zero, so the binary form begins with six zero words and ends with those three.
const SHD_st_ParamFamily SHD_g_stParamsSinusFX = NodeParamsSinus("sine", 0.0f, 0.0f, 0.0f, 10.0f, 1.0f, 1.0f);
const SHD_st_ParamFamily SHD_g_stParamsParticleSinusFX =
    NodeParamsSinus("particle sine", 1.0f, 0.5f, 1.0f, 1.0f, 0.5f, 1.0f);
const SHD_st_ParamFamily SHD_g_stParamsLightCurveOverLap = {
    "overlap curve",
    4,
    {{"fR", kNpF, kNpAny, 0.0f}, {"fG", kNpF, kNpAny, 0.0f}, {"fB", kNpF, kNpAny, 0.0f}, {"fA", kNpF, kNpAny, 0.0f}},
    nullptr,
    kNpNoSkip,
    nullptr};
// The ranges are signed integers, so vInit stores the numbers 219 and 220 themselves and not the
// bit patterns of the floats.
const SHD_st_ParamFamily SHD_g_stParamsColorSelector = {
    "colour selector", 2,         {{"m_Range0", kNpS, kNpAny, 219.0f}, {"m_Range1", kNpS, kNpAny, 220.0f}},
    nullptr,           kNpNoSkip, nullptr};
const SHD_st_ParamFamily SHD_g_stParamsColorSelectorSmooth = {
    "smooth colour selector",
    3,
    {{"m_Range0", kNpS, kNpAny, 150.0f}, {"m_Range1", kNpS, kNpAny, 240.0f}, {"m_RampSize", kNpS, kNpAny, 20.0f}},
    nullptr,
    kNpNoSkip,
    nullptr};
// The class table uses this family for both the constant vector and its vertex counterpart, so a
// change here reaches both types.
const SHD_st_ParamFamily SHD_g_stParamsConstantVector = NodeParamsVector("constant vector", 1.0f, 1.0f, 1.0f, 1.0f);
const SHD_st_ParamFamily SHD_g_stParamsOffsetBumpExt = NodeParamsVector("offset bump ext", 0.1f, 0.1f, 0.0f, 0.0f);
const SHD_st_ParamFamily SHD_g_stParamsUVDuDv = NodeParamsVector("uv dudv", 0.15f, 0.15f, 0.3f, 0.3f);
const SHD_st_ParamFamily SHD_g_stParamsUVScroll = NodeParamsScroll("uv scroll", 0.0f, 0.0f);
const SHD_st_ParamFamily SHD_g_stParamsUVViewScroll = NodeParamsScroll("uv view scroll", 200.0f, 200.0f);
const SHD_st_ParamFamily SHD_g_stParamsUVRotate = NodeParamsRotate("uv rotate", 0.0f, 0.0f, 0.0f);
const SHD_st_ParamFamily SHD_g_stParamsUVViewRotate = NodeParamsRotate("uv view rotate", 0.2f, 0.5f, 0.5f);
// The 1 places the version-dependent gap after the first word. With only one parameter that is the
// very end of the family, which is why the binary loops run one step past the last parameter.
const SHD_st_ParamFamily SHD_g_stParamsTexture = {"texture", 1, {{"m_uiTextureStage", kNpU, kNpStage, 0.0f}},
                                                  nullptr,   1, nullptr};
// Here the same gap falls between the two parameters: stage, skipped bytes, intensity. The stage
// has to stay first, because SHD_cl_SN_Tex2D takes its stage from word 0.
const SHD_st_ParamFamily SHD_g_stParamsOffsetBump = {
    "offset bump", 2, {{"m_uiTextureStage", kNpU, kNpStage, 0.0f}, {"m_fIntensity", kNpF, kNpAny, 0.1f}},
    nullptr,       1, nullptr};
// The step counts are signed integers between floats, so the kinds matter when the words are read.
// Of the five values only the stage is tested against a range.
const SHD_st_ParamFamily SHD_g_stParamsReliefBump = {"relief bump",
                                                     5,
                                                     {{"m_uiTextureStage", kNpU, kNpStage, 0.0f},
                                                      {"m_fIntensityU", kNpF, kNpAny, 0.01f},
                                                      {"m_fIntensityV", kNpF, kNpAny, 0.01f},
                                                      {"m_iNbSteps", kNpS, kNpAny, 3.0f},
                                                      {"m_iNbRecurse", kNpS, kNpAny, 5.0f}},
                                                     nullptr,
                                                     1,
                                                     nullptr};
// Holds two stages. The node reports just the first one as its texture stage, so the replacement
// stage is tested only through its range in bParamRangesValid.
const SHD_st_ParamFamily SHD_g_stParamsExtrusionMap = {"extrusion map",
                                                       3,
                                                       {{"m_uiTextureStage", kNpU, kNpStage, 0.0f},
                                                        {"m_fIntensity", kNpF, kNpAny, 0.1f},
                                                        {"m_uiTextureStageReplacement", kNpU, kNpStage, 0.0f}},
                                                       nullptr,
                                                       1,
                                                       nullptr};
// The last value is an unsigned word with no range, so any bit pattern is accepted for it.
const SHD_st_ParamFamily SHD_g_stParamsBoxAnim = {"box animation",
                                                  5,
                                                  {{"m_fAnimTime", kNpF, kNpAny, 2.0f},
                                                   {"m_fDesync", kNpF, kNpAny, 0.0f},
                                                   {"m_iNbFrames", kNpS, kNpAny, 16.0f},
                                                   {"m_iNbFramesX", kNpS, kNpAny, 4.0f},
                                                   {"m_uiFlags", kNpU, kNpAny, 0.0f}},
                                                  nullptr,
                                                  kNpNoSkip,
                                                  nullptr};
// The channel has to stay parameter 0, because SHD_cl_SN_UVChannel reads word 0 as its channel
// whenever its class row has a family.
const SHD_st_ParamFamily SHD_g_stParamsUVSource = {
    "uv source", 1, {{"m_SourceUVChannel", kNpU, kNpChannel, 0.0f}}, nullptr, kNpNoSkip, nullptr};
// The four material families share their parameters and the name shown in messages. They are
// separate objects only because each points to a different list of default names.
const SHD_st_ParamFamily SHD_g_stParamsMaterialInput = NodeParamsColour("material input", kNodeParamsNamesBare);
const SHD_st_ParamFamily SHD_g_stParamsMaterialEmissive = NodeParamsColour("material input", kNodeParamsNames1);
const SHD_st_ParamFamily SHD_g_stParamsMaterialDiffuse = NodeParamsColour("material input", kNodeParamsNames2);
const SHD_st_ParamFamily SHD_g_stParamsMaterialSpecular = NodeParamsColour("material input", kNodeParamsNames3);
const SHD_st_ParamFamily SHD_g_stParamsDayTimeBlend = {
    "day-time blend", 1, {{"m_fThreshold", kNpF, kNpAny, 0.5f}}, nullptr, kNpNoSkip, nullptr};
// Keys are compared letter by letter, so their spelling belongs to the text form. Changing one,
// "mf_DirectionStrenght" included, would leave values saved under the old key unread.
const SHD_st_ParamFamily SHD_g_stParamsFurDirection = {"fur direction",
                                                       6,
                                                       {{"mf_GravityPower", kNpF, kNpAny, 0.0f},
                                                        {"mf_DirectionStrenght", kNpF, kNpAny, 1.0f},
                                                        {"mf_WindPower", kNpF, kNpAny, 10.0f},
                                                        {"mf_WindRandomness", kNpF, kNpAny, 0.25f},
                                                        {"mf_WindSpeed", kNpF, kNpAny, 1.0f},
                                                        {"mf_WindFurrow", kNpF, kNpAny, 50.0f}},
                                                       nullptr,
                                                       kNpNoSkip,
                                                       nullptr};
const SHD_st_ParamFamily SHD_g_stParamsFurLayer = {
    "fur layer", 2,         {{"mf_AlphaMin", kNpF, kNpAny, 0.0f}, {"mf_AlphaMax", kNpF, kNpAny, 1.0f}},
    nullptr,     kNpNoSkip, nullptr};

// ---- Parameter words of a row node ----------------------------------------------

uint32_t SHD_cl_SN_Row::ulParamWord(uint32_t ulIndex) const {
    // An index past the last slot gives 0, which fParam in turn reads as 0.0f, so callers need no
    // test of their own.
    return ulIndex < SHD_k_MaxParams ? m_aulParams[ulIndex] : 0;
}

// Meaningful only for a parameter of float kind. The bits are reinterpreted and not converted: an
// integer 3 would come out as a tiny number near zero, not as 3.0f.
float SHD_cl_SN_Row::fParam(uint32_t ulIndex) const { return std::bit_cast<float>(ulParamWord(ulIndex)); }

void SHD_cl_SN_Row::vSetParamWord(uint32_t ulIndex, uint32_t ulWord) {
    // An index out of bounds is ignored without a message. The word itself is stored untested, so
    // a new stage or channel is checked only when bParamRangesValid next runs.
    if (ulIndex < SHD_k_MaxParams) m_aulParams[ulIndex] = ulWord;
}

// Stores the bits of the float, so it fits float parameters only. Passing 3.0f for an integer
// parameter would store 0x40400000; use vSetParamWord for those.
void SHD_cl_SN_Row::vSetParam(uint32_t ulIndex, float fValue) {
    vSetParamWord(ulIndex, std::bit_cast<uint32_t>(fValue));
}

// Compares the key with each one in the family, upper and lower case being distinct. The answer is
// -1 for an unknown key, a null key or a node without parameters, so callers have to test the sign
// before using it as an index.
int32_t SHD_cl_SN_Row::lParamIndex(const char* szKey) const {
    const SHD_st_ParamFamily* family = m_pstClass ? m_pstClass->pstParams : nullptr;
    for (uint32_t i = 0; family && szKey && i < family->ucCount; ++i)
        if (std::strcmp(family->astParams[i].szKey, szKey) == 0) return static_cast<int32_t>(i);
    return -1;
}

bool SHD_cl_SN_Row::bParamRangesValid() const {
    const SHD_st_ParamFamily* family = m_pstClass ? m_pstClass->pstParams : nullptr;
    for (uint32_t i = 0; family && i < family->ucCount; ++i) {
        const SHD_st_ParamSpec& desc = family->astParams[i];
        // The limit is worked out for every parameter but only used below if the parameter has a
        // range, so the channel count chosen for an unranged one has no effect.
        uint32_t limit = desc.eRange == SHD_e_RangeStage ? SHD_k_StageCount : SHD_k_UVChannelCount;
        // The word is compared unsigned, so a negative number in the data, such as 0xFFFFFFFF, is
        // refused as well. The first bad parameter is reported and ends the check.
        if (desc.eRange != SHD_e_RangeAny && m_aulParams[i] >= limit) {
            DBG_fn_vError("SHD: %s node: %s %u lies outside the %u %s\n", pstGetDescriptor()->szEnumName, desc.szKey,
                          m_aulParams[i], limit, desc.eRange == SHD_e_RangeStage ? "texture stages" : "UV channels");
            return false;
        }
    }
    return true;
}

// Writes the parameters in the order of the family's list, each under its key. The order table and
// the version-dependent gap concern the binary form only.
void SHD_cl_SN_Row::vWriteParamsText(SHD_cl_ParamWriter& roWriter) const {
    const SHD_st_ParamFamily* family = m_pstClass ? m_pstClass->pstParams : nullptr;
    for (uint32_t i = 0; family && i < family->ucCount; ++i) {
        const SHD_st_ParamSpec& desc = family->astParams[i];
        switch (desc.eKind) {
            case SHD_e_ParamFloat:
                roWriter.vWriteFloat(desc.szKey, fParam(i));
                break;
            case SHD_e_ParamUnsigned:
                roWriter.vWriteUnsigned(desc.szKey, m_aulParams[i]);
                break;
            case SHD_e_ParamSigned:
                // The cast gives back the number stored by vInit or by a reader: 0xFFFFFFFF is
                // written as -1.
                roWriter.vWriteSigned(desc.szKey, static_cast<int32_t>(m_aulParams[i]));
                break;
        }
    }
}

// Looks up each parameter by its key, so the order in the text does not matter. A missing key
// leaves the word as it is, which on a fresh node is the default from vInit. Ranges are not tested
// here; bParamsInRange does that.
void SHD_cl_SN_Row::vReadParamsText(SHD_cl_ParamReader& roReader, const char*) {
    const SHD_st_ParamFamily* family = m_pstClass ? m_pstClass->pstParams : nullptr;
    for (uint32_t i = 0; family && i < family->ucCount; ++i) {
        const SHD_st_ParamSpec& desc = family->astParams[i];
        switch (desc.eKind) {
            case SHD_e_ParamFloat: {
                // Read into a local first, so that a failed read cannot disturb the stored word.
                // The other two kinds do the same.
                float f = 0.0f;
                if (roReader.bReadFloat(desc.szKey, &f)) vSetParam(i, f);
                break;
            }
            case SHD_e_ParamUnsigned: {
                uint32_t u = 0;
                if (roReader.bReadUnsigned(desc.szKey, &u)) m_aulParams[i] = u;
                break;
            }
            case SHD_e_ParamSigned: {
                int32_t s = 0;
                if (roReader.bReadSigned(desc.szKey, &s)) m_aulParams[i] = static_cast<uint32_t>(s);
                break;
            }
        }
    }
}

// Has to mirror bReadParamsBinary step by step. The data holds no tags, so one word or gap more on
// either side would shift everything that follows it.
bool SHD_cl_SN_Row::bWriteParamsBinary(ByteWriter& roOut, uint32_t ulVersion) const {
    const SHD_st_ParamFamily* family = m_pstClass ? m_pstClass->pstParams : nullptr;
    // A node without parameters adds no bytes, and the reader likewise consumes none.
    if (!family) return true;
    // Runs one step past the last parameter, so that a gap placed after it is still written. For
    // the texture family, step 0 writes the stage, step 1 writes the zeros and then leaves the
    // loop.
    for (uint32_t k = 0; k <= family->ucCount; ++k) {
        if (k == family->ucSkipAfter && ulVersion >= SHD_k_TextureSkipFromVersion) roOut.zeros(SHD_k_TextureSkipBytes);
        if (k == family->ucCount) break;
        // k is the position in the data, and the order table gives the parameter stored there. In
        // the sine family position 1 holds parameter 3, so the first axis's speed follows its
        // multiplier.
        roOut.u32(m_aulParams[family->pucBinaryOrder ? family->pucBinaryOrder[k] : k]);
    }
    return true;
}

// Reads the whole family into a local array and installs it only if the data was long enough, then
// keeps it only if the ranges hold. When it returns false the node has its earlier parameters,
// though the reader has already moved on.
bool SHD_cl_SN_Row::bReadParamsBinary(ByteReader& roIn, uint32_t ulVersion) {
    const SHD_st_ParamFamily* family = m_pstClass ? m_pstClass->pstParams : nullptr;
    if (!family) return true;
    uint32_t words[SHD_k_MaxParams] = {};
    for (uint32_t k = 0; k <= family->ucCount; ++k) {
        // Steps over the gap under the same version test as the writer. Data older than that
        // version has the next word right here, and skipping would lose it.
        if (k == family->ucSkipAfter && ulVersion >= SHD_k_TextureSkipFromVersion) roIn.skip(SHD_k_TextureSkipBytes);
        if (k == family->ucCount) break;
        words[family->pucBinaryOrder ? family->pucBinaryOrder[k] : k] = roIn.u32();
    }
    // One test after the loop is enough, because the words went only into a local array. Nothing
    // read past the end has reached the node yet.
    if (!roIn.ok()) {
        DBG_fn_vError("SHD: %s node: the %s parameters run past the end of the data\n", pstGetDescriptor()->szEnumName,
                      family->szName);
        return false;
    }
    // bParamRangesValid looks at m_aulParams itself, so the new words have to be installed before
    // they can be tested. This copy lets a refused set be taken back.
    uint32_t saved[SHD_k_MaxParams];
    std::memcpy(saved, m_aulParams, sizeof saved);
    // Copies just the words the family has; slots beyond its count keep what they held.
    std::memcpy(m_aulParams, words, family->ucCount * sizeof(uint32_t));
    if (!bParamRangesValid()) {
        std::memcpy(m_aulParams, saved, sizeof saved);
        return false;
    }
    return true;
}

// ---- Material inputs: the colour, then five names --------------------------------

void SHD_cl_SN_MaterialInput::vWriteParamsText(SHD_cl_ParamWriter& roWriter) const {
    // The colour values come first and the names after them, the same order as in the binary form.
    SHD_cl_SN_Row::vWriteParamsText(roWriter);
    for (uint32_t i = 0; i < SHD_k_ParamNameCount; ++i) {
        // A name is one value of one line: a line break read from a stored
        // tree would start a line of its own in the archive.
        char name[SHD_k_ParamNameSize];
        // Works on a copy because the function is const. The last byte is then set to zero, so the
        // scan and the writer get a terminated string even from a completely filled field.
        std::memcpy(name, m_aszNames[i], SHD_k_ParamNameSize);
        name[SHD_k_ParamNameSize - 1] = 0;
        for (char& c : name)
            if (c == '\n' || c == '\r') c = ' ';
        roWriter.vWriteName(kNodeParamsNameKeys[i], name);
    }
}

void SHD_cl_SN_MaterialInput::vReadParamsText(SHD_cl_ParamReader& roReader, const char* pszSection) {
    // The colour is read by the base version. Each name is then looked up on its own, and one that
    // is absent keeps its present value.
    SHD_cl_SN_Row::vReadParamsText(roReader, pszSection);
    for (uint32_t i = 0; i < SHD_k_ParamNameCount; ++i) {
        // A longer value is cut to the field; the field always ends in a zero.
        char name[SHD_k_ParamNameSize] = {};
        if (roReader.bReadName(kNodeParamsNameKeys[i], name, sizeof name)) {
            name[SHD_k_ParamNameSize - 1] = 0;
            // The old name is wiped to its full length before the shorter copy. Otherwise the tail
            // of a longer old name would stay behind the new one and reach the binary form.
            std::memset(m_aszNames[i], 0, SHD_k_ParamNameSize);
            // strlen leaves out the terminator, which the cleared field already supplies. The name
            // is at most SHD_k_ParamNameSize - 1 characters long, so at least one zero remains.
            std::memcpy(m_aszNames[i], name, std::strlen(name));
        }
    }
}

bool SHD_cl_SN_MaterialInput::bWriteParamsBinary(ByteWriter& roOut, uint32_t ulVersion) const {
    // The base version returns true on every path, so its result is not looked at.
    SHD_cl_SN_Row::bWriteParamsBinary(roOut, ulVersion);
    // Names are written as full fixed-size fields without a length: five of 128 bytes, 640 in all.
    // For an older version they are left out, because its reader would take those bytes for the
    // data that follows.
    if (ulVersion >= SHD_k_NamesFromVersion)
        for (const auto& name : m_aszNames) roOut.bytes(name, SHD_k_ParamNameSize);
    return true;
}

bool SHD_cl_SN_MaterialInput::bReadParamsBinary(ByteReader& roIn, uint32_t ulVersion) {
    // The colour is checked and installed before the names are read. If the names then turn out to
    // be cut short, the function returns false with the new colour in place and the old names
    // kept.
    if (!SHD_cl_SN_Row::bReadParamsBinary(roIn, ulVersion)) return false;
    // Older data has no names, so the node keeps those it has, which on a fresh node are the
    // defaults of its type.
    if (ulVersion < SHD_k_NamesFromVersion) return true;
    // All five names go through a local buffer, so data that ends in the middle of them changes
    // none of the stored ones.
    char names[SHD_k_ParamNameCount][SHD_k_ParamNameSize];
    if (!roIn.bytes(names, sizeof names)) {
        DBG_fn_vError("SHD: %s node: the material input names run past the end of the data\n",
                      pstGetDescriptor()->szEnumName);
        return false;
    }
    for (uint32_t i = 0; i < SHD_k_ParamNameCount; ++i) {
        // A stored name that fills its 128 bytes loses its last character to
        // the terminator.
        if (!NodeParamsNameTerminated(names[i])) names[i][SHD_k_ParamNameSize - 1] = 0;
        // Copies the whole field, including any bytes behind the terminator, so a tree that is
        // read and written again keeps them unchanged.
        std::memcpy(m_aszNames[i], names[i], SHD_k_ParamNameSize);
    }
    return true;
}
