// The game-object record loader over any entry bytes, with template linking
// on and a loaded template in the bigfile, so that both the standalone and
// the instance paths are reached.
#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/bigfile/BIG.h"
#include "engine/game/objects/detail/OBJ_GameObject.h"
#include "engine/game/objects/detail/OBJ_Loader.h"
#include "engine/game/objects/detail/OBJ_Module.h"
#include "engine/game/objects/detail/WOR_TemplateLinks.h"
#include "tests/kit/BigfileKit.h"
#include "tests/kit/FuzzKit.h"
#include "tools/ai_writers/AI_Writers.h"
#include "tools/object_writers/ObjectWriter.h"

namespace {

constexpr uint32_t kTemplateKey = 0x30;
constexpr uint32_t kSlotKey = 0x31;   // the entry whose index the loader is called with

objwrite::GameObject Rich() {
    objwrite::GameObject g;
    g.identity = 0x2 | 0x4 | 0x8 | 0x10 | 0x20 | 0x80 | 0x400 | 0x800 | 0x1000 | 0x2000 | 0x20000 | 0x40000 |
                 0x10000000 | 0x20000000 | 0x200 | 0x80000000u;
    g.animationFlags = 0x02;
    g.soundDataKey = 0x7777;
    g.sequenceKeys = {0x5001, 0x5002};
    g.variantIndex = 1;
    g.variantCount = 3;
    g.variantKeys = {0x9998, 0x9999};
    // The visual section with every optional block.
    g.visual.version = 4;
    g.visual.fileFlags = 0x04000000u | 0x800u | 0x2000u | 0x10000u | 0x8u | 0x10u | 0x4000u;
    g.visual.colorStreamKeys = {0x6001, 0x6002};
    g.visual.textureKey = 0x6003;
    aiwrite::Instance ai;
    ai.slotCount = 1;
    ai.trackMask = 0x1;
    ai.tracks = {{0, 0}};
    ai.modelKeys = {0x4444};
    g.ai = aiwrite::writeInstance(ai);
    return g;
}

int32_t g_slotEntry = -1;

void Start() {
    if (LOA_g_pstLoader) return;
    bigfilekit::startFuzzLoader();
    OBJ_fn_vStartModule();
    WOR_g_stTemplateTable.ucTemplateSwitch1 = 1;
    WOR_g_stTemplateTable.ucTemplateSwitch2 = 1;
    objwrite::GameObject tmpl;
    tmpl.identity = 0x2 | 0x8;
    const int32_t slot = bigfilekit::openFuzzBigfile(
        "objload", {objwrite::entry(kTemplateKey, tmpl), objwrite::entry(kSlotKey, objwrite::GameObject{})}, kSlotKey);
    if (slot < 0) return;
    void* loaded = nullptr;
    LOA_fn_bRequestLoad(kTemplateKey, LOA_k_AddReference, 0, &loaded);
    LOA_fn_vFlush();
    g_slotEntry = slot;
}

}  // namespace

std::vector<std::vector<uint8_t>> KolmFuzzSeeds() {
    std::vector<std::vector<uint8_t>> seeds;
    objwrite::GameObject standalone = Rich();
    objwrite::GameObject instance = Rich();
    instance.templateKey = kTemplateKey;
    instance.instance = true;
    instance.variantKeys.clear();
    objwrite::GameObject embedded;
    embedded.identity = 0x80 | 0x4000 | 0x8 | 0x1;
    embedded.kind = 0xE2;
    objwrite::GameObject network;
    network.kind = 1;
    network.kindKey = 0x5003;
    network.identity = 0x40;
    // An AI instance whose model key names a game object (the template).
    objwrite::GameObject wrongModel;
    wrongModel.identity = 0x1000;
    aiwrite::Instance ai;
    ai.slotCount = 2;
    ai.trackMask = 0x3;
    ai.tracks = {{0, 0}, {1, 0}};
    ai.modelKeys = {kTemplateKey, 0x4444};
    wrongModel.ai = aiwrite::writeInstance(ai);
    // Sound sections: a list of 20 banks with a sound record, a shape and roll-off
    // values; one bank and an action list.
    objwrite::GameObject banks;
    banks.identity = 0x100 | 0x800000;
    banks.sound.flags = 0x10000 | 0x40 | 0x02 | 0x08 | 0x80;
    banks.sound.bankKeys = {0x7001, sndrecords::kNoKey, 0x7002};
    banks.sound.recordKey = 0x7003;
    banks.sound.shapeKey = 0x7004;
    banks.sound.rollOff = {1.0f, 2.0f, 3.0f, 4.0f};
    objwrite::GameObject actions;
    actions.identity = 0x100 | 0x800000;
    actions.sound.flags = 0x08;
    actions.sound.bankKey = 0x7001;
    actions.sound.actionKind = 1;
    actions.sound.actionKey = 0x7005;
    for (const objwrite::GameObject& g : {standalone, instance, embedded, network, wrongModel, banks, actions})
        seeds.push_back(bigbuild::entryData(objwrite::entry(0x100, g)));
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Start();
    if (g_slotEntry < 0) return 0;
    std::vector<uint8_t> bytes(data, data + size);
    auto* o = static_cast<OBJ_cl_GameObject*>(
        bigfilekit::loadHandedOver(OBJ_fn_pLoadGameObjectRecord, g_slotEntry, bytes.data(), bytes.size()));
    // Requests the record made are completed before the object goes.
    LOA_fn_vFlush();
    if (o) OBJ_fn_vAddReference(o);
    WOR_fn_vClearTemplateTable();
    if (o) OBJ_fn_vReleaseGameObject(o, 0);
    return 0;
}
