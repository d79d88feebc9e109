#pragma once
// The sample data the engine program runs on, shared by the sample builder
// and the tests that run the engine on it.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/bigfile/BigfileBuilder.h"

namespace sample {

constexpr uint32_t kDefaultWorldKey = 0x00100000;
constexpr uint32_t kSecondWorldKey = 0x00100100;
// Frames each world runs before its walker asks for the other one.
constexpr uint32_t kFramesPerWorld = 40;
// The sample textures (type 20705), the same texels in each packing: plain,
// one zlib stream, "SZTX" chunks of kind 1 and of kind 2.
constexpr uint32_t kTextureKeys[4] = {0x00100050, 0x00100051, 0x00100052, 0x00100053};
// The sample texture list (type 21267): the four textures in that order.
constexpr uint32_t kTextureListKey = 0x00100054;
// The sample materials (type 13364): an opaque material on the sample's
// shader-tree set with the first texture; an alpha-tested two-stage material
// whose first channel scrolls; a classic material (no tree set) with
// animated colours whose sub-material is the first.
constexpr uint32_t kMaterialKeys[3] = {0x00100070, 0x00100071, 0x00100072};
// Two more materials on the sample's shader-tree set: one drawn as four
// full shells (flag-word bit 13), one transparent (flag-byte bit 0), and a
// one-element model over the plain mesh for each (type 7668).
constexpr uint32_t kShellMaterialKey = 0x00100073;
constexpr uint32_t kGlassMaterialKey = 0x00100074;
constexpr uint32_t kShellModelKey = 0x001000C6;
constexpr uint32_t kGlassModelKey = 0x001000C7;
// Each world shows them on two small objects at these keys above the world's.
constexpr uint32_t kShellObjectOffset = 0x1030;
constexpr uint32_t kGlassObjectOffset = 0x1031;

// The walker's animation records: the walk animation (type 0x5C9), its set
// (0x474), the list naming it for action 0 (0x462) and an action bank over
// the list (0x44C).
constexpr uint32_t kWalkAnimationKey = 0x00100060;
constexpr uint32_t kWalkAnimSetKey = 0x00100061;
constexpr uint32_t kWalkAnimSetListKey = 0x00100062;
constexpr uint32_t kWalkActionBankKey = 0x00100063;
// The sequence in each walker's sequence list: a Flag atom and two AIMessage atoms.
constexpr uint32_t kWalkerSequenceKey = 0x00100064;
// A post-process parameter set (type 16880): a zoom blur and bloom.
constexpr uint32_t kPostProcessSetKey = 0x00100090;
// Meshes (type 13928): plain, compressed and skinned triangles.
constexpr uint32_t kMeshKeys[3] = {0x001000A0, 0x001000A1, 0x001000A2};
// The sample font (type 6612): printable codes in a grid of 16 x 6 cells
// over its texture, named by its material's only stage.
constexpr uint32_t kFontKey = 0x001000B0;
constexpr uint32_t kFontMaterialKey = 0x001000B1;
constexpr uint32_t kFontTextureKey = 0x001000B2;
// The walkers' model (type 7668): one element in two LOD rows over the plain
// mesh with the first material, and its two-node skeleton (type 19813).
constexpr uint32_t kWalkerModelKey = 0x001000C0;
// The particle system the first world's walker carries (type 4724), and the
// child system each of its particles fires at its birth.
constexpr uint32_t kParticleModelKey = 0x001000E8;
constexpr uint32_t kParticleChildKey = 0x001000E9;
constexpr uint32_t kWalkerSkeletonKey = 0x001000C1;
// The first world's walker carries an effect set (type 19672) of one
// motion-history component.
constexpr uint32_t kWalkerEffectKey = 0x001000C2;
// The UI package both worlds list (type 13538): page "SamplePage".
constexpr uint32_t kSampleUIPackageKey = 0x001000E0;
constexpr uint16_t kSampleUIPackageType = 13538;
// The package's shared bitmap font (type 13524, printable ASCII on one
// 256 x 128 glyph page) and the texture of that page.
constexpr uint32_t kSampleUIFontKey = 0x001000E1;
constexpr uint16_t kSampleUIFontType = 13524;
constexpr uint32_t kSampleUIFontPageKey = 0x001000E2;
// The first world's two static crates share this model: one element in one
// LOD row over the plain mesh with the first material, no skeleton.
constexpr uint32_t kStaticCrateModelKey = 0x001000C3;
// The second world's cube-map light names kCubeMapLightKey as its set's key:
// a variant record whose variant 1 is the cube-map set (type 3746) at
// kCubeMapSetKey, requested once the world's objects are loaded.
constexpr uint32_t kCubeMapLightKey = 0x001000C4;
constexpr uint32_t kCubeMapSetKey = 0x001000C5;
// The scatter ground: a mesh whose surface is sprinkled with billboards
// (mesh flag 0x200000) and its model; the first world's object that shows it.
constexpr uint32_t kScatterMeshKey = 0x001000E4;
constexpr uint32_t kScatterModelKey = 0x001000E5;
constexpr uint32_t kScatterObjectOffset = 0x1058;

// The sound manager data (type 19758), loaded with the project record.
constexpr uint32_t kSoundManagerKey = 0x001000D0;
// Each world's walker carries a sound bank (type 19915) at this key above
// the world's; it is the bank's key in the sound data folder too.
constexpr uint32_t kSoundBankOffset = 0x1008;
// What each bank holds: three short tones of kSampleSoundSeconds at
// kSampleSoundRate, mono (a resident 16-bit PCM sample, an IMA ADPCM sample
// and an Ogg Vorbis sample), a sample resource for each and a play event on
// each, in that order; their sound engine ids are the type bits over the
// editor id sampleSoundEditorId(world, i), and event i is entry i of the
// bank. The second world's walker plays them through its sequence's Sound
// track, the first at the sequence's start and the others kSampleSoundGap
// seconds apart.
constexpr uint32_t kSampleSounds = 3;
constexpr uint32_t kSampleSoundRate = 22050;
constexpr float kSampleSoundSeconds = 0.25f;
constexpr float kSampleSoundGap = 0.02f;
constexpr double kSampleSoundHz[kSampleSounds] = {440.0, 660.0, 880.0};
// Each tone's peak. Up to seven of the sample's voices sound at once (the
// sequence's three tones twice and a walker's), and 440, 660 and 880 Hz
// peak together: at this level even all seven stay below full scale, with
// room for the coded samples' overshoot, so the mix-down never clips.
constexpr double kSampleSoundAmplitude = 4000.0;
uint32_t sampleSoundEditorId(uint32_t worldKey, uint32_t sound);
// Each bank also holds two multi events after the tones: editor id
// kSampleSounds lists tones 1 and 2, editor id kSampleSounds + 1 lists tone 0
// and that multi event. The second world's volumetric sound takes its
// followers from the second one (list mode 0): one per tone it plays, so
// kSampleVolumetricElements of them.
constexpr uint32_t kSampleVolumetricElements = 3;
// The second world's volumetric sound: a sound source (object kind 4) at
// kVolumetricObjectOffset above the world's key, its sound record (type
// 20179) and its collision-shape set (type 26674) of three boxes (type
// 27118) at the offsets after it: box 0 gives the area (12 x 12 m around
// the object), boxes 1 and 2 the sizes within which its followers play
// (wide enough for the whole world). It plays nothing at random and its
// followers play 20 dB below the tones. The second world's walker makes
// itself the microphone on arrival, so the sound frame step creates it.
constexpr uint32_t kVolumetricObjectOffset = 0x1080;
constexpr uint32_t kVolumetricRecordOffset = 0x1081;
constexpr uint32_t kVolumetricShapeSetOffset = 0x1082;
constexpr uint32_t kVolumetricShapeOffset = 0x1083;  // three keys

// Collision records of the first world, at these offsets above its key: its
// collision mesh (type 3564, a 20 x 20 ground square) with the triangle list
// (type 3181) its key list names, and the crate's collision-shape set (type
// 26674) naming its one box shape (type 27118).
constexpr uint32_t kCollisionMeshOffset = 0x1038;
constexpr uint32_t kCollisionTriListOffset = 0x1039;
// The surface the first world's walker marks: object, shape set, box shape.
constexpr uint32_t kSurfaceObjectOffset = 0x1078;
constexpr uint32_t kSurfaceShapeSetOffset = 0x1079;
constexpr uint32_t kSurfaceShapeOffset = 0x107A;
// The first world's force field (identity 0x40 and 0x100, radial, the
// record's defaults), 3 units beside the walker's path, at this offset.
constexpr uint32_t kForceFieldObjectOffset = 0x1060;
constexpr uint32_t kCrateShapeSetOffset = 0x103A;
constexpr uint32_t kCrateShapeOffset = 0x103B;
// The first world's crate is driven by the AI model at this offset above
// the world's key (aiwrite::crateSampleModel).
constexpr uint32_t kCrateModelOffset = 0x100A;
// Dynamics records of the first world, each named by one object: a joint
// set (type 0x4113) of one kinematic body, and a radial dynamics zone (type
// 0x40C5).
constexpr uint32_t kJointSetOffset = 0x103C;
constexpr uint32_t kDynamicsZoneOffset = 0x103D;
// The crate's floor: a kinematic body carrying the wide box of the
// collision-shape set at kFloorShapeSetOffset (its box at kFloorShapeOffset,
// in collision group 1), the ground the crate lands on and its ray finds.
constexpr uint32_t kFloorShapeSetOffset = 0x103E;
constexpr uint32_t kFloorShapeOffset = 0x103F;

// The first world's RevudOdoruva grid (type 20659) at this offset above its
// key: 2 x 2 cells of 8 m around the origin, where the screen's camera
// stands; cell i names the cell pack (type 21091) at kCellPackOffset + i,
// and every pack holds the two small textures (type 20705) at
// kStreamedTextureOffset and the key after it.
constexpr uint32_t kGridOffset = 0x1040;
// The lights of a world and its environment object, from this offset above
// the world's first object.
constexpr uint32_t kLightObjectOffset = 0x60;
// The AI models of the first world's sun and spot light, at this offset
// above the world's key and the one after it (aiwrite::litLabelModel).
constexpr uint32_t kLightModelOffset = 0x1050;
// The first world's camera object, which sets its view's field of view and
// clip distances, and its AI model.
constexpr uint32_t kViewCameraObjectOffset = 0x1090;
constexpr uint32_t kViewCameraModelOffset = 0x1091;
constexpr uint32_t kCellPackOffset = 0x1041;
constexpr uint32_t kStreamedTextureOffset = 0x1048;

// Every record of the sample bigfile, in the order they are written.
std::vector<bigbuild::Entry> entries();
// The sample bigfile's bytes.
std::vector<uint8_t> bigfile();
// The sound data folder the program finds beside it (Sound_Bin_PC): the
// table and data files holding the objects of the walkers' banks, and the
// project file.
void writeSoundFolder(const std::string& folder);
// The video the sample plays: kSampleVideoFile, a few frames of 16 x 16 at
// 30 frames per second, written into the video folder beside the program.
constexpr const char* kSampleVideoFile = "Sample.bik";
constexpr uint32_t kSampleVideoFrames = 8;
// False when the folder or the file cannot be written.
bool writeVideoFolder(const std::string& folder);
// The input script of the sample run (the format KOLM_INPUT reads): the
// headless mouse clicks the menu's "start", drags the knob of "volume" and
// clicks the second row of "levels", at positions taken from the sample
// page's layout; later, in the first world's second stay, pad 0's d-pad and
// A keys walk the page from "levels" to the edit box, "volume" (moving its
// value) and "start" (validating it); false when the file cannot be written.
bool writeInputScript(const std::string& path);
// The save the first world's walker writes and reads back on its first
// arrival, in the save folder under the documents folder.
constexpr const char16_t* kSampleSaveName = u"Sample";

}  // namespace sample
