#include "tools/ai_writers/detail/AI_SampleWriter.h"

#include "tools/ai_writers/detail/AI_NodeWriter.h"
#include "tools/ai_writers/detail/AI_PhysicsWriter.h"

namespace aiwrite {

namespace {

// Type codes and node kinds the program is written with.
constexpr uint8_t kS32 = 6, kU32 = 7, kVector = 9;
constexpr uint8_t kInstanceValue = 3, kInstanceAddress = 8, kOtherObject = 22, kJumpIfFalse = 23, kReturn = 25;
// The instance words that hold the text object's word and the trail's handle.
constexpr uint16_t kTextObjectOffset = 12;
constexpr uint16_t kTrailOffset = 16;
constexpr uint8_t kVectorType = 9;
constexpr uint8_t kWord = 0x10, kVectorResult = 0x70;

// if (frames == 1) { define the message with one integer; register track
// 1's procedure as its receiver }; set its integer to frames and send it to
// every receiver; twice: if (next answer != -1) heard = its first word.
void writeTalk(AiNodeWriter& w, bool stream) {
    const size_t first = w.Node(0, kJumpIfFalse, 0);
    w.Binary(14, kS32, kS32);
    w.Node(kS32, kInstanceValue, 0);
    w.Int(1);
    w.NativeN(kNativeMessageBegin, 1, kWord, false);
    w.U16(kSampleMessage);
    w.NativeN(kNativeMessageAddInt, 0, kWord, false);
    // Every talker defines the same layout (whichever defines it first).
    w.NativeN(kNativeMessageAddStream, 0, kWord, false);
    w.NativeN(kNativeMessageEnd, 0, kWord, false);
    w.NativeN(kNativeMessageRegister, 3, kWord, false);
    w.U16(kSampleMessage);
    w.U16(0);
    w.U16(1);
    w.PatchJump(first, w.Here());

    w.NativeN(kNativeMessageSetInt, 3, kWord, false);
    w.U16(kSampleMessage);
    w.U16(0);
    w.Node(kS32, kInstanceValue, 0);
    if (stream) {
        // The stream argument carries the count too, written afresh each frame.
        w.NativeN(kNativeMessageResetStreamWrite, 2, kWord, false);
        w.U16(kSampleMessage);
        w.U16(kSampleMessageStreamArg);
        w.NativeN(kNativeMessageWriteStreamInt, 3, kWord, false);
        w.U16(kSampleMessage);
        w.U16(kSampleMessageStreamArg);
        w.Node(kS32, kInstanceValue, 0);
    }
    w.NativeN(kNativeMessageSend, 4, kWord, false);
    w.U16(kSampleMessage);
    w.Int(0);
    w.U16(0);
    w.U16(0);

    for (int i = 0; i < 2; ++i) {
        const size_t next = w.Node(0, kJumpIfFalse, 0);
        w.Binary(19, kS32, kS32);
        w.NativeN(kNativeEventNextInRange, 2, kWord, true);
        w.U16(kSampleEventKey);
        w.U16(kSampleEventKey);
        w.Int(-1);
        w.Assign(1, kS32);
        w.Node(kS32, kInstanceAddress, 4);
        w.NativeN(kNativeEventReadWord, 0, kWord, true);
        w.PatchJump(next, w.Here());
    }
}

// SetInt(id, <value nodes the caller writes next>)
void writeStateSet(AiNodeWriter& w, uint16_t id) {
    w.NativeN(kNativeStateSetInt, 2, kWord, false);
    w.U16(id);
}

// if (frames == 1) { textObject = CreateText(WideToString(FormatN(
// StringToWide(text), number)), font id -1, 0, 1.0); with a trail: trail =
// new array of vectors; SetInt(visits, GetInt(visits) + 1); SetInt(language,
// GetLanguage()) }; with a trail, while frames < end frame:
// trail.AppendFrom(address of GetPosition(), 12); if (frames == end frame)
// { with a trail: trail.SortVectors(y, greatest first); SetInt(trail count,
// trail.Count()); trail.Release(); textObject.Destroy() }.
void writeText(AiNodeWriter& w, const SampleBehaviour& b) {
    const size_t first = w.Node(0, kJumpIfFalse, 0);
    w.Binary(14, kS32, kS32);
    w.Node(kS32, kInstanceValue, 0);
    w.Int(1);
    w.Assign(1, kU32);
    w.Node(kU32, kInstanceAddress, kTextObjectOffset);
    w.NativeN(kNativeCreateText, 4, kWord, true);
    w.NativeN(kNativeWideToString, 1, kWord, true);
    w.NativeN(kNativeFormatNumber, 2, kWord, true);
    w.NativeN(kNativeStringToWide, 1, kWord, true);
    w.Text(b.text);
    w.UInt(b.textNumber);
    w.Int(-1);
    w.Int(0);
    w.Float(1.0f);
    if (b.trail) {
        w.Assign(1, kU32);
        w.Node(kU32, kInstanceAddress, kTrailOffset);
        w.NativeN(kNativeArrayCreate, 3, kWord, true);
        w.Int(0);
        w.Int(kVectorType);
        w.Int(static_cast<int32_t>(b.textEndFrame ? b.textEndFrame : 1));
        writeStateSet(w, kSampleVisitsId);
        w.Binary(1, kS32, kS32);
        w.NativeN(kNativeStateGetInt, 1, kWord, true);
        w.U16(kSampleVisitsId);
        w.Int(1);
        writeStateSet(w, kSampleLanguageId);
        w.NativeN(kNativeGetLanguage, 0, kWord, true);
    }
    w.PatchJump(first, w.Here());
    if (b.textEndFrame == 0) return;
    if (b.label) {
        // if (frames < end frame) if (frames % period == 0) with the text
        // object: SetTextInt(frames, font id -1, 0, 1.0)
        const size_t before = w.Node(0, kJumpIfFalse, 0);
        w.Binary(15, kS32, kS32);
        w.Node(kS32, kInstanceValue, 0);
        w.Int(static_cast<int32_t>(b.textEndFrame));
        const size_t period = w.Node(0, kJumpIfFalse, 0);
        w.Binary(14, kS32, kS32);
        w.Binary(5, kS32, kS32);
        w.Node(kS32, kInstanceValue, 0);
        w.Int(static_cast<int32_t>(kSampleLabelPeriod));
        w.Int(0);
        w.Node2(0, kOtherObject, 2, 0);
        w.Node(kU32, kInstanceValue, kTextObjectOffset);
        w.NativeN(kNativeSetTextInt, 4, kWord, false);
        w.Node(kS32, kInstanceValue, 0);
        w.Int(-1);
        w.Int(0);
        w.Float(1.0f);
        w.PatchJump(period, w.Here());
        w.PatchJump(before, w.Here());
    }
    if (b.trail) {
        const size_t passing = w.Node(0, kJumpIfFalse, 0);
        w.Binary(15, kS32, kS32);
        w.Node(kS32, kInstanceValue, 0);
        w.Int(static_cast<int32_t>(b.textEndFrame));
        w.NativeN(kNativeArrayAppendFrom, 3, kWord, false);
        w.Node(kU32, kInstanceValue, kTrailOffset);
        w.Convert(kVector, kVector);
        w.NativeN(kNativeGetPosition, 0, kVectorResult, true);
        w.Int(12);
        w.PatchJump(passing, w.Here());
    }
    const size_t end = w.Node(0, kJumpIfFalse, 0);
    w.Binary(14, kS32, kS32);
    w.Node(kS32, kInstanceValue, 0);
    w.Int(static_cast<int32_t>(b.textEndFrame));
    if (b.trail) {
        w.NativeN(kNativeArraySortVectors, 3, kWord, false);
        w.Node(kU32, kInstanceValue, kTrailOffset);
        w.Int(1);
        w.Int(1);
        writeStateSet(w, kSampleTrailCountId);
        w.NativeN(kNativeArrayCount, 1, kWord, true);
        w.Node(kU32, kInstanceValue, kTrailOffset);
        w.NativeN(kNativeArrayRelease, 1, kWord, false);
        w.Node(kU32, kInstanceValue, kTrailOffset);
    }
    // The object expression, then the call made with it as current object.
    w.Node2(0, kOtherObject, 2, 0);
    w.Node(kU32, kInstanceValue, kTextObjectOffset);
    w.NativeN(kNativeDestroy, 0, kWord, false);
    w.PatchJump(end, w.Here());
}

// if (sender of the message in progress != 0) { push the message's integer;
// post it to the sender }.
std::vector<uint32_t> writeAnswer() {
    AiNodeWriter w;
    const size_t test = w.Node(0, kJumpIfFalse, 0);
    w.Binary(19, kU32, kU32);
    w.NativeN(kNativeMessageSender, 0, kWord, true);
    w.UInt(0);
    w.NativeN(kNativeEventPushWord, 1, kWord, false);
    w.NativeN(kNativeMessageGetInt, 2, kWord, true);
    w.U16(kSampleMessage);
    w.U16(0);
    w.NativeN(kNativeEventPost, 3, kWord, false);
    w.NativeN(kNativeMessageSender, 0, kWord, true);
    w.U16(kSampleEventKey);
    w.U16(kSampleEventDelay);
    w.PatchJump(test, w.Here());
    w.Node(0, kReturn, 0);
    return w.Words();
}

// The save name as UTF-16 words with its terminator at 'at': two characters a word.
void writeWideName(AiNodeWriter& w, uint16_t at, const std::u16string& name) {
    const size_t words = (name.size() + 2) / 2;
    for (size_t i = 0; i < words; ++i) {
        const uint32_t low = 2 * i < name.size() ? name[2 * i] : 0;
        const uint32_t high = 2 * i + 1 < name.size() ? name[2 * i + 1] : 0;
        w.Assign(1, kU32);
        w.Node(kU32, kInstanceAddress, uint16_t(at + 4 * i));
        w.UInt(low | (high << 16));
    }
}

// if (frames == 1 && FindSave(&name) == -1) { RefreshSaves(); WriteSave(&name,
// 0, 0); ReadSave(FindSave(&name), 0, 0, 2); record.file = video;
// key = CreatePlayer(&record, 0, 0, 0); Play(key, 0) }. The name is laid
// into the instance first, as the natives take its address.
// With the runtime natives the save count goes to a word of theirs before
// the save: the node whose operand names that word is the answer (0 none),
// for the caller to patch once the word's offset is known.
size_t writeSaveAndVideo(AiNodeWriter& w, const SampleBehaviour& b, uint16_t base) {
    const uint16_t key = uint16_t(base + kSampleVideoKeyAt), record = uint16_t(base + kSampleVideoRecordAt),
                   name = uint16_t(base + kSampleSaveNameAt);
    const size_t first = w.Node(0, kJumpIfFalse, 0);
    w.Binary(14, kS32, kS32);
    w.Node(kS32, kInstanceValue, 0);
    w.Int(1);
    writeWideName(w, name, b.saveName);
    const size_t unlisted = w.Node(0, kJumpIfFalse, 0);
    w.Binary(14, kS32, kS32);
    w.NativeN(kNativeSaveFind, 1, kWord, true);
    w.Node(kU32, kInstanceAddress, name);
    w.Int(-1);
    w.NativeN(kNativeSaveRefresh, 0, kWord, false);
    size_t saveCountNode = 0;
    if (b.runtimeNatives) {
        w.Assign(1, kS32);
        saveCountNode = w.Node(kS32, kInstanceAddress, 0);
        w.NativeN(kNativeSaveCount, 0, kWord, true);
    }
    w.NativeN(kNativeSaveWrite, 3, kWord, false);
    w.Node(kU32, kInstanceAddress, name);
    w.Int(0);
    w.Int(0);
    w.NativeN(kNativeSaveRead, 4, kWord, false);
    w.NativeN(kNativeSaveFind, 1, kWord, true);
    w.Node(kU32, kInstanceAddress, name);
    w.Int(0);
    w.Int(0);
    w.Int(2);
    w.Assign(1, kU32);
    w.Node(kU32, kInstanceAddress, record);
    w.Text(b.videoFile);
    w.Assign(1, kU32);
    w.Node(kU32, kInstanceAddress, key);
    w.NativeN(kNativeVideoCreatePlayer, 4, kWord, true);
    w.Node(kU32, kInstanceAddress, record);
    w.Int(0);
    w.Int(0);
    w.UInt(0);
    w.NativeN(kNativeVideoPlay, 2, kWord, false);
    w.Node(kU32, kInstanceValue, key);
    w.Int(0);
    w.PatchJump(unlisted, w.Here());
    w.PatchJump(first, w.Here());
    return saveCountNode;
}

// The runtime-native words at `at` (kSampleRuntimeBytes): the objects
// counted, the list, track 1's enabled bit while off, the tracks enabled
// after, the trigger priority read back, the save count. Every frame: list =
// MakeList(model key, any identity); count = 0; while (AtEnd(list) == 0) {
// count += 1; Next(list) }; EnableTrack(1, off); off = IsTrackEnabled(1);
// EnableTrack(1, on); enabled = CountEnabledTracks(). if (frames == 1) {
// OnEvent10(no procedures); PushKind10(self, 0, frames, 1); PushKind10(self,
// 5, frames, 2); priority = GetPriority(); SetBootInt(word, GetBootInt(word)
// + 1) }.
void writeRuntimeNatives(AiNodeWriter& w, const SampleBehaviour& b, uint16_t at) {
    constexpr uint8_t kJump = 24;
    const uint16_t count = at, list = uint16_t(at + 4), off = uint16_t(at + 8), enabled = uint16_t(at + 12),
                   priority = uint16_t(at + 16);
    w.Assign(1, kU32);
    w.Node(kU32, kInstanceAddress, list);
    w.NativeN(kNativeListMake, 2, kWord, true);
    w.UInt(b.listModelKey);
    w.Int(0);
    w.Assign(1, kS32);
    w.Node(kS32, kInstanceAddress, count);
    w.Int(0);
    const size_t loop = w.Here();
    const size_t test = w.Node(0, kJumpIfFalse, 0);
    w.Binary(14, kS32, kS32);
    w.NativeN(kNativeListAtEnd, 1, kWord, true);
    w.Node(kU32, kInstanceValue, list);
    w.Int(0);
    w.Assign(2, kS32);
    w.Node(kS32, kInstanceAddress, count);
    w.Int(1);
    w.NativeN(kNativeListNext, 1, kWord, false);
    w.Node(kU32, kInstanceValue, list);
    const size_t back = w.Node(0, kJump, 0);
    w.PatchJump(back, loop);
    w.PatchJump(test, w.Here());

    // Track 1 answers the messages: off and on again within track 0's step,
    // so it still runs this frame.
    w.NativeN(kNativeEnableTrack, 2, kWord, false);
    w.U16(1);
    w.U16(0);
    w.Assign(1, kS32);
    w.Node(kS32, kInstanceAddress, off);
    w.NativeN(kNativeIsTrackEnabled, 1, kWord, true);
    w.U16(1);
    w.NativeN(kNativeEnableTrack, 2, kWord, false);
    w.U16(1);
    w.U16(1);
    w.Assign(1, kS32);
    w.Node(kS32, kInstanceAddress, enabled);
    w.NativeN(kNativeCountEnabledTracks, 0, kWord, true);

    const size_t first = w.Node(0, kJumpIfFalse, 0);
    w.Binary(14, kS32, kS32);
    w.Node(kS32, kInstanceValue, 0);
    w.Int(1);
    w.NativeN(kNativeReactionOnEvent10, 3, kWord, false);
    w.U16(0xFF);
    w.U16(0xFF);
    w.U16(0xFF);
    for (const auto& [level, tag] : {std::pair<uint16_t, uint16_t>{0, 1}, {kSampleTriggerPriority, 2}}) {
        w.NativeN(kNativeTriggerPushKind10, 4, kWord, false);
        w.NativeN(kNativeGetCurrentObject, 0, kWord, true);
        w.U16(level);
        w.Node(kS32, kInstanceValue, 0);
        w.U16(tag);
    }
    w.Assign(1, kS32);
    w.Node(kS32, kInstanceAddress, priority);
    w.NativeN(kNativeTriggerPriority, 0, kWord, true);
    // Its arrivals counted in the boot-info block, which a restart keeps.
    w.NativeN(kNativeSetBootInt, 2, kWord, false);
    w.U16(kSampleBootWord);
    w.Binary(1, kS32, kS32);
    w.NativeN(kNativeGetBootInt, 1, kWord, true);
    w.U16(kSampleBootWord);
    w.Int(1);
    w.PatchJump(first, w.Here());
}

// The impact and search words at `at`: type, mark countdown, search
// countdown, array handle, the nearest hit (68 bytes), the search filter
// (40 bytes). if (frames == 1) { type = DefineType(no material, 0.4, 0, 20,
// 4, multiplying); array = new array of words; search countdown = the
// periods' difference; the filter: any identity, kind and status, no AI-word
// test, radius }. if (++mark == period) { mark = 0; hit = RayNearest(3 up,
// 1 down, all groups, no exclusions); AddFromHit(hit, type) }. if (++search
// == period) { search = 0; filter.centre = GetPosition(); FindObjects(array,
// filter) }.
void writeImpacts(AiNodeWriter& w, uint16_t at) {
    constexpr uint8_t kBlock = 35, kFloat = 8;
    const uint16_t type = at, mark = uint16_t(at + 4), search = uint16_t(at + 8), array = uint16_t(at + 12),
                   hit = uint16_t(at + 16), filter = uint16_t(at + 84);
    const size_t first = w.Node(0, kJumpIfFalse, 0);
    w.Binary(14, kS32, kS32);
    w.Node(kS32, kInstanceValue, 0);
    w.Int(1);
    w.Assign(1, kS32);
    w.Node(kS32, kInstanceAddress, type);
    w.NativeN(kNativeImpDefineType, 6, kWord, true);
    w.Int(0);
    w.Float(0.4f);
    w.Float(0.0f);
    w.Float(20.0f);
    w.Float(4.0f);
    w.Int(0);
    w.Assign(1, kU32);
    w.Node(kU32, kInstanceAddress, array);
    w.NativeN(kNativeArrayCreate, 3, kWord, true);
    w.Int(0);
    w.Int(kS32);
    w.Int(8);
    w.Assign(1, kS32);
    w.Node(kS32, kInstanceAddress, search);
    w.Int(int32_t(kSampleSearchPeriod - kSampleSearchFirst));
    // radius, identity any and none, kind and status masks, the AI words at no test
    const std::pair<uint16_t, uint32_t> words[] = {{16, 0xFFFFFFFFu}, {20, 0}, {24, 0xFFFF00FFu},
                                                  {28, 0xFFFF0000u}, {32, 0xFFFF0000u}, {36, 0}};
    w.Assign(1, kFloat);
    w.Node(kFloat, kInstanceAddress, uint16_t(filter + 12));
    w.Float(kSampleSearchRadius);
    for (const auto& [offset, value] : words) {
        w.Assign(1, kU32);
        w.Node(kU32, kInstanceAddress, uint16_t(filter + offset));
        w.UInt(value);
    }
    w.PatchJump(first, w.Here());

    w.Assign(2, kS32);
    w.Node(kS32, kInstanceAddress, mark);
    w.Int(1);
    const size_t marking = w.Node(0, kJumpIfFalse, 0);
    w.Binary(14, kS32, kS32);
    w.Node(kS32, kInstanceValue, mark);
    w.Int(int32_t(kSampleMarkPeriod));
    w.Assign(1, kS32);
    w.Node(kS32, kInstanceAddress, mark);
    w.Int(0);
    w.Assign(1, kBlock);
    w.Node(kBlock, kInstanceAddress, 68);
    w.Word(hit);
    w.NativeN(kNativeColRayNearest, 6, 0x60, true);
    w.Convert(kVector, kVector);
    w.Binary(1, kVector, kVector);
    w.NativeN(kNativeGetPosition, 0, kVectorResult, true);
    w.Vector(0.0f, 0.0f, 3.0f);
    w.Convert(kVector, kVector);
    w.Binary(1, kVector, kVector);
    w.NativeN(kNativeGetPosition, 0, kVectorResult, true);
    w.Vector(0.0f, 0.0f, -1.0f);
    w.UInt(0xFFFFFFFFu);
    w.UInt(0xFFFFFFFFu);
    w.Int(0);
    w.Int(0);
    w.NativeN(kNativeImpAddFromHit, 5, kWord, false);
    w.Int(0);
    w.Node(kU32, kInstanceAddress, hit);
    w.Int(0);
    w.Node(kS32, kInstanceValue, type);
    w.Int(0);
    w.PatchJump(marking, w.Here());

    w.Assign(2, kS32);
    w.Node(kS32, kInstanceAddress, search);
    w.Int(1);
    const size_t searching = w.Node(0, kJumpIfFalse, 0);
    w.Binary(14, kS32, kS32);
    w.Node(kS32, kInstanceValue, search);
    w.Int(int32_t(kSampleSearchPeriod));
    w.Assign(1, kS32);
    w.Node(kS32, kInstanceAddress, search);
    w.Int(0);
    w.Assign(1, kVector, kVector);
    w.Node(kVector, kInstanceAddress, filter);
    w.NativeN(kNativeGetPosition, 0, kVectorResult, true);
    w.NativeN(kNativeFindObjects, 2, kWord, false);
    w.Node(kU32, kInstanceValue, array);
    w.Node(kU32, kInstanceAddress, filter);
    w.PatchJump(searching, w.Here());
}

// done = IsRequestDone(); key = GetWorldKey(); loaded = IsWorldLoaded(target);
// axis = GetAxisY(); box = GetBoxMax(); if (frames >= N) if (loaded)
// SwitchToWorld(target, release current, 0).
void writeWorldPoll(AiNodeWriter& w, const SampleBehaviour& b, uint16_t at) {
    w.Assign(1, kU32);
    w.Node(kU32, kInstanceAddress, at);
    w.NativeN(kNativeIsRequestDone, 0, kWord, true);
    w.Assign(1, kU32);
    w.Node(kU32, kInstanceAddress, uint16_t(at + 4));
    w.NativeN(kNativeGetWorldKey, 0, kWord, true);
    w.Assign(1, kU32);
    w.Node(kU32, kInstanceAddress, uint16_t(at + 8));
    w.NativeN(kNativeIsWorldLoaded, 1, kWord, true);
    w.UInt(b.worldKey);
    w.Assign(1, kVector, kVector);
    w.Node(kVector, kInstanceAddress, uint16_t(at + 12));
    w.NativeN(kNativeGetAxisY, 0, kVectorResult, true);
    w.Assign(1, kVector, kVector);
    w.Node(kVector, kInstanceAddress, uint16_t(at + 24));
    w.NativeN(kNativeGetBoxMax, 0, kVectorResult, true);
    if (b.frames == 0) return;
    const size_t late = w.Node(0, kJumpIfFalse, 0);
    w.Binary(18, kS32, kS32);
    w.Node(kS32, kInstanceValue, 0);
    w.Int(static_cast<int32_t>(b.frames));
    const size_t ready = w.Node(0, kJumpIfFalse, 0);
    w.Binary(19, kU32, kU32);
    w.Node(kU32, kInstanceValue, uint16_t(at + 8));
    w.UInt(0);
    w.NativeN(kNativeSwitchToWorld, 3, kWord, false);
    w.UInt(b.worldKey);
    w.U16(b.releaseCurrent);
    w.U16(0);
    w.PatchJump(ready, w.Here());
    w.PatchJump(late, w.Here());
}

// if (frames >= take frame) if (status == 1) { path = TakePathPoints();
// SetInt(path points, path.Count()); path.Release() }; network =
// GetNetworkId(GetElement(1)); away = KeepAwayFromOutline(address of
// GetPosition(), keepAway, own mask).
void writeNavigation(AiNodeWriter& w, const SampleBehaviour& b, uint16_t at) {
    const size_t late = w.Node(0, kJumpIfFalse, 0);
    w.Binary(18, kS32, kS32);
    w.Node(kS32, kInstanceValue, 0);
    w.Int(static_cast<int32_t>(b.pathTakeFrame));
    const size_t found = w.Node(0, kJumpIfFalse, 0);
    w.Binary(14, kS32, kS32);
    w.Node(kS32, kInstanceValue, 8);
    w.Int(1);
    w.Assign(1, kU32);
    w.Node(kU32, kInstanceAddress, at);
    w.NativeN(kNativeTakePathPoints, 0, kWord, true);
    writeStateSet(w, kSamplePathPointsId);
    w.NativeN(kNativeArrayCount, 1, kWord, true);
    w.Node(kU32, kInstanceValue, at);
    w.NativeN(kNativeArrayRelease, 1, kWord, false);
    w.Node(kU32, kInstanceValue, at);
    w.PatchJump(found, w.Here());
    w.PatchJump(late, w.Here());
    w.Assign(1, kU32);
    w.Node(kU32, kInstanceAddress, uint16_t(at + 4));
    w.NativeN(kNativeGetNetworkId, 1, kWord, true);
    w.NativeN(kNativeGetElement, 1, kWord, true);
    w.U16(1);
    w.Assign(1, kVector, kVector);
    w.Node(kVector, kInstanceAddress, uint16_t(at + 8));
    w.NativeN(kNativeKeepAwayFromOutline, 3, kVectorResult, true);
    w.Convert(kVector, kVector);
    w.NativeN(kNativeGetPosition, 0, kVectorResult, true);
    w.Float(b.keepAway);
    w.Int(-1);
}

// list = GetElementId(page, list name Id); ListBoxAddRow(list, "Level 1")
// ... for each row.
void writeUiRows(AiNodeWriter& w, const SampleBehaviour& b, uint16_t page, uint16_t list) {
    w.Assign(1, kU32);
    w.Node(kU32, kInstanceAddress, list);
    w.NativeN(kNativeUiGetElementId, 2, kWord, true);
    w.Node(kU32, kInstanceValue, page);
    w.UInt(b.uiListNameId);
    for (uint32_t row = 1; row <= b.uiListRows; ++row) {
        w.NativeN(kNativeUiListBoxAddRow, 2, kWord, false);
        w.Node(kU32, kInstanceValue, list);
        w.Text("Level " + std::to_string(row));
    }
}

// if (pushed != 1) { page = GetAreaId(name Id, GetPackageSlot(key));
// ClearStack(0); pushed = PushPage(page, exclusive, stack 0); the rows of
// the list }. The instance starts at zero on each arrival, so each arrival
// pushes again.
void writeUiPage(AiNodeWriter& w, const SampleBehaviour& b, uint16_t at) {
    const uint16_t page = at, pushed = uint16_t(at + 4);
    const size_t waiting = w.Node(0, kJumpIfFalse, 0);
    w.Binary(19, kS32, kS32);
    w.Node(kS32, kInstanceValue, pushed);
    w.Int(1);
    w.Assign(1, kU32);
    w.Node(kU32, kInstanceAddress, page);
    w.NativeN(kNativeUiGetAreaId, 2, kWord, true);
    w.UInt(b.uiPageNameId);
    w.NativeN(kNativeUiGetPackageSlot, 1, kWord, true);
    w.UInt(b.uiPackageKey);
    w.NativeN(kNativeUiClearStack, 1, kWord, false);
    w.Int(0);
    w.Assign(1, kS32);
    w.Node(kS32, kInstanceAddress, pushed);
    w.NativeN(kNativeUiPushPage, 3, kWord, true);
    w.Node(kU32, kInstanceValue, page);
    w.Int(1);
    w.Int(0);
    if (b.uiListRows) writeUiRows(w, b, page, uint16_t(at + 8));
    if (b.uiEvents) {
        w.NativeN(kNativeUiAttachEventHandler, 1, kWord, false);
        w.Node(kU32, kInstanceValue, page);
    }
    if (b.uiTitleNameId) {
        // SetTextString(GetElementId(page, title), the title): a text constant
        // holding the UTF-16 units, its zero unit completed by the constant's
        // own terminator.
        w.NativeN(kNativeUiSetTextString, 2, kWord, false);
        w.NativeN(kNativeUiGetElementId, 2, kWord, true);
        w.Node(kU32, kInstanceValue, page);
        w.UInt(b.uiTitleNameId);
        std::string units;
        for (const char16_t c : b.uiTitle) units += {char(c & 0xFF), char(c >> 8)};
        units += '\0';
        w.Text(units);
    }
    w.PatchJump(waiting, w.Here());
}

// if (pushed == 1) { if (watch == 0) { StageFloats2(0.0, -1.0);
// watch = AddWatch(procedure, 1, 0.0, 3, 0) } }: once per arrival, after
// the page's push.
// count = GetEventCount(); kind = GetEventKind(0); value = GetEventValue(0);
// element = GetEventElementId(0); if (element == start) { SetSlider(
// GetElementId(page, slider), 0, 100, 1); selection = ListBoxGetSelection(
// GetElementId(page, list)) }. An index past the count reads 0.
void writeUiEvents(AiNodeWriter& w, const SampleBehaviour& b, uint16_t page, uint16_t at) {
    const uint16_t reads[] = {kNativeUiGetEventCount, kNativeUiGetEventKind, kNativeUiGetEventValue,
                              kNativeUiGetEventElementId};
    for (uint16_t i = 0; i < 4; ++i) {
        w.Assign(1, kU32);
        w.Node(kU32, kInstanceAddress, uint16_t(at + 4 * i));
        w.NativeN(reads[i], i == 0 ? 0 : 1, kWord, true);
        if (i != 0) w.Int(0);
    }
    const size_t other = w.Node(0, kJumpIfFalse, 0);
    w.Binary(14, kU32, kU32);
    w.Node(kU32, kInstanceValue, uint16_t(at + 12));
    w.UInt(b.uiStartNameId);
    w.NativeN(kNativeUiSetSlider, 4, kWord, false);
    w.NativeN(kNativeUiGetElementId, 2, kWord, true);
    w.Node(kU32, kInstanceValue, page);
    w.UInt(b.uiSliderNameId);
    w.Int(0);
    w.Int(100);
    w.Int(1);
    w.Assign(1, kS32);
    w.Node(kS32, kInstanceAddress, uint16_t(at + 16));
    w.NativeN(kNativeUiListBoxGetSelection, 1, kWord, true);
    w.NativeN(kNativeUiGetElementId, 2, kWord, true);
    w.Node(kU32, kInstanceValue, page);
    w.UInt(b.uiListNameId);
    w.PatchJump(other, w.Here());
}

void writeMenuWatch(AiNodeWriter& w, uint16_t pushedAt, uint16_t at, uint8_t procedure) {
    const size_t shown = w.Node(0, kJumpIfFalse, 0);
    w.Binary(14, kS32, kS32);
    w.Node(kS32, kInstanceValue, pushedAt);
    w.Int(1);
    const size_t fresh = w.Node(0, kJumpIfFalse, 0);
    w.Binary(14, kS32, kS32);
    w.Node(kS32, kInstanceValue, at);
    w.Int(0);
    w.NativeN(kNativeUiStageFloats2, 2, kWord, false);
    w.Float(0.0f);
    w.Float(-1.0f);
    w.Assign(1, kS32);
    w.Node(kS32, kInstanceAddress, at);
    w.NativeN(kNativeUiAddWatch, 5, kWord, true);
    w.U16(procedure);
    w.UInt(kSampleMenuWatchCondition);
    w.Float(0.0f);
    w.U16(uint16_t(kSampleMenuWatchRepeats));
    w.U16(0);
    w.PatchJump(fresh, w.Here());
    w.PatchJump(shown, w.Here());
}

// The watch's procedure: seen = GetWatchId(); staged = GetWatchFloat(0);
// floats = GetWatchFloatCount().
std::vector<uint32_t> writeWatchProcedure(uint16_t at) {
    AiNodeWriter w;
    w.Assign(1, kS32);
    w.Node(kS32, kInstanceAddress, uint16_t(at + 4));
    w.NativeN(kNativeUiGetWatchId, 0, kWord, true);
    // The float the watch was staged with, and how many it has.
    constexpr uint8_t kFloat = 8;
    w.Assign(1, kFloat);
    w.Node(kFloat, kInstanceAddress, uint16_t(at + 8));
    w.NativeN(kNativeUiGetWatchFloat, 1, kWord, true);
    w.Int(0);
    w.Assign(1, kU32);
    w.Node(kU32, kInstanceAddress, uint16_t(at + 12));
    w.NativeN(kNativeUiGetWatchFloatCount, 0, kWord, true);
    w.Node(0, kReturn, 0);
    return w.Words();
}

// if (frames == 1) SetColor(material, tint)
void writeTint(AiNodeWriter& w, const SampleBehaviour& b, uint16_t at) {
    const size_t first = w.Node(0, kJumpIfFalse, 0);
    w.Binary(14, kS32, kS32);
    w.Node(kS32, kInstanceValue, 0);
    w.Int(1);
    w.NativeN(kNativeMatSetColor, 5, kWord, false);
    w.Node(kU32, kInstanceValue, at);
    for (float c : b.tint) w.Float(c);
    w.PatchJump(first, w.Here());
}

// if (frames == 0) { SetRandomSeed(seed); pause = RandomInt(1, pauseMost) }
// if (pause < 1) SetPosition(address of (GetPosition() + SetLength(RotateZ(
//     NormalizeOrX(goal - GetPosition()), turn), Min(Distance(GetPosition(),
//     goal), speed))));  pause += -1
void writeSteer(AiNodeWriter& w, const SampleBehaviour& b, uint16_t pauseAt) {
    const size_t first = w.Node(0, kJumpIfFalse, 0);
    w.Binary(14, kS32, kS32);
    w.Node(kS32, kInstanceValue, 0);
    w.Int(0);
    w.NativeN(kNativeMathSetRandomSeed, 1, kWord, false);
    w.UInt(b.seed);
    w.Assign(1, kS32);
    w.Node(kS32, kInstanceAddress, pauseAt);
    w.NativeN(kNativeMathRandomInt, 2, kWord, true);
    w.Int(1);
    w.Int(b.pauseMost);
    w.PatchJump(first, w.Here());

    const size_t move = w.Node(0, kJumpIfFalse, 0);
    w.Binary(15, kS32, kS32);
    w.Node(kS32, kInstanceValue, pauseAt);
    w.Int(1);
    w.NativeN(kNativeSetPosition, 1, kWord, false);
    w.Convert(kVector, kVector);
    w.Binary(1, kVector, kVector);
    w.NativeN(kNativeGetPosition, 0, kVectorResult, true);
    w.NativeN(kNativeMathSetLength, 2, kVectorResult, true);
    w.Convert(kVector, kVector);
    w.NativeN(kNativeMathRotateZ, 2, kVectorResult, true);
    w.Convert(kVector, kVector);
    w.NativeN(kNativeMathNormalizeOrX, 1, kVectorResult, true);
    w.Convert(kVector, kVector);
    w.Binary(2, kVector, kVector);
    w.Vector(b.goal[0], b.goal[1], b.goal[2]);
    w.NativeN(kNativeGetPosition, 0, kVectorResult, true);
    w.Float(b.turn);
    w.NativeN(kNativeMathMin, 2, kWord, true);
    w.NativeN(kNativeMathDistance, 2, kWord, true);
    w.Convert(kVector, kVector);
    w.NativeN(kNativeGetPosition, 0, kVectorResult, true);
    w.Convert(kVector, kVector);
    w.Vector(b.goal[0], b.goal[1], b.goal[2]);
    w.Float(b.speed);
    w.PatchJump(move, w.Here());

    w.Assign(2, kS32);
    w.Node(kS32, kInstanceAddress, pauseAt);
    w.Int(-1);
}

// if (frames == first) { handle = PlaySequence(sequence); StartInstance(
// handle, forward, kept); CreateSet(1); CreateLookAt(0, node index 0, aim Y,
// second X, raw) }; if (frames > first) { playing = IsPlaying(handle);
// time = GetTime(handle); if (GetSender() != 0) SetLookAtObject(0, 0,
// GetSender()); PushVector(address of GetPosition()); Post(owner, vector
// key, 1); if (NextInRange(vector key, vector key) != -1) vector =
// ReadVector() }.
void writeSequenceAndJoints(AiNodeWriter& w, uint16_t at) {
    const size_t first = w.Node(0, kJumpIfFalse, 0);
    w.Binary(14, kS32, kS32);
    w.Node(kS32, kInstanceValue, 0);
    w.Int(static_cast<int32_t>(kSampleSequenceFrame));
    w.Assign(1, kU32);
    w.Node(kU32, kInstanceAddress, uint16_t(at + 4));
    w.NativeN(kNativeSeqPlay, 1, kWord, true);
    w.Node(kU32, kInstanceValue, at);
    w.NativeN(kNativeSeqStart, 3, kWord, false);
    w.Node(kU32, kInstanceValue, uint16_t(at + 4));
    w.Int(0);
    w.Int(0);
    w.NativeN(kNativeJointCreateSet, 1, kWord, false);
    w.Int(1);
    w.NativeN(kNativeJointCreateLookAt, 5, kWord, false);
    w.Int(0);
    w.Int(0);
    w.Int(1);
    w.Int(0);
    w.Int(1);
    w.PatchJump(first, w.Here());

    const size_t later = w.Node(0, kJumpIfFalse, 0);
    w.Binary(18, kS32, kS32);
    w.Node(kS32, kInstanceValue, 0);
    w.Int(static_cast<int32_t>(kSampleSequenceFrame + 1));
    w.Assign(1, kU32);
    w.Node(kU32, kInstanceAddress, uint16_t(at + 8));
    w.NativeN(kNativeSeqIsPlaying, 1, kWord, true);
    w.Node(kU32, kInstanceValue, uint16_t(at + 4));
    w.Assign(1, kU32);
    w.Node(kU32, kInstanceAddress, uint16_t(at + 12));
    w.NativeN(kNativeSeqGetTime, 1, kWord, true);
    w.Node(kU32, kInstanceValue, uint16_t(at + 4));
    const size_t answered = w.Node(0, kJumpIfFalse, 0);
    w.Binary(19, kU32, kU32);
    w.NativeN(kNativeEventSender, 0, kWord, true);
    w.UInt(0);
    w.NativeN(kNativeJointLookAtObject, 3, kWord, false);
    w.Int(0);
    w.Int(0);
    w.NativeN(kNativeEventSender, 0, kWord, true);
    w.PatchJump(answered, w.Here());
    w.NativeN(kNativeEventPushVector, 1, kWord, false);
    w.Convert(kVector, kVector);
    w.NativeN(kNativeGetPosition, 0, kVectorResult, true);
    w.NativeN(kNativeEventPost, 3, kWord, false);
    w.Node(kU32, 10, 0);
    w.U16(kSampleVectorEventKey);
    w.U16(1);
    const size_t read = w.Node(0, kJumpIfFalse, 0);
    w.Binary(19, kS32, kS32);
    w.NativeN(kNativeEventNextInRange, 2, kWord, true);
    w.U16(kSampleVectorEventKey);
    w.U16(kSampleVectorEventKey);
    w.Int(-1);
    w.Assign(1, kVector, kVector);
    w.Node(kVector, kInstanceAddress, uint16_t(at + 16));
    w.NativeN(kNativeEventReadVector, 0, kVectorResult, true);
    w.PatchJump(read, w.Here());
    w.PatchJump(later, w.Here());
}

// if (frames == 1) StartScreenFade(black, in, 1.0, 0.5); width =
// GetViewPixelWidth(GetFirstActiveView()); height = GetViewPixelHeight(
// GetFirstActiveView()).
void writeGraphics(AiNodeWriter& w, uint16_t at) {
    const size_t first = w.Node(0, kJumpIfFalse, 0);
    w.Binary(14, kS32, kS32);
    w.Node(kS32, kInstanceValue, 0);
    w.Int(1);
    w.NativeN(kNativeGfxStartScreenFade, 4, kWord, false);
    w.UInt(0xFF000000u);
    w.U16(1);
    w.Float(1.0f);
    w.Float(0.5f);
    w.PatchJump(first, w.Here());
    for (const uint16_t native : {kNativeGfxPixelWidth, kNativeGfxPixelHeight}) {
        w.Assign(1, kU32);
        w.Node(kU32, kInstanceAddress, uint16_t(at + (native == kNativeGfxPixelWidth ? 0 : 4)));
        w.NativeN(native, 1, kWord, true);
        w.NativeN(kNativeGfxFirstActiveView, 0, kWord, true);
    }
}

// if (frames == 1) { SetTimer(timer, 0.0); port = GetFirstPort();
// width = GetViewportWidth(0) }; if (pause >= 0) pauseTime = GetTimer(timer)
// + GetFrameTime() else PauseTimer(timer). The steering has counted the
// pause down already: a pause word of 0 or more is a frame of the pause.
void writePauseTiming(AiNodeWriter& w, uint16_t pauseAt, uint16_t at) {
    constexpr uint8_t kFloat = 8;
    const size_t first = w.Node(0, kJumpIfFalse, 0);
    w.Binary(14, kS32, kS32);
    w.Node(kS32, kInstanceValue, 0);
    w.Int(1);
    w.NativeN(kNativeTimSetTimer, 2, kWord, false);
    w.UInt(kSamplePauseTimer);
    w.Float(0.0f);
    w.Assign(1, kU32);
    w.Node(kU32, kInstanceAddress, uint16_t(at + 4));
    w.NativeN(kNativeInpFirstPort, 0, kWord, true);
    w.Assign(1, kU32);
    w.Node(kU32, kInstanceAddress, uint16_t(at + 8));
    w.NativeN(kNativeDbgViewportWidth, 1, kWord, true);
    w.UInt(0);
    w.PatchJump(first, w.Here());

    const size_t pausing = w.Node(0, kJumpIfFalse, 0);
    w.Binary(18, kS32, kS32);
    w.Node(kS32, kInstanceValue, pauseAt);
    w.Int(0);
    w.Assign(1, kFloat);
    w.Node(kFloat, kInstanceAddress, at);
    w.Binary(1, kFloat, kFloat);
    w.NativeN(kNativeTimGetTimer, 1, kWord, true);
    w.UInt(kSamplePauseTimer);
    w.NativeN(kNativeTimFrameTime, 0, kWord, true);
    const size_t moving = w.Node(0, 24, 0);   // jump over the else
    w.PatchJump(pausing, w.Here());
    w.NativeN(kNativeTimPauseTimer, 1, kWord, false);
    w.UInt(kSamplePauseTimer);
    w.PatchJump(moving, w.Here());
}

// if (frames == 1) request = PlayBankEvent(0, 0, -1, 0); playing =
// IsRequestPlaying(request).
void writeSound(AiNodeWriter& w, uint16_t at) {
    const size_t first = w.Node(0, kJumpIfFalse, 0);
    w.Binary(14, kS32, kS32);
    w.Node(kS32, kInstanceValue, 0);
    w.Int(1);
    w.Assign(1, kU32);
    w.Node(kU32, kInstanceAddress, at);
    w.NativeN(kNativeSndPlayBankEvent, 4, kWord, true);
    w.Int(0);
    w.Int(0);
    w.Int(-1);
    w.Int(0);
    w.PatchJump(first, w.Here());
    w.Assign(1, kU32);
    w.Node(kU32, kInstanceAddress, uint16_t(at + 4));
    w.NativeN(kNativeSndIsRequestPlaying, 1, kWord, true);
    w.Node(kU32, kInstanceValue, at);
}

// if (frames == 1) key = NewCallbackKey()
void writeMicrophone(AiNodeWriter& w, uint16_t at) {
    const size_t first = w.Node(0, kJumpIfFalse, 0);
    w.Binary(14, kS32, kS32);
    w.Node(kS32, kInstanceValue, 0);
    w.Int(1);
    w.Assign(1, kU32);
    w.Node(kU32, kInstanceAddress, at);
    w.NativeN(kNativeSndNewCallbackKey, 0, kWord, true);
    w.PatchJump(first, w.Here());
}

}  // namespace

Model sampleModel(const SampleBehaviour& b) {
    AiNodeWriter w;
    const uint16_t size = !b.text.empty() ? (b.trail ? 20 : 16) : (b.requestPath ? 12 : (b.talk ? 8 : 4));
    // The words after the others, in the order they follow each other.
    uint16_t steerAt = size;
    if (!b.saveName.empty()) steerAt += kSampleSaveNameAt + uint16_t(4 * ((b.saveName.size() + 2) / 2));
    if (b.softBodies) steerAt += kSampleMatrixBytes;
    if (b.impacts) steerAt += kSampleImpactBytes;
    if (b.requestPath && b.navigate) steerAt += kSampleNavigationBytes;
    if (b.steer) {
        writeSteer(w, b, steerAt);
    } else {
        // SetPosition(address of (GetPosition() + step)).
        w.NativeN(kNativeSetPosition, 1, kWord, false);
        w.Convert(kVector, kVector);
        w.Binary(1, kVector, kVector);
        w.NativeN(kNativeGetPosition, 0, kVectorResult, true);
        w.Vector(b.step[0], b.step[1], b.step[2]);
    }
    // frames += 1
    w.Assign(2, kS32);
    w.Node(kS32, kInstanceAddress, 0);
    w.Int(1);
    // if (frames % burstEvery == 0) EmitBurst()
    if (b.burstEvery != 0) {
        const size_t burst = w.Node(0, kJumpIfFalse, 0);
        w.Binary(14, kS32, kS32);
        w.Binary(5, kS32, kS32);
        w.Node(kS32, kInstanceValue, 0);
        w.Int(static_cast<int32_t>(b.burstEvery));
        w.Int(0);
        w.NativeN(kNativeParticleBurst, 0, kWord, false);
        w.PatchJump(burst, w.Here());
    }
    if (b.startEffects) {
        // if (frames == 1) StartAll()
        const size_t first = w.Node(0, kJumpIfFalse, 0);
        w.Binary(14, kS32, kS32);
        w.Node(kS32, kInstanceValue, 0);
        w.Int(1);
        w.NativeN(kNativeEffectStartAll, 0, kWord, false);
        w.PatchJump(first, w.Here());
    }
    if (b.requestPath) {
        // if (frames == 1) RequestPath(0, address of GetPosition(), address of target)
        const size_t first = w.Node(0, kJumpIfFalse, 0);
        w.Binary(14, kS32, kS32);
        w.Node(kS32, kInstanceValue, 0);
        w.Int(1);
        if (b.navigate) {
            w.NativeN(kNativeSetPathRadius, 1, kWord, false);
            w.Float(b.pathRadius);
        }
        w.NativeN(kNativeRequestPath, 3, kWord, false);
        w.Int(0);
        w.Convert(kVector, kVector);
        w.NativeN(kNativeGetPosition, 0, kVectorResult, true);
        w.Convert(kVector, kVector);
        w.Vector(b.pathTarget[0], b.pathTarget[1], b.pathTarget[2]);
        w.PatchJump(first, w.Here());
        // status (the instance's third word) = GetPathStatus()
        w.Assign(1, kS32);
        w.Node(kS32, kInstanceAddress, 8);
        w.NativeN(kNativeGetPathStatus, 0, kWord, true);
    }
    // if (frames == load frame) LoadWorld(key, as next main world)
    if (b.loadFrame != 0) {
        const size_t load = w.Node(0, kJumpIfFalse, 0);
        w.Binary(14, kS32, kS32);
        w.Node(kS32, kInstanceValue, 0);
        w.Int(static_cast<int32_t>(b.loadFrame));
        w.NativeN(kNativeLoadWorld, 2, kWord, false);
        w.UInt(b.worldKey);
        w.U16(1);
        w.PatchJump(load, w.Here());
    }
    // if (frames >= N) SwitchToWorld(key, release current, 0): asked again
    // every frame until the switch takes this object's world away, since a
    // world still loading (or a request still running) answers "waiting".
    // A polling model asks only once the world is loaded (writeWorldPoll).
    if (b.frames != 0 && !b.pollWorld) {
        const size_t test = w.Node(0, kJumpIfFalse, 0);
        w.Binary(18, kS32, kS32);
        w.Node(kS32, kInstanceValue, 0);
        w.Int(static_cast<int32_t>(b.frames));
        w.NativeN(kNativeSwitchToWorld, 3, kWord, false);
        w.UInt(b.worldKey);
        w.U16(b.releaseCurrent);
        w.U16(0);
        w.PatchJump(test, w.Here());
    }
    if (b.talk) writeTalk(w, b.runtimeNatives);
    if (!b.text.empty()) writeText(w, b);
    size_t saveCountNode = 0;
    if (!b.saveName.empty()) saveCountNode = writeSaveAndVideo(w, b, size);
    uint16_t instanceSize = size;
    if (!b.saveName.empty()) instanceSize += kSampleSaveNameAt + uint16_t(4 * ((b.saveName.size() + 2) / 2));
    // The soft bodies' matrix follows everything else.
    if (b.softBodies) {
        writeSoftBodies(w, instanceSize, b.chainSegments, b.chainSpacing);
        instanceSize += kSampleMatrixBytes;
    }
    if (b.impacts) {
        writeImpacts(w, instanceSize);
        instanceSize += kSampleImpactBytes;
    }
    if (b.requestPath && b.navigate) {
        writeNavigation(w, b, instanceSize);
        instanceSize += kSampleNavigationBytes;
    }
    if (b.steer) instanceSize += kSampleSteerBytes;
    if (b.pollWorld) {
        writeWorldPoll(w, b, instanceSize);
        instanceSize += kSampleWorldPollBytes;
    }
    if (b.uiPackageKey != bigbuild::kNoKey) {
        writeUiPage(w, b, instanceSize);
        instanceSize += kSampleUiPageBytes;
    }
    // The watch's procedure comes after the main one and the answer.
    const uint16_t menuWatchAt = instanceSize;
    const bool menuWatch = b.menuWatch && b.uiPackageKey != bigbuild::kNoKey;
    if (menuWatch) {
        writeMenuWatch(w, uint16_t(menuWatchAt - kSampleUiPageBytes + 4), menuWatchAt, b.talk ? 2 : 1);
        instanceSize += kSampleMenuWatchBytes;
    }
    if (b.uiEvents && b.uiPackageKey != bigbuild::kNoKey) {
        writeUiEvents(w, b, uint16_t(menuWatchAt - kSampleUiPageBytes), instanceSize);
        instanceSize += kSampleUiEventBytes;
    }
    Model m;
    if (b.sequenceKey != bigbuild::kNoKey) {
        writeSequenceAndJoints(w, instanceSize);
        // The sequence word starts as a reference to the sequence.
        Variable sequence;
        sequence.size = 4;
        sequence.offset = instanceSize;
        sequence.flags = 0x81;
        sequence.keys = {b.sequenceKey};
        m.instance.push_back(sequence);
        instanceSize += kSampleSequenceBytes;
    }
    // The material's reference, resolved when the instance is made.
    if (b.tintMaterialKey != bigbuild::kNoKey) {
        writeTint(w, b, instanceSize);
        Variable material;
        material.id = 1;
        material.offset = instanceSize;
        material.flags = 0x1 | 0x80;
        material.keys = {b.tintMaterialKey};
        m.instance.push_back(material);
        instanceSize += kSampleTintBytes;
    }
    // nodes = GetNodeCount()
    if (b.readNodeCount) {
        w.Assign(1, kU32);
        w.Node(kU32, kInstanceAddress, instanceSize);
        w.NativeN(kNativeGetNodeCount, 0, kWord, true);
        instanceSize += kSampleNodeCountBytes;
    }
    if (b.graphics) {
        writeGraphics(w, instanceSize);
        instanceSize += kSampleGraphicsBytes;
    }
    if (b.steer && b.timePause) {
        writePauseTiming(w, steerAt, instanceSize);
        instanceSize += kSamplePauseTimingBytes;
    }
    if (b.playSound) {
        writeSound(w, instanceSize);
        instanceSize += kSampleSoundBytes;
    }
    if (b.microphone) {
        writeMicrophone(w, instanceSize);
        instanceSize += kSampleMicrophoneBytes;
    }
    if (b.walkAction != 0xFFFF) {
        // if (frames == 1) PlayAnimationBlended(walk, 0.0, blend time)
        const size_t first = w.Node(0, kJumpIfFalse, 0);
        w.Binary(14, kS32, kS32);
        w.Node(kS32, kInstanceValue, 0);
        w.Int(1);
        w.NativeN(kNativeActPlayBlended, 3, kWord, false);
        w.Int(b.walkAction);
        w.Float(0.0f);
        w.Float(b.walkBlendTime);
        w.PatchJump(first, w.Here());
        // walk frame = GetAnimationFrame()
        w.Assign(1, kU32);
        w.Node(kU32, kInstanceAddress, instanceSize);
        w.NativeN(kNativeActGetFrame, 0, kWord, true);
        instanceSize += kSampleWalkFrameBytes;
    }
    if (b.runtimeNatives) {
        writeRuntimeNatives(w, b, instanceSize);
        if (saveCountNode) w.PatchOperand(saveCountNode, uint16_t(instanceSize + kSampleRuntimeSaveCountAt));
        instanceSize += kSampleRuntimeBytes;
    }
    // The procedure ends for this frame.
    w.Node(0, kReturn, 0);

    m.instanceSize = instanceSize;
    m.procedures = {procedure(0, 0, w.Words())};
    if (b.talk) m.procedures.push_back(procedure(0, 0, writeAnswer()));
    if (menuWatch) m.procedures.push_back(procedure(0, 0, writeWatchProcedure(menuWatchAt)));
    return m;
}

Instance sampleInstance(uint32_t modelKey, bool talk) {
    Instance in;
    in.slotCount = 1;
    in.priority = 3;
    in.trackMask = talk ? 3 : 1;
    in.tracks = {{0, 0}};
    if (talk) in.tracks.push_back({0, 1});
    in.modelKeys = {modelKey};
    return in;
}

}  // namespace aiwrite
