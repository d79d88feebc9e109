// The sample bigfile: one record of each type that has a writer: a curve record stored twice (so that the table of
// alternative locations, key 0x1000, is written too), a parameter table with
// its records, an XML document, a word list, the project record that names
// the default world, the parameter table and the curve, and two small worlds
// with a few game objects each. In each world one object runs an interpreted
// AI model that moves it every frame and, after a while, switches to the
// other world, so a run goes back and forth between the two. A shader-tree
// set holds the textured graph. Four textures hold the same texels stored
// plain, as one zlib stream and in "SZTX" chunks of both kinds; a texture
// list names the four. A post-process parameter set.
#include "tools/sample/SampleData.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <iterator>
#include <set>
#include <string>
#include <system_error>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/foundation/base/ByteStream.h"
#include "engine/foundation/text/TXT.h"
#include "engine/game/objects/OBJ.h"
#include "engine/simulation/physics/PHY.h"
#include "engine/game/world/WOR_Documents.h"
#include "engine/rendering/graphics/GFX.h"
#include "engine/rendering/shaders/SHD.h"
#include "engine/game/animation/ACT.h"
#include "tools/ai_writers/AI_Writers.h"
#include "tools/particle_writers/ParticleModelWriter.h"
#include "tools/anim_writers/AnimWriters.h"
#include "tools/bigfile/BigfileBuilder.h"
#include "tools/effect_writers/EffectWriters.h"
#include "tools/math_writers/MathWriters.h"
#include "tools/font_writers/FontWriter.h"
#include "tools/light_writers/LightWriter.h"
#include "tools/material_writers/MaterialWriter.h"
#include "tools/mesh_writers/MeshWriter.h"
#include "tools/model_writers/ModelWriter.h"
#include "tools/nav_writers/NavWriters.h"
#include "tools/object_writers/ObjectWriter.h"
#include "tools/param_writers/ParamWriters.h"
#include "tools/physics_writers/PhysicsWriters.h"
#include "tools/shader_writers/ShaderWriters.h"
#include "tools/streaming_writers/StreamingWriters.h"
#include "tools/texture_writers/TextureWriter.h"
#include "tools/world_writers/WorldWriters.h"
#include "tools/sound_writers/SoundWriters.h"
#include "tools/soundcore_writers/SoundCoreWriter.h"
#include "tools/sounddata_writers/SoundDataWriter.h"
#include "tools/video_writers/VideoWriter.h"
#include "tools/ui_writers/UI_Writers.h"

using namespace sample;

namespace {

namespace pw = paramwriters;

constexpr uint32_t kCurveKey = 0x00100001;
constexpr uint32_t kParameterTableKey = 0x00100010;
constexpr uint32_t kParameterRecordKeys[] = {0x00100011, 0x00100012};
constexpr uint32_t kXmlKey = 0x00100020;
constexpr uint32_t kWordListKey = 0x00100030;
constexpr uint32_t kProjectKey = 0x02000000;
constexpr uint32_t kShaderTreeSetKey = 0x00100040;


// The textured graph: MainOutput, Tex2D on UVSource, Normal.
bigbuild::Entry shaderTreeSetEntry() {
    bigbuild::Entry e;
    e.key = kShaderTreeSetKey;
    e.type = SHD_k_ShaderTreeSetType;
    e.payload = shaderwriters::treeSetPayload(shaderwriters::texturedGraphSet());
    return e;
}

// The sample materials: see kMaterialKeys.
std::vector<bigbuild::Entry> sampleMaterialEntries() {
    namespace mw = matwriters;
    mw::Material opaque;
    opaque.flags = 0x02;
    opaque.treeSetKey = kShaderTreeSetKey;
    mw::Layer a;
    a.states = {{7, 1}, {22, 2}};
    mw::Stage base;
    base.baseKey = kTextureKeys[0];
    base.filter = 2;
    a.stages = {base};
    a.vertex = {mw::ParamEntry::floats(0, 0xA0, {0.8f, 0.8f, 0.8f, 1.0f})};
    opaque.layers = {a};

    mw::Material cutout;
    cutout.flags = 0x04;
    mw::Layer b;
    b.flags = 0x02;
    b.flagWord = 0x10000;
    b.states = {{22, 1}, {15, 1}, {24, 128}};
    mw::Stage first, second;
    first.baseKey = kTextureKeys[1];
    first.slotFlag = 1;
    first.priority = 0x40;
    second.baseKey = kTextureKeys[2];
    second.samplerCode = 1;
    second.filter = 4;
    second.anisotropy = 4;
    second.uMode = 3;
    second.vMode = 3;
    b.stages = {first, second};
    b.pixel = {mw::ParamEntry::floats(0, 0xA0, {1.0f, 1.0f, 1.0f, 1.0f})};
    mw::Anim scroll;
    scroll.flags = 0x01;
    scroll.uOffset = mw::Curve::of(0.25f);
    b.anims = {scroll};
    cutout.layers = {b};

    mw::Material classic;
    classic.subMaterialKey = kMaterialKeys[0];
    classic.flags = 0x40;
    classic.flagWord = 0x7;
    mw::Layer c;
    c.flags = 0x10;
    c.cullMode = 1;
    mw::Stage third;
    third.baseKey = kTextureKeys[3];
    c.stages = {third};
    mw::ParamEntry pulse;
    pulse.key = 2;
    pulse.tag = 0x6C;
    pulse.curves = {mw::Curve::sine(0.5f, 1.0f), mw::Curve::of(0.2f), mw::Curve::of(0.1f)};
    c.vertex = {mw::ParamEntry::floats(0, 0xA0, {0.5f, 0.5f, 0.5f, 1.0f}), pulse};
    c.pixel = {mw::ParamEntry::floats(6, 0x00, {0.0f, 0.0f, 0.0f, 1.0f})};
    classic.layers = {c};

    // Fur-like shells over the opaque material's layer: four shells 2 cm apart.
    mw::Material shell = opaque;
    shell.flags = 0x42;
    shell.flagWord = 0x2000;
    shell.inflatePasses = 4;
    shell.inflateScale = 0.02f;
    // The opaque material's layer, blended.
    mw::Material glass = opaque;
    glass.flags = 0x03;

    std::vector<bigbuild::Entry> entries;
    const mw::Material* materials[5] = {&opaque, &cutout, &classic, &shell, &glass};
    const uint32_t keys[5] = {kMaterialKeys[0], kMaterialKeys[1], kMaterialKeys[2], kShellMaterialKey,
                              kGlassMaterialKey};
    for (int i = 0; i < 5; ++i) {
        bigbuild::Entry e;
        e.key = keys[i];
        e.type = mw::kTypeMaterial;
        e.keys = mw::materialKeys(*materials[i]);
        e.payload = mw::writeMaterialData(*materials[i]);
        entries.push_back(e);
    }
    return entries;
}

// A 64 x 64 A8R8G8B8 texture of four levels, a checker of 8 x 8 squares
// whose dark squares lighten level by level, stored in the given packing.
bigbuild::Entry textureEntry(uint32_t key, texwriters::Packing packing, uint16_t chunkKind) {
    texwriters::Texture t;
    t.width = t.height = 64;
    t.levels = 4;
    t.formatClass = 5;
    t.packing = packing;
    t.chunkKind = chunkKind;
    for (uint32_t level = 0, side = 64; level < 4; ++level, side >>= 1)
        for (uint32_t y = 0; y < side; ++y)
            for (uint32_t x = 0; x < side; ++x) {
                const uint8_t shade = static_cast<uint8_t>(((x / 8 + y / 8) & 1) ? 0xE0 : 0x40 + 32 * level);
                t.levelData.insert(t.levelData.end(), {shade, shade, static_cast<uint8_t>(255 - shade), 0xFF});
            }
    bigbuild::Entry e;
    e.key = key;
    e.type = texwriters::kTextureType;
    e.payload = texwriters::writeTexture(t);
    return e;
}

// The walker's animation records: a 30-frame root-motion walk (a root track
// moving 2 units along y and turning a quarter turn about z), its set (one
// entry played at 30 frames a second; the set's successor, action 0, loops
// it), a list naming it for action 0, and a flat action bank over the list.
void addAnimationEntries(std::vector<bigbuild::Entry>* entries) {
    animwrite::Animation walk;
    walk.length = 30;
    const MATH_st_Quaternion start = {0.0f, 0.0f, 0.0f, 1.0f}, quarter = {0.0f, 0.0f, 0.70710677f, 0.70710677f};
    walk.tracks.push_back({0, 1,
                           {{0x41C3F1F1 /* TranslateY */, animwrite::curve(7, animwrite::linearFloatData({{0, 0.0f}, {29, 2.0f}}))},
                            {0x16 /* rotation */, animwrite::curve(9, animwrite::packedKeys({{0, start}, {29, quarter}}))}}});
    auto entry = [](uint32_t key, uint16_t type, std::vector<uint32_t> keys, std::vector<uint8_t> payload) {
        bigbuild::Entry e;
        e.key = key;
        e.type = type;
        e.keys = std::move(keys);
        e.payload = std::move(payload);
        return e;
    };
    entries->push_back(entry(kWalkAnimationKey, ACT_k_AnimationType, {0xFFFFFFFF}, animwrite::animationBody(walk)));
    entries->push_back(entry(kWalkAnimSetKey, ACT_k_AnimSetType, {kWalkAnimationKey},
                             animwrite::animSetBody(0, {}, {{1, 30, 0xFF}})));
    entries->push_back(entry(kWalkAnimSetListKey, ACT_k_AnimSetListType, {kWalkAnimSetKey},
                             animwrite::animSetListBody(1, 0, 0)));
    entries->push_back(entry(kWalkActionBankKey, ACT_k_ActionBankType, {kWalkAnimSetListKey},
                             animwrite::actionBankFlatBody(1)));
}

// The walker's sequence, one second long, played on it when its world
// includes it: a Flag track raising bit 1 throughout, and a standard track
// whose AIMessage atoms post to the walker over each half.
// The walker's particle system (version 28, the sample material, 64
// particles at 20 per second from a sphere, rising and pushed by force
// fields) and its child (version 18), fired once at each parent particle's
// birth.
void addParticleEntries(std::vector<bigbuild::Entry>* entries) {
    namespace partw = particlewriters;
    partw::Model parent;
    parent.version = 28;
    parent.materialKey = kMaterialKeys[0];
    parent.particleCount = 64;
    parent.rate = parent.burstMax = 20;
    parent.shapeKind = 3;
    parent.radiusMin = 0.2f;
    parent.radiusMax = 0.5f;
    parent.lifeMin = 1.0f;
    parent.lifeMax = 2.0f;
    parent.flags = 1u << 14;
    parent.extraFlags = 1u << 9;
    parent.velocityMin = partw::constantTable(-0.2f, -0.2f, 0.5f);
    parent.velocityMax = partw::constantTable(0.2f, 0.2f, 1.5f);
    parent.sizeMin = partw::constantTable(0.1f, 0.1f);
    parent.sizeMax = partw::constantTable(0.3f, 0.3f);
    parent.alphaMax = parent.alphaMin = partw::constantTable(0.8f);
    partw::Child child;
    child.flags = 1u << 2;
    child.threshold = 0.0f;
    child.rateA = child.rateB = partw::constantTable(2.0f);
    child.hasChild = true;
    child.key = kParticleChildKey;
    parent.children = {child};
    partw::Model spark;
    spark.version = 18;
    spark.materialKey = kMaterialKeys[0];
    spark.particleCount = 128;
    spark.rate = spark.burstMax = 0;
    spark.flags = 0;
    spark.lifeMin = 0.2f;
    spark.lifeMax = 0.4f;
    spark.delayMin = spark.delayMax = 0.0f;
    spark.velocityMin = partw::constantTable(-1, -1, -1);
    spark.velocityMax = partw::constantTable(1, 1, 1);
    for (const auto& [key, model] : {std::pair<uint32_t, const partw::Model*>{kParticleModelKey, &parent},
                                     std::pair<uint32_t, const partw::Model*>{kParticleChildKey, &spark}}) {
        bigbuild::Entry e;
        e.key = key;
        e.type = partw::kModelType;
        e.keys = partw::modelKeys(*model);
        e.payload = partw::modelData(*model);
        entries->push_back(e);
    }
}

bigbuild::Entry walkerSequenceEntry() {
    seqwrite::Track flags;
    flags.kind = 1;
    flags.flagBit = 1;
    flags.atoms = {seqwrite::flag(0.0f, 1.0f)};
    seqwrite::Track messages;
    messages.atoms = {seqwrite::aiMessage(0.0f, 0.5f, 1, 0), seqwrite::aiMessage(0.5f, 1.0f, 2, 0)};
    // The sounds of the walker's bank, one after the other, from the bank of
    // its sound component (slot 0); each plays on after its atom is left.
    seqwrite::Track sounds;
    sounds.kind = 2;
    sounds.soundFlags = 1;
    sounds.bankSlot = 0;
    for (uint32_t i = 0; i < kSampleSounds; ++i) {
        const float start = kSampleSoundGap * float(i);
        sounds.atoms.push_back(seqwrite::soundEvent(start, start + 0.05f, 0, 0, false, uint8_t(i), 0.0f, 0));
    }
    seqwrite::Actor actor;
    actor.tracks = {flags, messages, sounds};
    seqwrite::Sequence sequence;
    sequence.actors = {actor};
    bigbuild::Entry e;
    e.key = kWalkerSequenceKey;
    e.type = 0x4CB1;
    // The two message atoms name no message object, the sound atoms no bank
    // of their own.
    e.keys.assign(2 + kSampleSounds, 0xFFFFFFFF);
    e.payload = seqwrite::sequenceBody(sequence);
    return e;
}

bigbuild::Entry curveEntry() {
    mathwriters::KeyCurve curve;
    curve.keys = {{0.0f, 0.0f, 0.0f}, {1.0f, 2.0f, 0.0f}, {2.0f, 1.0f, 0.5f}, {3.0f, 0.0f, 1.0f}};
    bigbuild::Entry e;
    e.key = kCurveKey;
    e.type = mathwriters::kCurveRecordType;
    e.payload = mathwriters::curveRecordKeyCurve(curve);
    e.copies = 2;
    return e;
}

bigbuild::Entry parameterRecord(uint32_t key, const PRM_st_Record& record) {
    ByteWriter w;
    pw::writeRecordBody(w, record);
    bigbuild::Entry e;
    e.key = key;
    e.type = PRM_k_RecordType;
    e.payload = w.take();
    return e;
}

bigbuild::Entry parameterTable() {
    bigbuild::Entry e;
    e.key = kParameterTableKey;
    e.type = PRM_k_TableType;
    e.keys.assign(std::begin(kParameterRecordKeys), std::end(kParameterRecordKeys));
    return e;
}

// <Sample name="Kolm"><World key="0x00100000"/></Sample>, as binary nodes.
bigbuild::Entry xmlEntry() {
    return xmlwriters::xmlEntry(
        kXmlKey, xmlwriters::element("Sample", {{"name", "Kolm"}}, {xmlwriters::element("World", {{"key", "0x00100000"}})}));
}

// The project record: the default world, the parameter table and the record
// loaded with the project (the sound manager data, which the game sound
// interface needs before it starts); no world list and no default texture.
bigbuild::Entry projectEntry() {
    worldwriters::Project project;
    project.defaultWorldKey = kDefaultWorldKey;
    project.paramTableKey = kParameterTableKey;
    project.preloadKey = kSoundManagerKey;
    return worldwriters::projectEntry(kProjectKey, project);
}

// The navshape of the first world: a 20 x 20 area (navshape, type 16, key
// 0x1006 above the world's) with a square hole (a clockwise subnavshape,
// 0x1007) in front of the walker; their corners are objects from 0x1020
// above the world, the area's first one with a box over the area, which the
// search by position needs. The navshapes' keys go to the world's list.
std::vector<uint32_t> addSampleNavshape(std::vector<bigbuild::Entry>* entries, uint32_t base,
                                        std::vector<worldwriters::ObjectListItem>* items) {
    const uint32_t area = base + 6, hole = base + 7, firstCorner = base + 0x20;
    const std::vector<MATH_st_Vector> outer{{-10, -10, 0}, {10, -10, 0}, {10, 10, 0}, {-10, 10, 0}};
    const std::vector<MATH_st_Vector> inner{{-2, 0, 0}, {-2, 4, 0}, {2, 4, 0}, {2, 0, 0}};   // clockwise
    navwrite::Navshape n, h;
    n.type = h.type = 16;
    n.flags = 0x0003;
    h.flags = 0x0005;
    h.parent = area;
    n.network.listed = {area, hole};
    // The merged outline: the area shrunk by the type's margin (1.0), and the
    // hole along its corners, so that they stand on the outline and the
    // world's assignment finds the hole's parent; the element sets that the
    // assignment makes carry the hole grown by the margin.
    navwrite::addContour(n.network.outline, {{-9, -9, 0}, {9, -9, 0}, {9, 9, 0}, {-9, 9, 0}});
    navwrite::addContour(n.network.outline, inner);
    uint32_t corner = firstCorner;
    for (const auto* chain : {&outer, &inner}) {
        navwrite::Navshape& owner = chain == &outer ? n : h;
        for (const MATH_st_Vector& p : *chain) {
            objwrite::GameObject o;
            o.identity = OBJ_k_Id_Position;
            o.position = {p.x, p.y, p.z};
            o.kind = 1;
            o.kindKey = chain == &outer ? area : hole;
            if (corner == firstCorner) {
                o.identity |= OBJ_k_Id_WorldBox | OBJ_k_Id_LocalBox;
                o.boxMin = {-40, -40, -10};
                o.boxMax = {40, 40, 10};
            }
            entries->push_back(objwrite::entry(corner, o));
            items->push_back({corner});
            owner.corners.push_back({corner});
            ++corner;
        }
    }
    entries->push_back(navwrite::entry(area, n));
    entries->push_back(navwrite::entry(hole, h));
    return {area, hole};
}

// The sound bank of a world's walker; also the bank's key in sound.fat.
uint32_t sampleBankKey(uint32_t worldKey) { return worldKey + kSoundBankOffset; }

// The first world's RevudOdoruva grid: four cells around the origin whose
// packs each hold the same two small textures, so that the first pack read
// makes them and the others skip them by their sizes.
void addSampleGrid(std::vector<bigbuild::Entry>* entries, uint32_t worldKey) {
    const uint32_t textures[2] = {worldKey + kStreamedTextureOffset, worldKey + kStreamedTextureOffset + 1};
    const uint32_t colours[2] = {0xFF3080C0u, 0xFFC08030u};
    stxwriters::Grid grid = stxwriters::layout(-8.0f, -8.0f, -10.0f, 10.0f, 8.0f, 8.0f, 2, 2);
    std::vector<stxwriters::PackItem> items;
    for (int i = 0; i < 2; ++i) {
        items.push_back({textures[i], stxwriters::solidTexture(8, colours[i])});
        bigbuild::Entry t;
        t.key = textures[i];
        t.type = texwriters::kTextureType;
        t.payload = items.back().body;
        entries->push_back(t);
    }
    for (uint32_t i = 0; i < 4; ++i) {
        grid.cells[i] = stxwriters::Cell{worldKey + kCellPackOffset + i, {textures[0], textures[1]}};
        entries->push_back(stxwriters::cellPackEntry(worldKey + kCellPackOffset + i, items));
    }
    entries->push_back(stxwriters::gridEntry(worldKey + kGridOffset, grid));
}

// A world of `objects` game objects placed along x, with its object list,
// navshape list and settings block at keys 0x1001 to 0x1003 above
// its own and its objects from 0x1010 above it. Its last two objects are the
// walker, whose AI model (key 0x1004 above the world's) moves it along y and
// switches to `nextWorld` after kFramesPerWorld frames, and its partner
// (model 0x1005), which walks the other way; the two send each other a
// message every frame and answer each with an event. With `navshape`
// the world gets the sample navshape, and its walker a navigation object
// and a path request.
// The lights of a world, read in the light format's last version: the first
// world a sun with shadows and day keys, a shadow-casting spot light and a
// point light; the second a cube-map light (its set follows with the
// cube-map sets). Each world also holds an object whose local environment
// carries day keys. The first world's sun and spot light and the second
// world's cube-map light each run an AI model (from `modelKey` on) that
// makes a label and lights it explicitly: this enters the light in the
// world's light list, from which the views take the lights that cast
// shadows and the cube-map lights whose probes the visuals near them blend.
void addSampleLights(std::vector<bigbuild::Entry>* entries, uint32_t firstKey, bool firstWorld,
                     std::vector<worldwriters::ObjectListItem>* items, uint32_t modelKey) {
    std::vector<lightwrite::Light> lights;
    if (firstWorld) {
        lightwrite::Light sun;
        sun.kind = 3;
        sun.flags = 0x4000 | 0x0800 | 0x0001;   // sun, casts shadows, on the shadow list
        sun.colour = 0xFFFFF0D0u;
        sun.shadowDistance = 0;                 // the split code takes the view's
        // Morning light from the east, white at noon, red in the evening.
        sun.dayKeyMask = (1u << 4) | (1u << 7) | (1u << 11);
        sun.dayKeys[4].colour = {1.0f, 0.8f, 0.6f, 1.0f};
        sun.dayKeys[4].rows = {1, 0, 0, 0, 0.7071068f, -0.7071068f, 0, 0.7071068f, 0.7071068f};
        sun.dayKeys[7].colour = {1.0f, 1.0f, 1.0f, 1.0f};
        sun.dayKeys[7].rows = {1, 0, 0, 0, 0, -1, 0, 1, 0};
        sun.dayKeys[11].colour = {1.0f, 0.5f, 0.3f, 1.0f};
        sun.dayKeys[11].intensity = 0.6f;
        sun.dayKeys[11].rows = {1, 0, 0, 0, -0.7071068f, -0.7071068f, 0, 0.7071068f, -0.7071068f};
        lights.push_back(sun);
        lightwrite::Light spot;
        spot.kind = 2;
        spot.flags = 0x0800 | 0x0020 | 0x0001;   // casts shadows, with its own shadow map
        spot.colour = 0xFFFFFFE0u;
        spot.intensity = 0.8f;
        spot.nearRange = 1.0f;
        spot.farRange = 12.0f;
        spot.secondRange = 12.0f;
        spot.innerAngle = 0.6f;
        spot.outerAngle = 0.9f;
        lights.push_back(spot);
        lightwrite::Light point;
        point.kind = 1;
        point.flags = 0x0001;
        point.colour = 0xFF80C0FFu;
        point.nearRange = 0.5f;
        point.farRange = 6.0f;
        point.secondRange = 8.0f;
        lights.push_back(point);
    } else {
        lightwrite::Light cube;
        cube.kind = 4;
        cube.flags = 0x0010 | 0x0001;
        cube.colour = 0xFFFFFFFFu;
        cube.nearRange = 1.0f;
        cube.farRange = 10.0f;
        cube.secondRange = 10.0f;
        // Its cube maps: the variant record that names the world's set, which
        // loads once the world's objects have.
        cube.cubeMapSetKey = kCubeMapLightKey;
        lights.push_back(cube);
    }
    uint32_t key = firstKey;
    for (size_t i = 0; i < lights.size(); ++i, ++key) {
        objwrite::GameObject o;
        o.identity = OBJ_k_Id_Matrix | OBJ_k_Id_Light;
        o.matrix[12] = -6.0f + 4.0f * float(i);
        o.matrix[13] = 6.0f;
        o.matrix[14] = 3.0f;
        o.light = lights[i];
        const bool caster = firstWorld && lights[i].kind != 1;
        const bool cube = lights[i].kind == 4;
        if (caster || cube) {
            const uint32_t model = modelKey + uint32_t(i);
            // The spot sets its own intensity once it has lit its label.
            const bool sun = lights[i].kind == 3;
            const char* label = cube ? "cube" : sun ? "sun" : "spot";
            entries->push_back(aiwrite::modelEntry(
                model, aiwrite::litLabelModel(label, sun || cube ? -1.0f : lights[i].intensity)));
            o.identity |= OBJ_k_Id_AIInstance;
            o.ai = aiwrite::writeInstance(aiwrite::sampleInstance(model));
        }
        if (caster && lights[i].kind == 2) {
            // The spot hangs above the static crates and looks down on them
            // (a light looks along its Y axis); its box, from its cone, puts
            // it in the broad phase, where the crates it overlaps take it.
            const float down[12] = {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0};
            std::copy(std::begin(down), std::end(down), o.matrix.begin());
            o.matrix[12] = 2.0f;
            o.matrix[13] = 2.0f;
            o.matrix[14] = 6.0f;
            o.identity |= OBJ_k_Id_WorldBox;
            o.status |= OBJ_k_St_BoxFromContent;
        }
        entries->push_back(objwrite::entry(key, o));
        items->push_back({key});
    }
    // The environment with day keys: a grey morning, a bright noon and a
    // dusk with fog closing in.
    lightwrite::Environment e;
    e.version = 4;
    e.fogFlags = 0x08;
    e.fogStart = 40.0f;
    e.fogColour = 0xFF8090A0u;
    e.colourMasks = {(1u << 0) | (1u << 7) | (1u << 15), 1u, 1u};
    e.maskE = (1u << 0) | (1u << 15);
    for (lightwrite::EnvironmentKey& k : e.keys) k.colours = {{{0.25f, 0.25f, 0.25f, 1.0f}, {0.2f, 0.2f, 0.2f, 1.0f}, {1, 1, 1, 1}}};
    e.keys[7].colours[0] = {0.6f, 0.6f, 0.55f, 1.0f};
    e.keys[15].colours[0] = {0.3f, 0.2f, 0.2f, 1.0f};
    e.keys[0].fog = {0x08, 60.0f, 1.0f, 0.3f, 0xFF8090A0u};
    e.keys[15].fog = {0x08, 20.0f, 1.0f, 0.5f, 0xFF402020u};
    ByteWriter w;
    lightwrite::write(w, e);
    objwrite::GameObject holder;
    holder.identity = OBJ_k_Id_Position | OBJ_k_Id_LocalEnvironment;
    holder.position = {0.0f, 8.0f, 0.0f};
    holder.environment = w.take();
    entries->push_back(objwrite::entry(key, holder));
    items->push_back({key});
}

void addWorld(std::vector<bigbuild::Entry>* entries, uint32_t key, uint32_t objects, uint32_t nextWorld,
              bool navshape = false) {
    const uint32_t base = key + 0x1000;
    const uint32_t objectList = base + 1, navshapeList = base + 2, settings = base + 3, model = base + 4,
                   partnerModel = base + 5, firstObject = base + 0x10;
    worldwriters::World world;
    world.objectListKey = objectList;
    world.navshapeListKey = navshapeList;
    world.settingsKey = settings;
    if (navshape) world.streamingKey = key + kGridOffset;
    world.packageKeys = {kSampleUIPackageKey};
    entries->push_back(worldwriters::worldEntry(key, world));
    if (navshape) addSampleGrid(entries, key);
    std::vector<worldwriters::ObjectListItem> items;
    for (uint32_t i = 0; i < objects; ++i) {
        objwrite::GameObject object;
        object.identity = OBJ_k_Id_Position;
        object.position = {4.0f * float(i), 0.0f, 0.0f};
        entries->push_back(objwrite::entry(firstObject + i, object));
        items.push_back({firstObject + i});
    }
    aiwrite::SampleBehaviour walk;
    walk.frames = kFramesPerWorld;
    walk.loadFrame = kFramesPerWorld / 2;
    walk.worldKey = nextWorld;
    walk.step[0] = 0.0f;
    walk.step[1] = 0.25f;
    // It steers for the point the fixed step would have taken it to, after
    // a random pause of one to three frames (the run's first frames see it
    // still, whatever the draw), and reaches it before it leaves.
    walk.steer = true;
    walk.goal[1] = -4.0f + walk.step[1] * float(kFramesPerWorld);
    walk.speed = 0.4f;
    walk.turn = 0.15f;
    walk.seed = key;
    walk.pauseMost = 3;
    walk.talk = true;
    // Through the two path natives: a path to a point behind the hole.
    walk.requestPath = navshape;
    walk.pathTarget[1] = 8.0f;
    // It keeps its clearance, takes the way points of the path found, reads
    // the network under it and keeps away from the outline.
    walk.navigate = navshape;
    walk.pathTakeFrame = kFramesPerWorld - 1;
    // A text object naming the world, labelled through the string natives,
    // shown from the walker's arrival and asked to go a frame before it asks
    // for the other world; until then the walker keeps the positions it
    // passes in an AI array, and counts its arrivals in game state.
    walk.text = "world 0x%08X";
    walk.textNumber = key;
    walk.textEndFrame = kFramesPerWorld - 1;
    walk.trail = true;
    // It labels that text object with a counting text visual, reads its axes
    // and box, and polls its world requests before it switches.
    walk.label = true;
    walk.pollWorld = true;
    // The first world's walker saves the game, reads it back and plays the
    // sample video on its first arrival.
    if (navshape) {
        walk.saveName = kSampleSaveName;
        walk.videoFile = kSampleVideoFile;
        // It also reserves a ragdoll template and hangs a chain from its hand.
        walk.softBodies = true;
        // And marks the surface under its path, and searches the objects around it.
        walk.impacts = true;
        // And starts its effect set, whose oriented quads wait for it.
        walk.startEffects = true;
        // It reads the node count of its visual's skeleton every frame.
        walk.readNodeCount = true;
        // It times its pause with a timer and the frame time, and notes the
        // first input port and its first viewport's width.
        walk.timePause = true;
    }
    // The walker carrying the sample particle system bursts it every 40 frames.
    if (key == kDefaultWorldKey) walk.burstEvery = 40;
    // The first world's walker tints its material on arrival through a
    // safe-data material command.
    if (navshape) walk.tintMaterialKey = kMaterialKeys[0];
    // The first world's walker fades the screen in and reads its view's size.
    walk.graphics = key == kDefaultWorldKey;
    // Every walker shows the sample UI page on arrival.
    walk.uiPackageKey = kSampleUIPackageKey;
    // The first world's walker watches a timer through the menu context once
    // its page is shown.
    walk.menuWatch = navshape;
    // The walker that plays the sample sequence also drives it by handle,
    // looks at its partner and reads back the position it posts itself.
    if (!navshape) walk.sequenceKey = kWalkerSequenceKey;
    walk.uiPageNameId = uiwrite::NameId(uiwrite::kSamplePageName);
    // Every walker plays the first sound of its bank on arrival and polls it.
    walk.playSound = true;
    // The second world's walker is the microphone its volumetric sound is
    // heard from.
    walk.microphone = !navshape;
    // Each walker shows its world's name in the page's title once it has
    // pushed the page.
    {
        char title[32];
        std::snprintf(title, sizeof title, "world 0x%08X", key);
        walk.uiTitleNameId = uiwrite::NameId("Title");
        walk.uiTitle.assign(title, title + std::strlen(title));
    }
    // The first world's walker fills the menu's list box "levels".
    if (key == kDefaultWorldKey) {
        walk.uiListNameId = uiwrite::NameId("levels");
        walk.uiListRows = 12;
        // It reads the UI event list every frame; the scripted click on
        // "start" sets the range of "volume" and reads the selection of "levels".
        walk.uiEvents = true;
        walk.uiStartNameId = uiwrite::NameId("start");
        walk.uiSliderNameId = uiwrite::NameId("volume");
    }
    // The first world's walker plays its walk (action 0) through the action
    // natives on arrival and reads the frame it has reached every frame.
    if (navshape) walk.walkAction = 0;
    // The first world's walker lists the objects of its model, reacts to a
    // trigger whose priority it reads back, switches its answering track off
    // and on, sends its message with a stream argument and counts the saves
    // before saving.
    if (navshape) {
        walk.runtimeNatives = true;
        walk.listModelKey = model;
    }
    entries->push_back(aiwrite::modelEntry(model, aiwrite::sampleModel(walk)));
    objwrite::GameObject walker;
    walker.identity = OBJ_k_Id_Position | OBJ_k_Id_AIInstance;
    walker.position = {0.0f, -4.0f, 0.0f};
    if (navshape) {
        walker.identity |= OBJ_k_Id_NavObject;
        walker.navigation.typeAndByte = true;
        walker.navigation.typeMask = 16;
    }
    walker.ai = aiwrite::writeInstance(aiwrite::sampleInstance(model, true));
    // The walker without a navshape plays the sample sequence.
    if (!navshape) {
        walker.identity |= OBJ_k_Id_SequenceList;
        walker.sequenceKeys = {kWalkerSequenceKey};
    }
    // Every walker carries its world's sound bank (key 0x1008 above the
    // world's); the sound thread loads the bank's objects when it loads.
    walker.identity |= OBJ_k_Id_Extended | OBJ_k_Id_Sound;
    walker.sound.bankKey = sampleBankKey(key);
    {
        sndrecords::Bank bank = sndrecords::sampleBank(int32_t(sample::sampleSoundEditorId(key, 0)), kSampleSounds);
        bank.id = sampleBankKey(key);
        const sndrecords::Record record = sndrecords::bankRecord(bank);
        bigbuild::Entry e;
        e.key = sampleBankKey(key);
        e.type = sndrecords::kBankType;
        e.keys = record.keys;
        e.payload = record.body;
        entries->push_back(e);
    }
    // Every walker shows the sample model.
    walker.identity |= OBJ_k_Id_Visual;
    walker.visualModelKey = kWalkerModelKey;
    // The first world's walker is lit by the lights whose boxes it walks
    // into (its box follows it): it casts the sun's and the spot's shadows.
    if (key == kDefaultWorldKey) {
        walker.identity |= OBJ_k_Id_WorldBox | OBJ_k_Id_LitByLights | OBJ_k_Id_OverlapList;
        walker.status |= OBJ_k_St_BoxFromContent;
        walker.visual.fileFlags = GFX_k_VisualLinkedToLights;
    }
    // Every walker plays its walk through its animation-set list.
    walker.identity |= OBJ_k_Id_Animation;
    walker.animationKey = kWalkAnimSetListKey;
    if (navshape) {
        walker.identity |= OBJ_k_Id_EffectSet;
        walker.graphicsKey = kWalkerEffectKey;
    }
    // The first world's walker carries the sample particle system.
    if (key == kDefaultWorldKey) {
        walker.identity |= OBJ_k_Id_Particles;
        walker.effectsKey = kParticleModelKey;
    }
    entries->push_back(objwrite::entry(firstObject + objects, walker));
    items.push_back({firstObject + objects});

    aiwrite::SampleBehaviour partnerWalk;
    partnerWalk.frames = 0;   // never asks for a switch
    partnerWalk.step[0] = 0.0f;
    partnerWalk.step[1] = -0.25f;
    partnerWalk.talk = true;
    entries->push_back(aiwrite::modelEntry(partnerModel, aiwrite::sampleModel(partnerWalk)));
    // Only a position and its behaviour: the walker alone navigates and plays.
    objwrite::GameObject partner;
    partner.identity = OBJ_k_Id_Position | OBJ_k_Id_AIInstance;
    partner.position = {0.0f, -8.0f, 0.0f};
    partner.ai = aiwrite::writeInstance(aiwrite::sampleInstance(partnerModel, true));
    partner.identity |= OBJ_k_Id_Visual;
    partner.visualModelKey = kWalkerModelKey;
    entries->push_back(objwrite::entry(firstObject + objects + 1, partner));
    items.push_back({firstObject + objects + 1});
    // The second world's disk pusher: its model makes one 2D collision set
    // with two disks and pushes them into each other every frame.
    if (!navshape) {
        const uint32_t collisionModel = base + 9;
        entries->push_back(aiwrite::modelEntry(collisionModel, aiwrite::collisionSampleModel(0.1f)));
        objwrite::GameObject pusher;
        pusher.identity = OBJ_k_Id_Position | OBJ_k_Id_AIInstance;
        pusher.position = {0.0f, 4.0f, 0.0f};
        pusher.ai = aiwrite::writeInstance(aiwrite::sampleInstance(collisionModel));
        entries->push_back(objwrite::entry(firstObject + objects + 2, pusher));
        items.push_back({firstObject + objects + 2});
    }
    // The first world's crate: a free body (gravity on, not kinematic, no
    // part) embedded in its record, 2 m up, which falls once built.
    if (navshape) {
        objwrite::GameObject crate;
        crate.identity = OBJ_k_Id_Matrix | OBJ_k_Id_Dynamics;
        crate.matrix[12] = 4.0f;
        crate.matrix[13] = 4.0f;
        crate.matrix[14] = 2.0f;
        crate.kind = 0xE0;
        crate.dynamicsKey = objwrite::kAbsent;
        // Its body carries the box of its collision-shape set as its part.
        dynwrite::Config crateBody = dynwrite::freeBody();
        crateBody.parts = {dynwrite::part(0, 0x80, 0)};
        crateBody.parts[0].m_fDensity = 1.0f;
        crate.embeddedDynamics = dynwrite::definition({crateBody});
        // Its collision-shape set by key: one box of its size.
        crate.identity |= OBJ_k_Id_ShapeSet;
        // Its AI sets its mass, pushes it once it has landed and casts a ray
        // down to the ground every frame.
        crate.identity |= OBJ_k_Id_AIInstance;
        crate.ai = aiwrite::writeInstance(aiwrite::sampleInstance(key + kCrateModelOffset, false));
        entries->push_back(aiwrite::modelEntry(key + kCrateModelOffset, aiwrite::crateSampleModel({})));
        crate.soundDataKey = key + kCrateShapeSetOffset;
        entries->push_back(colwrite::keyedSetEntry(key + kCrateShapeSetOffset, {key + kCrateShapeOffset}));
        // Its collision words: the groups it is in (words 0 and 1) and those it
        // collides with (words 2 and 3). A moving body of group 2 that meets
        // the ground's group 1: without them the scene's filter pairs it with
        // nothing and it falls through its floor. Rays that look for the
        // ground (group 1) do not take it for ground.
        colwrite::Shape crateBox = colwrite::box({-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f});
        crateBox.flags |= 0x0200;
        crateBox.words = {2, 0, 1, 0};
        entries->push_back(colwrite::shapeEntry(key + kCrateShapeOffset, crateBox));
        entries->push_back(objwrite::entry(firstObject + objects + 2, crate));
        items.push_back({firstObject + objects + 2});
        // Its floor, whose top is at z 0.
        objwrite::GameObject floor;
        floor.identity = OBJ_k_Id_Matrix | OBJ_k_Id_Dynamics | OBJ_k_Id_ShapeSet;
        floor.matrix[12] = 4.0f;
        floor.matrix[13] = 4.0f;
        floor.matrix[14] = -0.5f;
        floor.kind = 0xE0;
        floor.dynamicsKey = objwrite::kAbsent;
        dynwrite::Config floorBody;
        floorBody.bodies.push_back(dynwrite::body(PHY_k_BodyKinematic));
        floorBody.parts = {dynwrite::part(0, 0x80, 0)};
        floorBody.parts[0].m_fDensity = 1.0f;
        floor.embeddedDynamics = dynwrite::definition({floorBody});
        floor.soundDataKey = key + kFloorShapeSetOffset;
        colwrite::Shape floorBox = colwrite::box({-5.0f, -5.0f, -0.5f}, {5.0f, 5.0f, 0.5f});
        floorBox.flags |= 0x0200;
        floorBox.words = {1, 1, 0, 0};
        entries->push_back(colwrite::keyedSetEntry(key + kFloorShapeSetOffset, {key + kFloorShapeOffset}));
        entries->push_back(colwrite::shapeEntry(key + kFloorShapeOffset, floorBox));
        entries->push_back(objwrite::entry(firstObject + objects + 7, floor));
        items.push_back({firstObject + objects + 7});
        // A post holding the world's joint set by key (one kinematic body:
        // it stays where it stands) and a marker holding its dynamics zone.
        dynwrite::Config post;
        post.bodies.push_back(dynwrite::body(PHY_k_BodyKinematic));
        entries->push_back(dynwrite::jointSetEntry(key + kJointSetOffset, {post}));
        objwrite::GameObject postObject;
        postObject.identity = OBJ_k_Id_Matrix | OBJ_k_Id_Dynamics;
        postObject.matrix[12] = -4.0f;
        postObject.matrix[13] = 4.0f;
        postObject.dynamicsKey = key + kJointSetOffset;
        entries->push_back(objwrite::entry(firstObject + objects + 3, postObject));
        items.push_back({firstObject + objects + 3});
        entries->push_back(ffwrite::zoneEntry(key + kDynamicsZoneOffset,
                                              {PHY_k_ForceRadial, {0, 0}, 2.0f, 5.0f, {1.0f, 3.0f}, {0xFFFFFFFFu}}));
        objwrite::GameObject marker;
        marker.identity = OBJ_k_Id_Matrix | OBJ_k_Id_Dynamics;
        marker.matrix[12] = -4.0f;
        marker.matrix[13] = -4.0f;
        marker.dynamicsKey = key + kDynamicsZoneOffset;
        entries->push_back(objwrite::entry(firstObject + objects + 4, marker));
        items.push_back({firstObject + objects + 4});
        // The world's collision mesh: the ground square under the navshape,
        // with the triangle list it names.
        colwrite::Mesh ground = colwrite::squareMesh();
        for (size_t i = 0; i < ground.vertices.size(); ++i)
            if (i % 3 != 2) ground.vertices[i] = ground.vertices[i] * 20.0f - 10.0f;
        ground.keys = {key + kCollisionTriListOffset};
        entries->push_back(colwrite::meshEntry(key + kCollisionMeshOffset, ground));
        physwrite::TriList list = physwrite::square();
        for (size_t i = 0; i < list.vertices.size(); ++i)
            if (i % 3 != 2) list.vertices[i] = list.vertices[i] * 20.0f - 10.0f;
        list.cooked = physwrite::cook(list);
        const std::vector<uint8_t> listData = physwrite::triListEntry(list);
        bigbuild::Entry listEntry;
        listEntry.key = key + kCollisionTriListOffset;
        listEntry.type = colwrite::kTriListType;
        listEntry.keys = list.keys;
        listEntry.payload.assign(listData.begin() + static_cast<long>(physwrite::bodyStart(list)), listData.end());
        entries->push_back(listEntry);
        // Two identical static crates side by side, without dynamics: one
        // cell of the world's grid, so that they form a static group when
        // the world starts.
        for (uint32_t i = 0; i < 2; ++i) {
            objwrite::GameObject still;
            still.identity = OBJ_k_Id_Matrix | OBJ_k_Id_Visual | OBJ_k_Id_WorldBox;
            still.matrix[12] = 1.0f + 2.0f * float(i);
            still.matrix[13] = 2.0f;
            still.visualModelKey = kStaticCrateModelKey;
            still.visual.fileFlags = GFX_k_VisualLinkedToLights;
            // Lit by the lights that reach them (the sun, the spot they lie
            // under), they cast the two lights' shadows.
            still.identity |= OBJ_k_Id_LitByLights | OBJ_k_Id_OverlapList;
            entries->push_back(objwrite::entry(firstObject + objects + 5 + i, still));
            items.push_back({firstObject + objects + 5 + i});
        }
    }

    // Two small objects beside the walker's start: one with the shell
    // model, one with the transparent model.
    for (const auto& [offset, modelKey, x] : {std::tuple{kShellObjectOffset, kShellModelKey, -2.0f},
                                             std::tuple{kGlassObjectOffset, kGlassModelKey, 2.0f}}) {
        objwrite::GameObject shown;
        shown.identity = OBJ_k_Id_Position | OBJ_k_Id_Visual;
        shown.position = {x, -4.0f, 0.0f};
        shown.visualModelKey = modelKey;
        entries->push_back(objwrite::entry(key + offset, shown));
        items.push_back({key + offset});
    }

    addSampleLights(entries, firstObject + kLightObjectOffset, navshape, &items, key + kLightModelOffset);
    const std::vector<uint32_t> navshapes = navshape ? addSampleNavshape(entries, base, &items) : std::vector<uint32_t>{};
    if (navshape) {
        // The scatter ground beside the walker's start.
        objwrite::GameObject ground;
        ground.identity = OBJ_k_Id_Position | OBJ_k_Id_Visual;
        ground.position = {0.0f, -6.0f, 0.0f};
        ground.visualModelKey = kScatterModelKey;
        entries->push_back(objwrite::entry(key + kScatterObjectOffset, ground));
        items.push_back({key + kScatterObjectOffset});
    }
    // The first world's surface under the walker's path, appended after the
    // other objects: a kinematic body whose box the walker's rays hit, with
    // a visual for the marks they leave.
    if (navshape) {
        objwrite::GameObject surface;
        surface.identity = OBJ_k_Id_Matrix | OBJ_k_Id_Dynamics | OBJ_k_Id_Visual | OBJ_k_Id_ShapeSet | OBJ_k_Id_WorldBox;
        surface.matrix[13] = 4.0f;
        surface.matrix[14] = -0.2f;   // its top a little above the crate's floor
        surface.visualModelKey = kStaticCrateModelKey;
        surface.kind = 0xE0;
        surface.dynamicsKey = objwrite::kAbsent;
        dynwrite::Config surfaceBody;
        surfaceBody.bodies.push_back(dynwrite::body(PHY_k_BodyKinematic));
        surfaceBody.parts = {dynwrite::part(0, 0x80, 0)};
        surfaceBody.parts[0].m_fDensity = 1.0f;
        surface.embeddedDynamics = dynwrite::definition({surfaceBody});
        surface.soundDataKey = key + kSurfaceShapeSetOffset;
        entries->push_back(colwrite::keyedSetEntry(key + kSurfaceShapeSetOffset, {key + kSurfaceShapeOffset}));
        // In the groups the rays look for, as the crate's floor.
        colwrite::Shape surfaceBox = colwrite::box({-2.0f, -10.0f, -0.25f}, {2.0f, 10.0f, 0.25f});
        surfaceBox.flags |= 0x0200;
        surfaceBox.words = {1, 1, 0, 0};
        entries->push_back(colwrite::shapeEntry(key + kSurfaceShapeOffset, surfaceBox));
        entries->push_back(objwrite::entry(key + kSurfaceObjectOffset, surface));
        items.push_back({key + kSurfaceObjectOffset});
    }
    // The first world's force field beside the walker's path: it pushes the
    // walker's particles, whose model reacts to force fields.
    if (navshape) {
        objwrite::GameObject field;
        field.identity = OBJ_k_Id_Matrix | OBJ_k_Id_ViewComponent | OBJ_k_Id_Extended;
        field.matrix[12] = 3.0f;
        entries->push_back(objwrite::entry(key + kForceFieldObjectOffset, field));
        items.push_back({key + kForceFieldObjectOffset});
    }
    // The second world's volumetric sound: a sound source whose record takes
    // its followers from the bank's outer multi event, its area and sizes
    // from its three boxes.
    if (!navshape) {
        sndrecords::SoundRecord record;
        record.ids = {int32_t(sample::sampleSoundEditorId(key, kSampleSounds + 1))};
        record.listMode = 0;
        record.soundType = 1;
        record.param6 = 2.0f;  // the followers stand 2 m from the listener
        record.volumeOffset = -20.0f;
        const sndrecords::Record r = sndrecords::soundRecord(record);
        bigbuild::Entry recordEntry;
        recordEntry.key = key + kVolumetricRecordOffset;
        recordEntry.type = sndrecords::kSoundRecordType;
        recordEntry.keys = r.keys;
        recordEntry.payload = r.body;
        entries->push_back(recordEntry);
        const std::array<float, 3> halves[3] = {{6.0f, 6.0f, 1.0f}, {100.0f, 100.0f, 50.0f}, {90.0f, 90.0f, 40.0f}};
        std::vector<uint32_t> shapeKeys;
        for (uint32_t i = 0; i < 3; ++i) {
            const std::array<float, 3>& h = halves[i];
            shapeKeys.push_back(key + kVolumetricShapeOffset + i);
            entries->push_back(colwrite::shapeEntry(shapeKeys.back(), colwrite::box({-h[0], -h[1], -h[2]}, h)));
        }
        entries->push_back(colwrite::keyedSetEntry(key + kVolumetricShapeSetOffset, shapeKeys));
        objwrite::GameObject source;
        source.identity = OBJ_k_Id_Matrix | OBJ_k_Id_Extended | OBJ_k_Id_Sound | OBJ_k_Id_ShapeSet;
        source.status = OBJ_k_St_AlwaysActive;
        source.kind = OBJ_k_Kind_SoundSource;
        source.soundDataKey = key + kVolumetricShapeSetOffset;
        source.sound.flags = 0x02;  // its sound record follows
        source.sound.recordKey = key + kVolumetricRecordOffset;
        entries->push_back(objwrite::entry(key + kVolumetricObjectOffset, source));
        items.push_back({key + kVolumetricObjectOffset});
    }
    // The first world's camera object sets the screen view's field of view
    // and clip distances (a far distance not beyond the near one: the
    // default far distance).
    if (navshape) {
        const uint32_t cameraModel = key + kViewCameraModelOffset;
        entries->push_back(aiwrite::modelEntry(
            cameraModel, aiwrite::viewCameraModel(0, GFX_k_CameraFieldOfView, GFX_k_CameraNear, 0.0f)));
        objwrite::GameObject camera;
        camera.identity = OBJ_k_Id_Matrix | OBJ_k_Id_AIInstance;
        camera.matrix[13] = -6.0f;
        camera.matrix[14] = 2.0f;
        camera.ai = aiwrite::writeInstance(aiwrite::sampleInstance(cameraModel));
        entries->push_back(objwrite::entry(key + kViewCameraObjectOffset, camera));
        items.push_back({key + kViewCameraObjectOffset});
    }
    entries->push_back(worldwriters::objectListEntry(objectList, items));
    entries->push_back(worldwriters::navshapeListEntry(navshapeList, navshapes));
    // Its texts use the sample font.
    worldwriters::Settings worldSettings;
    worldSettings.defaultKey = kFontKey;
    entries->push_back(worldwriters::settingsEntry(settings, worldSettings));
}

}  // namespace

uint32_t sample::sampleSoundEditorId(uint32_t worldKey, uint32_t sound) {
    // Clear of the sound engine's type bits: 16 ids for each world.
    return 0x000A0000u + ((worldKey >> 8) & 0xFFu) * 0x10u + sound;
}

namespace {

// Sound i of a bank as its sound data object holds it, with its codec and
// its frames: a tone of the sample's length, resident PCM, IMA ADPCM coded
// by the engine's encoder, or Ogg Vorbis coded by libvorbisenc.
struct SampleSound {
    std::vector<uint8_t> data;
    uint32_t codec = 1;
    uint32_t frames = 0;
};

SampleSound sampleSound(uint32_t i) {
    SampleSound sound;
    sound.frames = uint32_t(float(kSampleSoundRate) * kSampleSoundSeconds) & ~1u;
    const std::vector<int16_t> pcm =
        snddatawrite::sine(kSampleSoundHz[i], kSampleSoundAmplitude, kSampleSoundRate, sound.frames, 1);
    switch (i) {
    case 0:
        for (int16_t v : pcm) {
            sound.data.push_back(uint8_t(uint16_t(v) & 0xFF));
            sound.data.push_back(uint8_t(uint16_t(v) >> 8));
        }
        break;
    case 1:
        sound.codec = 3;
        sound.data = snddatawrite::imaFile(pcm, 1);
        break;
    default:
        sound.codec = 4;
        sound.data = snddatawrite::oggVorbisFile(pcm, 1, kSampleSoundRate);
        break;
    }
    return sound;
}

// The common list of a world's bank: the sound data objects, then the
// sample resources that name them, then the events that play those, so that
// each object's dependencies are loaded before it.
std::vector<sndfat::Item> sampleSoundItems(uint32_t worldKey) {
    std::vector<sndfat::Item> data, resources, events;
    for (uint32_t i = 0; i < kSampleSounds; ++i) {
        const uint32_t editorId = sample::sampleSoundEditorId(worldKey, i);
        const SampleSound sound = sampleSound(i);
        data.push_back({sndcorewrite::kSoundData | editorId, sndcorewrite::bao(sndcorewrite::kSoundData, sound.data)});

        sndcorewrite::SampleRecord r;
        r.id = sndcorewrite::kResource | editorId;
        r.soundData = sndcorewrite::kSoundData | editorId;
        r.channels = 1;
        r.rate = kSampleSoundRate;
        r.codec = sound.codec;
        r.attackBytes = uint32_t(sound.data.size());
        if (sound.codec != 1) {
            r.attackFrames = sound.frames;
            r.byteRate = uint32_t(float(sound.data.size()) / kSampleSoundSeconds);
        }
        resources.push_back({r.id, sndcorewrite::bao(sndcorewrite::kResource, sndcorewrite::sampleBody(r))});

        // A play event of the resource, in 2D at its own pitch: heard
        // wherever the walker stands.
        sndcorewrite::Block b = sndcorewrite::eventBlock(1);
        b.word(0, editorId);
        b.word(8, r.id);
        b.word(16, 0x3F800000u);  // pitch factor 1.0
        for (uint32_t w = 0; w < 4; ++w) b.word(28 + 4 * w, 0xC0000000u);  // no roll-off of its own
        events.push_back({sndcorewrite::kEvent | editorId,
                          sndcorewrite::bao(sndcorewrite::kEvent, sndcorewrite::eventBody(b))});
    }
    // The multi events the volumetric sound takes its elements from: one
    // listing tones 1 and 2, and one listing tone 0 and that one, after the
    // events they list.
    const auto multi = [&](uint32_t editorId, const std::vector<uint32_t>& listed) {
        std::vector<uint32_t> ids;
        for (uint32_t id : listed) ids.push_back(sndcorewrite::kEvent | id);
        sndcorewrite::Block b = sndcorewrite::eventBlock(12);
        b.word(0, editorId);
        b.word(8, 0);  // the list starts right after the block
        b.word(12, uint32_t(ids.size()));
        events.push_back({sndcorewrite::kEvent | editorId,
                          sndcorewrite::bao(sndcorewrite::kEvent, sndcorewrite::eventBody(b, sndcorewrite::words(ids)))});
    };
    const uint32_t inner = sample::sampleSoundEditorId(worldKey, kSampleSounds);
    multi(inner, {sample::sampleSoundEditorId(worldKey, 1), sample::sampleSoundEditorId(worldKey, 2)});
    multi(sample::sampleSoundEditorId(worldKey, kSampleSounds + 1), {sample::sampleSoundEditorId(worldKey, 0), inner});
    std::vector<sndfat::Item> items = data;
    items.insert(items.end(), resources.begin(), resources.end());
    items.insert(items.end(), events.begin(), events.end());
    return items;
}

}  // namespace

void sample::writeSoundFolder(const std::string& folder) {
    // Each bank: its sounds in the common list, nothing of its own in English.
    sndfat::Table table;
    table.languageIds = {1};
    for (uint32_t world : {kDefaultWorldKey, kSecondWorldKey}) {
        sndfat::Entry entry;
        entry.key = sampleBankKey(world);
        entry.common = sampleSoundItems(world);
        entry.languages.resize(1);
        table.entries.push_back(entry);
    }
    sndfat::writeFolder(folder, sndfat::build(table),
                        sndcorewrite::bao(sndcorewrite::kProject, sndcorewrite::projectBody(sndcorewrite::Project{})));
}

std::vector<bigbuild::Entry> sample::entries() {
    std::vector<bigbuild::Entry> entries;
    entries.push_back(projectEntry());
    {
        const sndrecords::Record record = sndrecords::managerRecord(sndrecords::sampleManagerData());
        bigbuild::Entry e;
        e.key = kSoundManagerKey;
        e.type = sndrecords::kManagerType;
        e.keys = record.keys;
        e.payload = record.body;
        entries.push_back(e);
    }
    entries.push_back(curveEntry());
    entries.push_back(parameterTable());
    entries.push_back(parameterRecord(kParameterRecordKeys[0], pw::kind0(1).stHead));
    entries.push_back(parameterRecord(kParameterRecordKeys[1], pw::kind1(2, 7).stHead));
    entries.push_back(xmlEntry());
    entries.push_back(bigbuild::wordListEntry(kWordListKey, {kCurveKey, kParameterTableKey, kXmlKey}));
    entries.push_back(shaderTreeSetEntry());
    addAnimationEntries(&entries);
    entries.push_back(walkerSequenceEntry());
    addParticleEntries(&entries);
    entries.push_back(textureEntry(kTextureKeys[0], texwriters::Packing::Plain, 1));
    entries.push_back(textureEntry(kTextureKeys[1], texwriters::Packing::Stream, 1));
    entries.push_back(textureEntry(kTextureKeys[2], texwriters::Packing::Chunks, 1));
    entries.push_back(textureEntry(kTextureKeys[3], texwriters::Packing::Chunks, 2));
    {
        bigbuild::Entry list;
        list.key = kTextureListKey;
        list.type = texwriters::kTypeTextureList;
        list.keys.assign(std::begin(kTextureKeys), std::end(kTextureKeys));
        list.payload = texwriters::writeTextureListPayload({list.keys, -1, 8});
        entries.push_back(list);
    }
    for (bigbuild::Entry& material : sampleMaterialEntries()) entries.push_back(material);
    {
        entries.push_back(textureEntry(kFontTextureKey, texwriters::Packing::Plain, 1));
        matwriters::Material material;
        matwriters::Layer layer;
        matwriters::Stage glyphs;
        glyphs.baseKey = kFontTextureKey;
        layer.stages = {glyphs};
        material.layers = {layer};
        bigbuild::Entry m;
        m.key = kFontMaterialKey;
        m.type = matwriters::kTypeMaterial;
        m.keys = matwriters::materialKeys(material);
        m.payload = matwriters::writeMaterialData(material);
        entries.push_back(m);
        bigbuild::Entry font;
        font.key = kFontKey;
        font.type = fontwriters::kFontType;
        font.keys = {kFontMaterialKey};
        font.payload = fontwriters::writeFontPayload(fontwriters::gridFont());
        entries.push_back(font);
    }
    {
        postwriters::PostProcessSet set;
        set.definedGroups = (1u << 7) | (1u << 9);
        set.enabledGroups = set.definedGroups;
        set.zoomStrength = 0.5f;
        set.bloomIntensity = 0.75f;
        bigbuild::Entry post;
        post.key = kPostProcessSetKey;
        post.type = postwriters::kPostProcessSetType;
        post.payload = postwriters::writePostProcessPayload(set);
        entries.push_back(post);
    }
    {
        const meshwriters::Mesh meshes[3] = {meshwriters::plainTriangles(4), meshwriters::compressedTriangles(4),
                                             meshwriters::skinnedTriangles(4)};
        for (int i = 0; i < 3; ++i) {
            bigbuild::Entry mesh;
            mesh.key = kMeshKeys[i];
            mesh.type = meshwriters::kMeshType;
            mesh.keys = meshwriters::meshKeys(meshes[i]);
            mesh.payload = meshwriters::writeMeshBody(meshes[i]);
            entries.push_back(mesh);
        }
    }
    {
        // A ground triangle whose surface is sampled for billboards: its
        // texture coordinates span 4 units, sampled every half unit, with
        // opaque vertex colours; the grid scrolls slowly in u.
        meshwriters::Mesh ground = meshwriters::plainTriangles(1);
        ground.flags |= 0x200000u;
        ground.surface.version = 4;
        ground.surface.params[0] = 0.1f;    // u scroll speed
        ground.surface.params[2] = 0.5f;    // row spacing
        ground.surface.params[3] = 0.5f;    // column spacing
        ground.surface.params[4] = 0.05f;   // jitter
        ground.surface.sizes[0] = ground.surface.sizes[1] = 0.05f;
        meshwriters::SurfaceTriangle tri;
        const float corners[3][2] = {{0, 0}, {4, 0}, {0, 4}};
        for (int k = 0; k < 3; ++k) {
            float* c = tri.values + 11 * k;
            c[0] = corners[k][0] - 2.0f;
            c[1] = corners[k][1] - 2.0f;
            c[3] = 1.0f;
            c[4] = 0.4f;
            c[5] = 0.6f;
            c[6] = 0.2f;
            c[7] = 1.0f;
            c[8] = corners[k][0];
            c[9] = corners[k][1];
        }
        ground.surface.triangles = {tri};
        bigbuild::Entry mesh;
        mesh.key = kScatterMeshKey;
        mesh.type = meshwriters::kMeshType;
        mesh.keys = meshwriters::meshKeys(ground);
        mesh.payload = meshwriters::writeMeshBody(ground);
        entries.push_back(mesh);
        modelwriters::Model model;
        model.elementCount = 1;
        model.elements.resize(1);
        model.elements[0].meshKey = kScatterMeshKey;
        model.elements[0].materialKeys = {kMaterialKeys[0]};
        bigbuild::Entry m;
        m.key = kScatterModelKey;
        m.type = modelwriters::kModelType;
        m.keys = modelwriters::modelKeys(model);
        m.payload = modelwriters::writeModelData(model);
        entries.push_back(m);
    }
    {
        modelwriters::Skeleton skeleton;
        skeleton.nodes.resize(2);
        skeleton.nodes[0].id = 1;
        skeleton.nodes[1].id = 2;
        skeleton.nodes[1].parent = 0;
        skeleton.nodes[1].position[2] = 1.0f;
        skeleton.nodes[1].bind[14] = 1.0f;
        skeleton.nodes[1].inverseBind[14] = -1.0f;
        bigbuild::Entry s;
        s.key = kWalkerSkeletonKey;
        s.type = modelwriters::kSkeletonType;
        s.payload = modelwriters::writeSkeletonData(skeleton);
        entries.push_back(s);
        modelwriters::Model model;
        model.elementCount = 1;
        model.lods = {{20.0f, 0.0f}, {60.0f, 0.0f}};
        model.skeletonKey = kWalkerSkeletonKey;
        model.elements.resize(2);   // row 0 and row 1
        for (modelwriters::Element& e : model.elements) {
            e.meshKey = kMeshKeys[0];
            e.materialKeys = {kMaterialKeys[0]};
        }
        bigbuild::Entry m;
        m.key = kWalkerModelKey;
        m.type = modelwriters::kModelType;
        m.keys = modelwriters::modelKeys(model);
        m.payload = modelwriters::writeModelData(model);
        entries.push_back(m);
    }
    for (const auto& [modelKey, materialKey] : {std::pair{kShellModelKey, kShellMaterialKey},
                                                std::pair{kGlassModelKey, kGlassMaterialKey}}) {
        modelwriters::Model model;
        model.elementCount = 1;
        model.elements.resize(1);
        model.elements[0].meshKey = kMeshKeys[0];
        model.elements[0].materialKeys = {materialKey};
        bigbuild::Entry m;
        m.key = modelKey;
        m.type = modelwriters::kModelType;
        m.keys = modelwriters::modelKeys(model);
        m.payload = modelwriters::writeModelData(model);
        entries.push_back(m);
    }
    {
        modelwriters::Model model;
        model.elementCount = 1;
        model.lods = {{40.0f, 0.0f}};
        model.elements.resize(1);
        model.elements[0].meshKey = kMeshKeys[0];
        model.elements[0].materialKeys = {kMaterialKeys[0]};
        bigbuild::Entry m;
        m.key = kStaticCrateModelKey;
        m.type = modelwriters::kModelType;
        m.keys = modelwriters::modelKeys(model);
        m.payload = modelwriters::writeModelData(model);
        entries.push_back(m);
    }
    {
        // The cube-map set: two slots of a warm and a cool colour, and the
        // variant record through which the light's key names it.
        namespace lw = lightwriters;
        lw::CubeSlot warm;
        warm.levels = 2;
        warm.red = 0x3C00;
        warm.green = 0x3800;
        warm.blue = 0x3400;
        lw::CubeSlot cool = warm;
        std::swap(cool.red, cool.blue);
        bigbuild::Entry set;
        set.key = kCubeMapSetKey;
        set.type = lw::kCubeMapSetType;
        set.payload = lw::cubeMapSetRecord({lw::cubeSlotData(warm), lw::cubeSlotData(cool)});
        entries.push_back(set);
        bigbuild::Entry variants;
        variants.key = kCubeMapLightKey;
        variants.payload = lw::variantRecord(kCubeMapSetKey);
        entries.push_back(variants);
    }
    {
        effectwriters::EffectResource effect;
        effect.components.resize(1);   // kind 3 at the walker's place, starting by itself
        effect.components[0].id = 1;
        effect.components[0].option = 1;
        // Two continuous emitters above the walker: point sprites of the
        // first sample texture and view-facing oriented quads without one.
        bigbuild::Entry e;
        for (uint8_t renderKind : {uint8_t(1), uint8_t(3)}) {
            effectwriters::EffectComponent emitter;
            emitter.kind = 1;
            emitter.id = 1 + renderKind;
            // The point sprites start by themselves, the quads when the
            // walker's script starts the set.
            emitter.option = renderKind == 1 ? 1 : 0;
            emitter.offset[3][2] = 1.5f;
            effectwriters::EffectParams params;
            params.capacity = 48;
            params.rate = 24.0f;
            params.lifetime = 1.5f;
            params.lifetimeVariation = 0.25f;
            params.extents[0] = 0.1f;
            params.extents[1] = 0.4f;
            params.fourFloats[3] = 0.8f;
            params.speedVariation = 0.2f;
            params.colourKeyCount = 2;
            params.colourKeys[3][3] = 0.0f;   // fades out
            params.sizeKeyCount = 2;
            params.sizeBases[0] = 0.15f;
            params.sizeBases[3] = 0.3f;
            params.renderKind = renderKind;
            // Compact point records: written as point sprites where the
            // device takes separate streams.
            if (renderKind == 1) params.flagsB = 1u << 24;
            if (renderKind == 3) {
                params.flagsB = 1u << 5;
                params.orientation = 0x40;   // four spin keys, facing the view
                params.flagsA = (1u << 1) | (1u << 4);
            }
            emitter.payload = effectwriters::effectParamsRecord(params);
            effect.components.push_back(emitter);
            e.keys.push_back(renderKind == 1 ? kTextureKeys[0] : 0xFFFFFFFFu);
        }
        // A ribbon from a point above the walker to its motion history.
        effectwriters::EffectComponent ribbon;
        ribbon.kind = 4;
        ribbon.id = 5;
        ribbon.option = 1;
        ribbon.offset[3][2] = 1.0f;
        effectwriters::Trail trail;
        trail.lifetime = 0.8f;
        trail.rate = 20.0f;
        trail.anchors = {1};
        trail.flags = 0x80;   // its own colour ramp
        ribbon.payload = effectwriters::trailRecord(trail);
        effect.components.push_back(ribbon);
        e.keys.push_back(0xFFFFFFFFu);   // no material: the default one draws it
        ByteWriter w;
        effectwriters::writeEffectStream(w, effect);
        e.key = kWalkerEffectKey;
        e.type = effectwriters::kEffectResourceType;
        e.payload = w.take();
        entries.push_back(e);
    }
    {
        bigbuild::Entry e;
        e.key = kSampleUIPackageKey;
        e.type = kSampleUIPackageType;
        e.payload = uiwrite::Write(uiwrite::SamplePage());
        entries.push_back(e);
    }
    {
        // The UI package's bitmap font and its glyph page: each 16-pixel
        // cell an opaque white box on a clear page.
        bigbuild::Entry font;
        font.key = kSampleUIFontKey;
        font.type = kSampleUIFontType;
        font.payload = uiwrite::WriteFont(uiwrite::SampleFont());
        entries.push_back(font);
        texwriters::Texture t;
        t.width = 256;
        t.height = 128;
        t.levels = 1;
        t.formatClass = 5;
        t.packing = texwriters::Packing::Plain;
        t.chunkKind = 1;
        for (uint32_t y = 0; y < 128; ++y)
            for (uint32_t x = 0; x < 256; ++x) {
                const uint8_t alpha = (x % 16 > 1 && x % 16 < 14 && y % 16 > 1 && y % 16 < 14) ? 0xFF : 0x00;
                t.levelData.insert(t.levelData.end(), {0xFF, 0xFF, 0xFF, alpha});
            }
        bigbuild::Entry page;
        page.key = kSampleUIFontPageKey;
        page.type = texwriters::kTextureType;
        page.payload = texwriters::writeTexture(t);
        entries.push_back(page);
    }
    addWorld(&entries, kDefaultWorldKey, 3, kSecondWorldKey, true);
    addWorld(&entries, kSecondWorldKey, 2, kDefaultWorldKey);

    // Two records under one key would leave one of them unreachable: the
    // sample's parts choose their keys apart, and this keeps them so.
    std::set<uint32_t> keys;
    for (const bigbuild::Entry& e : entries) {
        if (!keys.insert(e.key).second) {
            std::fprintf(stderr, "sample: key 0x%08X is written twice\n", e.key);
            std::abort();
        }
    }
    return entries;
}

std::vector<uint8_t> sample::bigfile() {
    bigbuild::Options options;
    options.name = "sample";
    return bigbuild::build(entries(), options).bytes;
}

bool sample::writeVideoFolder(const std::string& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) return false;
    videowriter::Video video;
    video.width = 16;
    video.height = 16;
    video.frameCount = kSampleVideoFrames;
    video.frameRate = 500;   // the eight frames play out well inside the first world's 40 frames
    video.frameRateDivisor = 1;
    video.trackCount = 1;
    return videowriter::WriteFile((std::filesystem::path(folder) / kSampleVideoFile).string(), video);
}

namespace {

// The page's element of that name; none when the page lacks it.
const uiwrite::Element* findSampleElement(const uiwrite::Area& page, const char* name) {
    for (const uiwrite::Element& element : page.elements)
        if (element.name == name) return &element;
    return nullptr;
}

const uiwrite::Area* findSampleArea(const uiwrite::Package& package, const std::string& name) {
    for (const uiwrite::Area& area : package.areas)
        if (area.name == name) return &area;
    return nullptr;
}

struct ScriptPoint {
    int x, y;
};

}  // namespace

bool sample::writeInputScript(const std::string& path) {
    const uiwrite::Package package = uiwrite::SamplePage();
    const uiwrite::Area& page = package.areas.front();
    const uiwrite::Element* start = findSampleElement(page, "start");
    const uiwrite::Element* volume = findSampleElement(page, "volume");
    const uiwrite::Element* levels = findSampleElement(page, "levels");
    const uiwrite::Area* button = findSampleArea(package, "button");
    const uiwrite::Area* end = findSampleArea(package, "slider end");
    const uiwrite::Area* knob = findSampleArea(package, "slider knob");
    const uiwrite::Area* row = findSampleArea(package, "level row");
    const uiwrite::Area* rowEnd = findSampleArea(package, "level end");
    if (!start || !volume || !levels || !button || !end || !knob || !row || !rowEnd) return false;
    // Widgets sit at their first keyframe's position. The slider lays out its
    // end, track and end in a row, the knob on the track's left at the
    // lowest value; the list box its header end and then its rows.
    const auto at = [](const uiwrite::Element& e) { return ScriptPoint{e.keyframes[0].state.x, e.keyframes[0].state.y}; };
    const ScriptPoint startAt{at(*start).x + button->rect[1] / 2, at(*start).y + button->rect[3] / 2};
    const ScriptPoint knobAt{at(*volume).x + end->rect[1] + knob->rect[1] / 2, at(*volume).y + knob->rect[3] / 2};
    const ScriptPoint rowAt{at(*levels).x + row->rect[1] / 2, at(*levels).y + rowEnd->rect[3] + row->rect[3] * 3 / 2};
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (!file) return false;
    // The mouse starts at the top left; the walkers push the page in the
    // first frames. Each press and release gets a frame of its own.
    // The mouse moves in screen pixels: the run's view is the ini's default
    // 1280 by 720, which the binding scales to the package's 640 by 480
    // (rounded up, so that the scaled-back position is the one meant).
    constexpr int kScreenWidth = 1280, kScreenHeight = 720;
    const int designWidth = package.width, designHeight = package.height;
    int x = 0, y = 0;
    const auto move = [&](uint32_t frame, int toX, int toY) {
        const int screenX = (toX * kScreenWidth + designWidth - 1) / designWidth;
        const int screenY = (toY * kScreenHeight + designHeight - 1) / designHeight;
        std::fprintf(file, "%u mouse move %d %d\n", frame, screenX - x, screenY - y);
        x = screenX;
        y = screenY;
    };
    std::fprintf(file, "# The sample run's mouse: click \"start\", drag the knob of \"volume\", click a row of "
                       "\"levels\"; then pad 0's keys walk the page.\n");
    move(20, startAt.x, startAt.y);
    std::fprintf(file, "22 mouse down\n24 mouse up\n");
    move(30, knobAt.x, knobAt.y);
    std::fprintf(file, "32 mouse down\n");
    move(34, knobAt.x + 60, knobAt.y);
    move(36, knobAt.x + 120, knobAt.y);
    std::fprintf(file, "38 mouse up\n");
    move(44, rowAt.x, rowAt.y);
    std::fprintf(file, "46 mouse down\n48 mouse up\n");
    // Pad 0 drives the UI through its key pairs: the d-pad gives the arrow
    // keys, A the validate key. Once the first world shows the page again
    // (from frame 83), the focus is where the click above left it, on
    // "levels"; each key goes down on its frame and up on the next.
    static constexpr struct {
        uint32_t frame;
        const char* button;
    } kKeys[] = {
        {88, "down"},    // "levels" selects its next row
        {90, "right"},   // on to the edit box
        {92, "right"},   // its cursor cannot move right: a cursor event, no link that way
        {94, "left"},    // nor left: a cursor event, and back to "levels"
        {96, "right"},   // the edit box again
        {98, "up"},      // up to "volume"
        {100, "right"},  // its value up, which scrolls "levels"
        {102, "right"},  // and up again
        {104, "left"},   // and down
        {106, "up"},     // up to "start"
        {108, "a"},      // validated
        {110, "down"},   // to "options"
        {112, "up"},     // and back to "start"
    };
    for (const auto& key : kKeys)
        std::fprintf(file, "%u pad 0 %s down\n%u pad 0 %s up\n", key.frame, key.button, key.frame + 1, key.button);
    return std::fclose(file) == 0;
}
