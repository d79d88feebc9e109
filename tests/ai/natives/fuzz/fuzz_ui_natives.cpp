// The UI natives on a loaded package of one page (an image, a text, a list
// box, a slider) and a plain area. Id arguments are the package's real ids,
// ids with their level markers or indexes changed, -1, or any word; strings
// come from the input; every queued command is carried out before the next
// input. Input: calls, each an index byte of the UI natives and argument
// descriptors.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ai/natives/AI_Natives.h"
#include "ai/runtime/AI_Runtime.h"
#include "engine/foundation/debug/DBG.h"
#include "engine/rendering/materials/MAT.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/bigfile/BIG.h"
#include "tests/kit/FuzzKit.h"
#include "tools/ainatives/AI_NativeTool.h"
#include "tools/ui_writers/UI_Writers.h"
#include "ui/binding/GUI.h"

namespace {

constexpr uint32_t fuzzui_kKey = 0x00300042;
constexpr size_t fuzzui_kCallsMax = 48;

uiwrite::Package fuzzui_Package() {
    uiwrite::Package p;
    p.name = "fuzz";
    p.materials = {uiwrite::Material{"picture", "", {0, 0, 1, 1}}};
    uiwrite::Area page;
    page.cls = "Page";
    page.name = "MainPage";
    for (const char* cls : {"Image", "Text", "ListBox", "Slider"}) {
        uiwrite::Element element;
        element.widgetClass = cls;
        element.name = cls;
        if (std::strcmp(cls, "Image") == 0)
            element.widget.material = uiwrite::Ref{true, uiwrite::NameId("picture"), ""};
        page.elements.push_back(element);
    }
    uiwrite::Area plain;
    plain.name = "Anim";
    p.areas = {page, plain};
    return p;
}

// {id, argument} of the address arguments that name an engine material or
// an object; the others are vectors.
struct fuzzui_Argument {
    uint16_t id;
    uint8_t argument;
};
constexpr fuzzui_Argument fuzzui_kMaterialArguments[] = {{0x930, 1}, {0xCC7, 1}, {0xCE0, 1}, {0xCF8, 1}};
constexpr fuzzui_Argument fuzzui_kObjectArguments[] = {
    {0x57F, 0}, {0x57F, 1}, {0x580, 0}, {0x580, 1}, {0x580, 2}, {0x580, 3}, {0x581, 0},
    {0x581, 1}, {0x581, 2}, {0x581, 3}, {0x581, 4}, {0x581, 5}};

template <size_t N>
bool fuzzui_Takes(const fuzzui_Argument (&table)[N], uint16_t id, size_t argument) {
    for (const fuzzui_Argument& t : table)
        if (t.id == id && t.argument == argument) return true;
    return false;
}

}  // namespace

std::vector<std::vector<uint8_t>> KolmFuzzSeeds() {
    // Every native once, its id arguments the page's and its elements' ids.
    std::vector<uint8_t> seed;
    for (uint16_t i = 0; i < 160; ++i) {
        seed.push_back(uint8_t(i));
        for (int a = 0; a < 6; ++a) seed.insert(seed.end(), {uint8_t(a % 3), uint8_t(a), 'x'});
    }
    return {seed};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::vector<AI_st_NativePair> s_natives = ainatives::NativesOfDomain("UI");
    static const uiwrite::Bytes s_bytes = uiwrite::Write(fuzzui_Package());
    if (s_natives.empty()) std::abort();
    DBG_fn_vSetErrorsQuiet(true);
    ainatives::OpenBareRuntime();
    BAS_fn_vInitScratchArea();
    LOA_fn_vCreateContext();
    GUI_fn_vInitEngineBinding(false);
    GUI_fn_vSetCurrentReader(fuzzui_kKey, s_bytes.data(), static_cast<uint32_t>(s_bytes.size()));
    if (quarn::EngineZQV::Get()->LoadPackageByKey(fuzzui_kKey) != 0) std::abort();

    // The ids an AI program would hold: the package slot, the two areas, the
    // four elements.
    std::vector<AI_Word> ids{static_cast<AI_Word>(GUI_fn_lGetPackageSlot(fuzzui_kKey))};
    for (const char* area : {"MainPage", "Anim"}) {
        quarn::ObjectId id = quarn::kNoObjectId;
        GUI_fn_lGetAreaId(0, &id, uiwrite::NameId(area));
        ids.push_back(id);
    }
    for (const char* element : {"Image", "Text", "ListBox", "Slider"}) {
        quarn::ObjectId id = quarn::kNoObjectId;
        GUI_fn_lGetElementId(ids[1], &id, uiwrite::NameId(element));
        ids.push_back(id);
    }

    // The material an AI program would hand over, held by the program.
    MAT_st_Material* material = MAT_fn_pCreateMaterial(0);
    material->m_uwRefCount = 1;

    FuzzReader in{data, size};
    // Texts, vectors and result buffers live as long as the program, as the
    // AI's variables and value stack outlive a call: the pointer words they
    // were given stay in the runtime's table, and a raw word of a later
    // input may name one.
    static char s_texts[fuzzui_kCallsMax * AI_k_NativeMaxWords][32];
    static float s_vector[3];
    alignas(16) static float s_result[16];
    size_t textCount = 0;
    for (size_t call = 0; call < fuzzui_kCallsMax && in.more(); ++call) {
        const AI_st_NativePair& native = s_natives[in.byte() % s_natives.size()];
        const char* letters = std::strchr(native.m_szSignature, ':') + 1;
        AI_Word args[AI_k_NativeMaxWords] = {};
        // A vector or matrix result comes back through the buffer whose
        // address the caller passes first, ahead of the arguments.
        const bool wide = native.m_szSignature[0] == 'V' || native.m_szSignature[0] == 'M';
        if (wide) args[0] = AI_fn_ulPointerWord(s_result);
        for (size_t a = 0, w = wide ? 1 : 0; letters[a] && w < AI_k_NativeMaxWords; ++a, ++w) {
            const uint8_t kind = in.byte();
            switch (letters[a]) {
                case 'p': {
                    // An address argument is what the native reads there: an
                    // engine material, an object, or a vector; or none.
                    const void* address = s_vector;
                    if (fuzzui_Takes(fuzzui_kMaterialArguments, native.m_uwId, a))
                        address = material;
                    else if (fuzzui_Takes(fuzzui_kObjectArguments, native.m_uwId, a))
                        address = ainatives::BareObject();
                    args[w] = kind % 2 ? AI_fn_ulPointerWord(address) : 0;
                    break;
                }
                case 's':
                case 'w': {
                    if (kind % 4 == 0) {
                        args[w] = 0;
                        break;
                    }
                    char* t = s_texts[textCount++];
                    std::memset(t, 0, sizeof s_texts[0]);
                    // Whole 16-bit characters, terminated: at most 24 bytes
                    // leave 8 zero bytes behind them.
                    for (uint8_t n = in.byte() % 24, k = 0; k < n && in.more(); ++k) t[k] = char(in.byte());
                    args[w] = AI_fn_ulPointerWord(t);
                    break;
                }
                default:
                    switch (kind % 5) {
                        case 0:
                            args[w] = ids[in.byte() % ids.size()];
                            break;
                        // A real id with its markers, slot or indexes changed.
                        case 1:
                            args[w] = ids[in.byte() % ids.size()] ^ in.word();
                            break;
                        case 2:
                            args[w] = 0xFFFFFFFFu;
                            break;
                        case 3:
                            args[w] = in.byte() % 6;
                            break;  // stack ids, indexes, flags
                        default:
                            args[w] = in.word();
                            break;
                    }
                    break;
            }
        }
        native.m_pfnNative(args);
        if (call % 8 == 7) quarn::AIRequestQueue::ExecuteAll();
    }
    quarn::AIRequestQueue::ExecuteAll();
    quarn::ClearPageStacks(-1, quarn::EngineZQV::Get());
    GUI_fn_vDeleteEngineObject();
    // Every reference the binding took goes back with it.
    if (material->m_uwRefCount != 1) std::abort();
    MAT_fn_vReleaseMaterial(material);
    quarn::AIRequestQueue::Free();
    GUI_fn_vSetCurrentReader(0xFFFFFFFFu, nullptr, 0);
    LOA_fn_vDestroyContext();
    ainatives::CloseBareRuntime();
    return 0;
}
