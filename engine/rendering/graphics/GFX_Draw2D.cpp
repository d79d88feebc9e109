/*
 * Draws screen-space shapes, text and a full-screen picture from vertices in memory through
 * DrawPrimitiveUP. GFX_fn_vBegin2D saves a list of render states and sets up untextured,
 * alpha-blended drawing; the shape calls between it and GFX_fn_vEnd2D set no state themselves and
 * rely on that setup. Screen text saves and restores three states of its own, while the picture
 * runs a whole scene by itself, from clear to present. Without a driver that holds a device,
 * nothing is drawn.
 */
#include "engine/rendering/graphics/detail/GFX_Draw2D.h"

#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/driver/GDRV_Drawing.h"
#include "engine/rendering/graphics/detail/GFX_DrawHelpers.h"
#include "engine/rendering/graphics/detail/GFX_RendererAccess.h"
#include "engine/rendering/graphics/detail/MAT_DrawSetup.h"
#include "engine/rendering/materials/MAT.h"
#include "engine/rendering/shaders/SHD.h"
#include "engine/rendering/fonts/GDRV_Font.h"

namespace {

// The states GFX_fn_vBegin2D saves, each on its own stack (the blend pair
// as one group, restored through GDRV_fn_vSetBlendMode).
constexpr uint32_t draw2d_kSaved[] = {D3DRS_CULLMODE,         D3DRS_ALPHABLENDENABLE, D3DRS_ALPHATESTENABLE,
                                      D3DRS_ZENABLE,          D3DRS_ZWRITEENABLE,     D3DRS_COLORWRITEENABLE,
                                      D3DRS_STENCILENABLE,    GDRV_C_RenderStateBlendMode};

// Screen text is a screen-space draw (key bit 31: no vertex variant, no
// vertex lights) without ambient constants (bit 0).
constexpr uint32_t draw2d_kScreenTextKeyWord = 0x80000001u;

// Gives the driver only when its device exists too, so one null test is enough before m_pstDevice
// is used.
GDRV_cl_Driver* draw2dDriver() {
    GDRV_cl_Driver* driver = GDRV_g_pstDriver;
    return driver && driver->m_pstDevice ? driver : nullptr;
}

// Takes int32 because corner plus size can pass the int16 range: 32000 + 1000 gives 33000 here
// instead of wrapping.
GFX_st_Vertex2D draw2dVertex(int32_t x, int32_t y, uint32_t colour) {
    return GFX_st_Vertex2D{static_cast<float>(x), static_cast<float>(y), 0.0f, 1.0f, colour};
}

// The count is in primitives, not vertices: a strip of 4 vertices is 2, a list of 8 line ends is
// 4. DrawPrimitiveUP is done with the vertices when it returns, so they may live on the caller's
// stack.
void draw2dPrimitive(D3DPRIMITIVETYPE type, uint32_t count, const GFX_st_Vertex2D* vertices) {
    if (GDRV_cl_Driver* driver = draw2dDriver())
        driver->m_pstDevice->DrawPrimitiveUP(type, count, vertices, sizeof(GFX_st_Vertex2D));
}

// The strip of a filled rectangle; corner colours top-left, top-right,
// bottom-left, bottom-right.
void draw2dStrip(int16_t x, int16_t y, int16_t w, int16_t h, uint32_t topLeft, uint32_t topRight,
                 uint32_t bottomLeft, uint32_t bottomRight) {
    // In this order the strip's two triangles share the diagonal from top-right to bottom-left.
    // With x = 10 and w = 20 the edges lie at 10 and 30.
    const GFX_st_Vertex2D strip[4] = {draw2dVertex(x, y, topLeft), draw2dVertex(x + w, y, topRight),
                                      draw2dVertex(x, y + h, bottomLeft), draw2dVertex(x + w, y + h, bottomRight)};
    draw2dPrimitive(D3DPT_TRIANGLESTRIP, 2, strip);
}

}  // namespace

// ---- 2D shapes -----------------------------------------------------------------------------------------------

void GFX_fn_vBegin2D() {
    GDRV_cl_Driver* driver = draw2dDriver();
    if (!driver) return;
    // The pushes come before the first SetRenderState, as they must catch the caller's values.
    // Each call adds one level to every stack, so each needs its GFX_fn_vEnd2D.
    for (uint32_t state : draw2d_kSaved) GDRV_fn_vPushRenderState(driver, state);
    IDirect3DDevice9* device = driver->m_pstDevice;
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, 0);
    device->SetRenderState(D3DRS_ZENABLE, 0);
    device->SetRenderState(D3DRS_ZWRITEENABLE, 0);
    // 15 is 1 + 2 + 4 + 8, the red, green, blue and alpha bits, so a narrower mask from an earlier
    // draw does not hide channels.
    device->SetRenderState(D3DRS_COLORWRITEENABLE, 15);
    device->SetRenderState(D3DRS_STENCILENABLE, 0);
    GDRV_fn_vSetBlendMode(driver, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
    // Disabling stage 0 lets the vertex colour through without a texture. Stage states,
    // declaration and shaders are not on the saved list, so GFX_fn_vEnd2D does not bring them
    // back.
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_DISABLE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    GDRV_fn_vSetVertexDeclarationByIndex(GDRV_C_Shape2DDeclaration);
    // Pre-transformed vertices are drawn by the fixed pipeline: a shader left
    // bound by an earlier draw would take them for model-space positions.
    device->SetVertexShader(nullptr);
    device->SetPixelShader(nullptr);
}

void GFX_fn_vEnd2D() {
    GDRV_cl_Driver* driver = draw2dDriver();
    if (!driver) return;
    // Pops in the reverse order of the pushes. The test compares i before lowering it, so the
    // unsigned index runs from 7 down to 0 and the loop ends there.
    for (uint32_t i = sizeof draw2d_kSaved / sizeof draw2d_kSaved[0]; i-- > 0;)
        GDRV_fn_vPopRenderState(driver, draw2d_kSaved[i]);
}

// Four separate lines of two vertices each, so each corner appears twice. With wX = 10 and wWidth
// = 5 the right edge is drawn at 15, just past the columns 10 to 14 that a fill covers.
void GFX_fn_vDrawRect2D(uint32_t ulColour, int16_t wX, int16_t wY, int16_t wWidth, int16_t wHeight) {
    const int32_t right = wX + wWidth;
    const int32_t bottom = wY + wHeight;
    const GFX_st_Vertex2D lines[8] = {
        draw2dVertex(wX, wY, ulColour),        draw2dVertex(right, wY, ulColour),
        draw2dVertex(right, wY, ulColour),     draw2dVertex(right, bottom, ulColour),
        draw2dVertex(right, bottom, ulColour), draw2dVertex(wX, bottom, ulColour),
        draw2dVertex(wX, bottom, ulColour),    draw2dVertex(wX, wY, ulColour)};
    draw2dPrimitive(D3DPT_LINELIST, 4, lines);
}

void GFX_fn_vFillRect2D(uint32_t ulColour, int16_t wX, int16_t wY, int16_t wWidth, int16_t wHeight) {
    draw2dStrip(wX, wY, wWidth, wHeight, ulColour, ulColour, ulColour, ulColour);
}

void GFX_fn_vFillRect2DVertical(uint32_t ulTop, uint32_t ulBottom, int16_t wX, int16_t wY, int16_t wWidth,
                                int16_t wHeight) {
    draw2dStrip(wX, wY, wWidth, wHeight, ulTop, ulTop, ulBottom, ulBottom);
}

// The right colour comes before the left in the parameters, while the strip takes left first,
// hence the swapped order in the call.
void GFX_fn_vFillRect2DHorizontal(uint32_t ulRight, uint32_t ulLeft, int16_t wX, int16_t wY, int16_t wWidth,
                                  int16_t wHeight) {
    draw2dStrip(wX, wY, wWidth, wHeight, ulLeft, ulRight, ulLeft, ulRight);
}

void GFX_fn_vDrawLine2D(uint32_t ulColour, int16_t wX0, int16_t wY0, int16_t wX1, int16_t wY1) {
    const GFX_st_Vertex2D line[2] = {draw2dVertex(wX0, wY0, ulColour), draw2dVertex(wX1, wY1, ulColour)};
    draw2dPrimitive(D3DPT_LINELIST, 1, line);
}

void GFX_fn_vDrawPoint2D(uint32_t ulColour, int16_t wX, int16_t wY) {
    const GFX_st_Vertex2D point = draw2dVertex(wX, wY, ulColour);
    draw2dPrimitive(D3DPT_POINTLIST, 1, &point);
}

// ---- Screen text -----------------------------------------------------------------------------------------------

void GFX_fn_vDrawScreenText(int16_t wX, int16_t wY, const char* pcText) {
    // Settles the font, builds its triangles, then draws them through the font's material. The
    // early returns all come before the first push, so none of them leaves a state stack one level
    // too deep.
    GDRV_cl_Driver* driver = draw2dDriver();
    GDRV_st_TextContext* context = GDRV_g_pstTextContext;
    if (!driver || !context || !pcText) return;
    // A font asked for before the loader had it is taken up now.
    if (context->m_ulCurrentFontKey != GDRV_C_FontNoKey) GDRV_fn_vSelectFontKey(context->m_ulCurrentFontKey, context);
    if (!context->m_pstFont || !GDRV_fn_pstFontTexture(context->m_pstFont)) return;
    // The builder keeps at most its own number of characters: the draw takes
    // the triangles it wrote, never two per character of a longer string.
    uint32_t vertexCount = 0;
    const GDRV_st_ScreenTextVertex* vertices =
        GDRV_fn_pBuildScreenText(pcText, static_cast<float>(wX), static_cast<float>(wY), &vertexCount);
    if (vertexCount == 0) return;
    IDirect3DDevice9* device = driver->m_pstDevice;
    GDRV_fn_vPushRenderState(driver, D3DRS_ALPHABLENDENABLE);
    GDRV_fn_vPushRenderState(driver, D3DRS_ALPHATESTENABLE);
    GDRV_fn_vPushRenderState(driver, GDRV_C_RenderStateAlphaRef);
    // Set before the material is prepared, so that any state the material chooses replaces these.
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, 0);
    GDRV_fn_vSetAlphaRef(driver, D3DCMP_ALWAYS, 0);
    // The font's material binds the classic screen-space variants and the
    // glyph texture; the text is not drawn when it cannot be prepared.
    MAT_st_Material* material = GDRV_fn_pstFontMaterial(context->m_pstFont);
    GFX_st_DrawState draw;
    GFX_fn_vResetDrawState(&draw);
    draw.m_ulKeyWord = draw2d_kScreenTextKeyWord;
    float realClock = 0.0f, gameClock = 0.0f;
    GFX_fn_vGetRendererClocks(&realClock, &gameClock);
    if (material && material->m_ucLayerCount &&
        MAT_fn_bPrepareDraw(MAT_fn_pstGetLayer(material, 0), nullptr, &draw, realClock)) {
        GDRV_fn_vSetVertexDeclarationByIndex(GDRV_C_ScreenTextDeclaration);
        // Three vertices make a triangle: 5 characters of two triangles each give 30 vertices and
        // a count of 10.
        device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, vertexCount / 3, vertices, sizeof(GDRV_st_ScreenTextVertex));
        // Shapes may follow before GFX_fn_vEnd2D and expect this declaration, which
        // GFX_fn_vBegin2D sets only once.
        GDRV_fn_vSetVertexDeclarationByIndex(GDRV_C_Shape2DDeclaration);
    }
    // Runs whether or not the text was drawn, so the pushes above are matched on both paths.
    device->SetTexture(0, nullptr);
    GDRV_fn_vPopRenderState(driver, GDRV_C_RenderStateAlphaRef);
    GDRV_fn_vPopRenderState(driver, D3DRS_ALPHATESTENABLE);
    GDRV_fn_vPopRenderState(driver, D3DRS_ALPHABLENDENABLE);
}

// ---- Full-screen picture ----------------------------------------------------------------------------------------

void GFX_fn_vPresentFullScreenPicture(MAT_cl_Texture* pstTexture, float fLeft, float fRight, float fTop,
                                      float fBottom, uint8_t ucUseRectangle) {
    GDRV_cl_Driver* driver = draw2dDriver();
    if (!pstTexture || !driver) return;
    GDRV_fn_vShortenFade(0.0f, 0.0f);
    GDRV_fn_vClearFrameLists();
    const float width = static_cast<float>(GDRV_fn_uwBackBufferWidth());
    const float height = static_cast<float>(GDRV_fn_uwBackBufferHeight());
    float x0, y0, x1, y1;
    // Only the value 1 selects the caller's rectangle, given in fractions of the back buffer: 0.25
    // to 0.75 of a width of 1280 is 320 to 960. Otherwise a square of fixed pixel size hangs from
    // a bottom-right corner set at a fraction of the screen.
    if (ucUseRectangle == 1) {
        x0 = width * fLeft;
        y0 = height * fTop;
        x1 = width * fRight;
        y1 = height * fBottom;
    } else {
        x1 = width * GFX_C_PictureSquareCorner;
        y1 = height * GFX_C_PictureSquareCorner;
        x0 = x1 - GFX_C_PictureSquareSize;
        y0 = y1 - GFX_C_PictureSquareSize;
    }
    IDirect3DDevice9* device = driver->m_pstDevice;
    GDRV_fn_vBeginScene(driver);
    // Clears colour alone; the quad needs no fresh depth, as depth test and depth writes are
    // turned off below.
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    GDRV_fn_vPushRenderState(driver, D3DRS_CULLMODE);
    GDRV_fn_vPushRenderState(driver, D3DRS_ZENABLE);
    GDRV_fn_vPushRenderState(driver, D3DRS_ZWRITEENABLE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_ZENABLE, 0);
    device->SetRenderState(D3DRS_ZWRITEENABLE, 0);
    GDRV_fn_vSetVertexShader(driver, SHD_g_apstSimpleVertexShaders[GFX_C_PictureVertexShaderSlot]);
    // The shader maps pixels to clip space: x / W * 2 - 1, 1 - y / H * 2.
    const float screenToClip[4] = {2.0f / width, -2.0f / height, -1.0f, 1.0f};
    // At width 1280, x = 640 gives 640 * 2 / 1280 - 1 = 0, the centre. The y factor is negative
    // because pixel rows count down while clip space points up.
    device->SetVertexShaderConstantF(GFX_C_ScreenToClipRegister, screenToClip, 1);
    device->SetPixelShader(nullptr);
    GDRV_fn_vSetVertexDeclarationByIndex(GDRV_C_PictureDeclaration);
    GDRV_fn_vSetTexture(driver, 0, pstTexture);
    // Clamping keeps filtering at the quad's border from mixing in texels of the opposite edge.
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    GDRV_fn_vSetTextureFilter(1, 0, 0);
    const GFX_st_PictureVertex quad[4] = {{x0, y0, 0.0f, 1.0f, 0xFFFFFFFFu, 0.0f, 0.0f},
                                          {x1, y0, 0.0f, 1.0f, 0xFFFFFFFFu, 1.0f, 0.0f},
                                          {x0, y1, 0.0f, 1.0f, 0xFFFFFFFFu, 0.0f, 1.0f},
                                          {x1, y1, 0.0f, 1.0f, 0xFFFFFFFFu, 1.0f, 1.0f}};
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(GFX_st_PictureVertex));
    // Each state has a stack of its own, so the pops need not mirror the order of the pushes.
    GDRV_fn_vPopRenderState(driver, D3DRS_ZENABLE);
    GDRV_fn_vPopRenderState(driver, D3DRS_ZWRITEENABLE);
    GDRV_fn_vPopRenderState(driver, D3DRS_CULLMODE);
    // The device would otherwise keep its reference to the picture's texture after the draw.
    device->SetTexture(0, nullptr);
    GDRV_fn_vEndScene(driver);
    GDRV_fn_bPresent();
}
