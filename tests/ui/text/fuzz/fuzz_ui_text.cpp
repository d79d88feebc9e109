// Text widgets of any package bytes, laid out and drawn: a package that loads
// has every text widget's current state interpolated between its first two
// keyframes, then its height, bounds, overflow test, formatting and both
// draws run, the glyphs going through the binding's bitmap font into the UI
// quad batch of the in-memory device. Nothing may read past a string.
#include <vector>

#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/foundation/base/BAS.h"
#include "platform/d3d9/d3d9_api.h"
#include "platform/d3d9/d3d9_testing.h"
#include "platform/window/window_testing.h"
#include "tests/kit/FuzzKit.h"
#include "tests/ui/load/LoadKit.h"
#include "tests/ui/text/TextKit.h"
#include "tools/ui_writers/UI_Writers.h"
#include "ui/binding/GUI.h"
#include "ui/package/Packages.h"
#include "ui/text/detail/Text.h"

namespace {

// A bitmap font whose page material is given.
class PageFont : public quarn::PixmapFontZQV {
public:
    void SetPageMaterial(uint32_t page, quarn::Material* material) { m_Pages[page].m_pMaterial = material; }
};

// The device, its quad buffers and one bitmap font, made once for the run.
struct Device {
    Device() {
        window_testing::Reset();
        d3d9_testing::Reset();
        HWND window = window_testing::CreatePlainWindow("UI", "Text", WS_POPUP | WS_VISIBLE, 0, 0, 64, 48);
        d3d = Direct3DCreate9(D3D_SDK_VERSION);
        present.BackBufferWidth = 64;
        present.BackBufferHeight = 48;
        present.BackBufferFormat = D3DFMT_X8R8G8B8;
        present.BackBufferCount = 1;
        present.SwapEffect = D3DSWAPEFFECT_DISCARD;
        present.hDeviceWindow = window;
        present.Windowed = TRUE;
        present.EnableAutoDepthStencil = TRUE;
        present.AutoDepthStencilFormat = D3DFMT_D24S8;
        if (!d3d || d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                      &present, &device) != D3D_OK)
            __builtin_trap();
        driver.m_pstDevice = device;
        driver.m_pstPresentParameters = &present;
        GDRV_g_pstDriver = &driver;
        BAS_fn_vInitScratchArea();
        GDRV_fn_vCreateVertexDeclarations();
        GDRV_fn_vCreateQuadIndexBuffer();
        quarn::StartQuadBuffers();
        device->BeginScene();
        device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &page.m_pstTexture, nullptr);
        page.m_uwWidth = 256;
        page.m_uwHeight = 128;
        texture.m_pEngineTexture = &page;
        material.m_pTexture = &texture;
        uiwrite::FontFile file = uiwrite::AsciiFont("Cells", "page", 256, 128, 16, 12);
        if (!textkit::ReadFont(font, uiwrite::WriteFont(file))) __builtin_trap();
        font.SetPageMaterial(0, &material);
    }

    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    D3DPRESENT_PARAMETERS present{};
    GDRV_cl_Driver driver{};
    MAT_cl_Texture page{};
    quarn::TextureKOLM texture;
    quarn::MaterialZQV material;
    PageFont font;
};

Device& TheDevice() {
    static Device* device = new Device();  // lives for the run: its quad buffers serve every input
    return *device;
}

void Exercise(quarn::TextBase& text, quarn::Element& element) {
    // The widget's state between its first two keyframes, as a frame would blend it.
    if (element.m_Keyframes.size() >= 2 && text.GetCurrentState()) {
        quarn::KeyframeBlend blend;
        blend.m_fT = 0.5f;
        blend.m_iInterpolationType = 1;
        blend.m_pFrom = element.m_Keyframes[0]->m_pState;
        blend.m_pTo = element.m_Keyframes[1]->m_pState;
        text.ApplyKeyframe(blend);
    }
    const quarn::WString string = text.m_String;
    text.GetTextHeight(string, nullptr);
    quarn::Rect bounds{};
    text.ComputeTextBounds(string, bounds, nullptr, nullptr);
    text.TestOverflow(string, nullptr);
    quarn::WString formatted = string;
    text.FormatText(formatted);
    quarn::BeginQuadBatch();
    if (text.CanDraw()) {
        text.DrawText(string);
        text.DrawLines(formatted, 3);
    }
    quarn::EndQuadBatch();
    text.Tick(40, 40, true);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Device& device = TheDevice();
    loadkit::Framework framework;
    int32_t code = -1;
    quarn::Package* package = framework.Load("fuzz.qrb", std::vector<uint8_t>(data, data + size), &code);
    if (!package) return 0;
    // Every family draws with the device's font.
    for (uint32_t i = 0; i < package->GetFontFamilyCount(); ++i) package->GetFontFamily(i)->m_pFont = &device.font;
    for (uint32_t a = 0; a < package->GetAreaCount(); ++a)
        for (quarn::Element* element : package->GetArea(a)->m_Elements) {
            quarn::Widget* widget = element ? element->GetWidget() : nullptr;
            quarn::Acceptor* text = widget ? widget->CastTo(&quarn::TextBase::s_TypeInfo) : nullptr;
            if (text) Exercise(*static_cast<quarn::TextBase*>(text), *element);
        }
    return 0;
}

std::vector<std::vector<uint8_t>> KolmFuzzSeeds() {
    // A rich text with every command, wrapped; one with an ellipsis; a plain
    // text; and the writer's package of every record family.
    uiwrite::Package package;
    package.name = "texts";
    package.families = {uiwrite::FontFamily{"regular", "", ""}};
    uiwrite::Area page;
    page.cls = "Page";
    page.name = "page";
    const char* classes[] = {"FontTextCommand",     "ColorTextCommand",         "OpacityShadowTextCommand",
                             "OpacityTextCommand",  "BoldTextCommand",          "ItalicTextCommand",
                             "UnderlineTextCommand", "TextStringTextCommand",   "FontHeightTextCommand",
                             "ShadowColorTextCommand", "ShadowOffsetXTextCommand", "ShadowOffsetYTextCommand",
                             "OffsetXTextCommand",  "OffsetYTextCommand",       "TrackingTextCommand",
                             "AreaInstanceTextCommand", "InterpolationTextCommand", "TextStringTextCommand"};
    for (int variant = 0; variant < 2; ++variant) {
        uiwrite::Element rich;
        rich.widgetClass = "RichText";
        rich.name = variant ? "cut" : "wrapped";
        rich.widget.text = u"Hello world, a rich text\nthat wraps; and-ends.";
        rich.widget.wrap = variant == 0;
        rich.widget.ellipsis = variant == 1;
        rich.widget.clip = true;
        rich.keyframes.resize(2);
        rich.keyframes[1].frame = 10;
        rich.keyframes[1].interpolation = 1;
        for (uiwrite::Keyframe& keyframe : rich.keyframes) {
            keyframe.state.rect[1] = 90;
            keyframe.state.rect[3] = 40;
            for (const char* cls : classes) {
                uiwrite::TextCommand command;
                command.cls = cls;
                command.value = std::string(cls) == "TextStringTextCommand" ? 12 : 2;
                command.real = 1.5f;
                command.family = uiwrite::Ref{true, uiwrite::NameId("regular"), ""};
                keyframe.state.commands.push_back(command);
            }
        }
        page.elements.push_back(rich);
    }
    uiwrite::Element plain;
    plain.widgetClass = "Text";
    plain.name = "plain";
    plain.widget.text = u"plain text";
    plain.widget.family = uiwrite::Ref{true, uiwrite::NameId("regular"), ""};
    page.elements.push_back(plain);
    package.areas.push_back(page);
    return {uiwrite::Write(package), uiwrite::Write(uiwrite::Sample())};
}
