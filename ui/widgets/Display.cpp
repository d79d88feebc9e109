/*
 * Keeps the nested drawing state in four independent stacks: colour, blending with its mask
 * depths, text override and material override. Each has its own depth index, and the entry at that
 * index is the current one. A push first asks whether a level is free, and a pop first uses up any
 * refused push, so callers must pair every push with a pop, even on a full stack. The matrix,
 * render and key mapper accessors fall back to a default object while no instance is set.
 */
#include "ui/widgets/detail/Display.h"

#include "engine/foundation/debug/DBG.h"

namespace quarn {

QUARN_DEFINE_SINGLETON(DisplayStack)
QUARN_DEFINE_SINGLETON(MatrixStack)
QUARN_DEFINE_SINGLETON(Interpolator)
QUARN_DEFINE_SINGLETON(Render)
QUARN_DEFINE_SINGLETON(KeyMapper)
QUARN_DEFINE_SINGLETON(TimingStrategyManager)
QUARN_DEFINE_TYPE_INFO(DisplayStack, Singleton<DisplayStack>)
QUARN_DEFINE_TYPE_INFO(MatrixStack, Singleton<MatrixStack>)
DisplayStack* DisplayStack::s_pInstance = nullptr;
MatrixStack* MatrixStack::s_pInstance = nullptr;
Render* Render::s_pInstance = nullptr;
KeyMapper* KeyMapper::s_pInstance = nullptr;

namespace {

uint32_t Channel(uint32_t color, int shift) { return (color >> shift) & 0xFFu; }

// (a * b) >> 8 per channel, in unsigned integer arithmetic.
ScreenColor Multiply(ScreenColor a, ScreenColor b) {
    // The shift divides by 256, not 255, so full channels do not multiply to full: 255 * 255 >> 8
    // is 254. Each further level of white lowers a full channel by one more.
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8)
        out |= ((Channel(a.m_uiColor, shift) * Channel(b.m_uiColor, shift)) >> 8) << shift;
    return ScreenColor(out);
}

// MayPush indexes this by StackKind, so the order must follow that enum.
const char* const kStackNames[] = {"colour", "blending", "text override", "material override"};

}  // namespace

// --- DisplayStack --------------------------------------------------------------

DisplayStack::DisplayStack() {
    for (ScreenColor& color : m_aColors) color = ScreenColor(0xFFFFFFFFu);
}

// Level 0 is the base, so kLevels - 1 pushes fit. Refusals are counted per stack: after three
// pushes too many, the next three pops only count back down, and the fourth removes a real level.
bool DisplayStack::MayPush(uint8_t depth, StackKind kind) {
    if (depth + 1 < kLevels && m_auiRefused[kind] == 0) return true;
    ++m_auiRefused[kind];
    DBG_fn_vError("quarn: display stack: the %s stack is full (%u levels); push refused\n", kStackNames[kind],
                  static_cast<unsigned>(kLevels));
    return false;
}

// True means the pop belongs to a refused push, and the caller must leave its depth alone.
bool DisplayStack::PopRefused(StackKind kind) {
    if (m_auiRefused[kind] == 0) return false;
    --m_auiRefused[kind];
    return true;
}

void DisplayStack::ModulateColor(ScreenColor color) {
    m_aColors[m_ucColorDepth] = Multiply(m_aColors[m_ucColorDepth], color);
}

void DisplayStack::PushColor(ScreenColor color) {
    if (!MayPush(m_ucColorDepth, kColorStack)) return;
    ++m_ucColorDepth;
    // The new level starts from its parent's colour, so nested colours multiply together;
    // PushReplacingColor skips this and ignores the parent.
    m_aColors[m_ucColorDepth] = m_aColors[m_ucColorDepth - 1];
    ModulateColor(color);
}

void DisplayStack::PushReplacingColor(ScreenColor color) {
    if (!MayPush(m_ucColorDepth, kColorStack)) return;
    m_aColors[++m_ucColorDepth] = color;
}

void DisplayStack::PopColor() {
    // The refused count has to be tested first, since it is what pairs this pop with its push. A
    // surplus pop at the base level does nothing.
    if (PopRefused(kColorStack) || m_ucColorDepth == 0) return;
    --m_ucColorDepth;
}

ScreenColor DisplayStack::GetModulatedColor(ScreenColor color) const {
    return Multiply(m_aColors[m_ucColorDepth], color);
}

// Writes the product into the slot above the top without raising the depth. The next colour push
// overwrites that slot.
void DisplayStack::ComputeModulatedColor(ScreenColor color) {
    // The top level has no level above it: nothing to write there.
    if (m_ucColorDepth + 1 >= kLevels) return;
    m_aColors[m_ucColorDepth + 1] = GetModulatedColor(color);
}

// The requested mode is returned even when it is not applied, so the result does not reveal a
// refusal.
MaskMode DisplayStack::SetBlendingMode(MaskMode mode) {
    MaskMode& top = m_aMaskModes[m_ucBlendingDepth];
    if (mode == top) return mode;
    // Using a mask needs one set at this level first.
    if ((mode == kUseMask || mode == kUseMaskInverted) && top == kNoMask) return mode;
    top = mode;
    if (mode == kSetMask) {
        // The old depth is kept because GetMaskDepth answers it while the mask is in use. After
        // ResetBlending, setting a mask gives a depth of 0.99 and a previous depth of 1.0.
        m_fPreviousMaskDepth = m_fMaskDepth;
        m_fMaskDepth -= m_fDepthStep;
    }
    m_ucBlendingChanged = 1;
    return mode;
}

void DisplayStack::PushBlending() {
    if (!MayPush(m_ucBlendingDepth, kBlendingStack)) return;
    // Halving the step places a nested mask between its parent's two depths. With a parent mask in
    // use at 0.99 and a previous depth of 1.0, the nested level starts from 1.0 and its own mask
    // goes to 0.995.
    m_fDepthStep *= 0.5f;
    const MaskMode top = m_aMaskModes[m_ucBlendingDepth];
    if (top == kNoMask) {
        m_afSavedMaskDepths[m_ucBlendingDepth] = m_fMaskDepth;
    } else if (top == kUseMask || top == kUseMaskInverted) {
        m_afSavedMaskDepths[m_ucBlendingDepth] = m_fMaskDepth;
        m_fMaskDepth = m_fPreviousMaskDepth;
    }
    ++m_ucBlendingDepth;
    m_aMaskModes[m_ucBlendingDepth] = top;
    m_ucBlendingChanged = 1;
}

void DisplayStack::PopBlending() {
    if (PopRefused(kBlendingStack) || m_ucBlendingDepth == 0) return;
    // The depth drops first because PushBlending saved the mask depth under the lower level's
    // index. Doubling the step undoes the halving.
    --m_ucBlendingDepth;
    m_fDepthStep *= 2.0f;
    const MaskMode top = m_aMaskModes[m_ucBlendingDepth];
    if (top == kNoMask) {
        m_fPreviousMaskDepth = m_fMaskDepth;
    } else if (top == kUseMask || top == kUseMaskInverted) {
        m_fPreviousMaskDepth = m_fMaskDepth;
        m_fMaskDepth = m_afSavedMaskDepths[m_ucBlendingDepth];
    }
    m_ucBlendingChanged = 1;
}

float DisplayStack::GetMaskDepth() const {
    const MaskMode top = m_aMaskModes[m_ucBlendingDepth];
    return top == kUseMask || top == kUseMaskInverted ? m_fPreviousMaskDepth : m_fMaskDepth;
}

// Only the current level's mode is cleared; the blending depth and the modes of the levels beneath
// stay.
void DisplayStack::ResetBlending() {
    m_fMaskDepth = 1.0f;
    m_fPreviousMaskDepth = 1.0f;
    m_fDepthStep = 0.01f;
    m_aMaskModes[m_ucBlendingDepth] = kNoMask;
    m_ucBlendingChanged = 1;
    m_iLastBlendingMode = -1;
    m_ucLastAlphaBlendFirst = 0;
}

// Text and companion share one depth, so a single pop drops both. Only the pointers are stored.
void DisplayStack::PushTextOverride(const void* text, const void* companion) {
    if (!MayPush(m_ucTextOverrideDepth, kTextStack)) return;
    ++m_ucTextOverrideDepth;
    m_apOverrideTexts[m_ucTextOverrideDepth] = text;
    m_apOverrideCompanions[m_ucTextOverrideDepth] = companion;
}

void DisplayStack::PopTextOverride() {
    if (PopRefused(kTextStack) || m_ucTextOverrideDepth == 0) return;
    // The slot is not cleared; the depth alone decides which override is current.
    --m_ucTextOverrideDepth;
}

void DisplayStack::PushMaterialOverride(Material* material) {
    if (!MayPush(m_ucMaterialOverrideDepth, kMaterialStack)) return;
    ++m_ucMaterialOverrideDepth;
    m_apOverrideMaterials[m_ucMaterialOverrideDepth] = material;
}

void DisplayStack::PopMaterialOverride() {
    if (PopRefused(kMaterialStack) || m_ucMaterialOverrideDepth == 0) return;
    --m_ucMaterialOverrideDepth;
}

// --- the drawing interfaces ------------------------------------------------------

MatrixStack& MatrixStack::Use() {
    // The fallback lets callers such as Cursor::Draw work without a null check. The instance is
    // tested on every call, so one set later takes over at once.
    static MatrixStack s_Empty;
    return s_pInstance ? *s_pInstance : s_Empty;
}

Render& Render::Use() {
    static Render s_Empty;
    return s_pInstance ? *s_pInstance : s_Empty;
}

KeyMapper& KeyMapper::Use() {
    static KeyMapper s_Empty;
    return s_pInstance ? *s_pInstance : s_Empty;
}

}  // namespace quarn
