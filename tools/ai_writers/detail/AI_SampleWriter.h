#pragma once
// The sample's behaviour: an AI model and the AI instance of the object that
// runs it. The object moves by a fixed step every frame and, on its N-th
// frame, asks the world manager to switch to a world.
#include <cstdint>
#include <string>

#include "tools/ai_writers/detail/AI_ModelWriter.h"

namespace aiwrite {

struct SampleBehaviour {
    uint32_t frames = 60;             // the frame from which the switch is asked for (1: the first); 0: never
    uint32_t loadFrame = 0;           // the frame on which the world's load is asked for; 0: never
    uint32_t worldKey = bigbuild::kNoKey;
    uint8_t releaseCurrent = 1;       // the switch releases the current world
    float step[3] = {0.1f, 0.0f, 0.0f};
    // Talking objects send each other the message kSampleMessage every frame
    // and answer each one with an event (see sampleModel).
    bool talk = false;
    // On the first frame a path request from the object's position to the
    // target; every frame the path status goes to the instance's third word.
    bool requestPath = false;
    float pathTarget[3] = {0.0f, 0.0f, 0.0f};
    // With a path request: the request keeps pathRadius of clearance; once
    // the path is found, from the frame pathTakeFrame on (1: at once), its
    // way points are taken as an AI array (their count in the game-state
    // variable kSamplePathPointsId, the array released),
    // and every frame the identifier bits of the network under the object
    // and its position kept keepAway from the outline go to the words after
    // the others (writeNavigation).
    bool navigate = false;
    float pathRadius = 0.5f;
    uint32_t pathTakeFrame = 1;
    float keepAway = 1.0f;
    // Not empty: on the first frame a text object with the world's default
    // font (its word goes to the instance's fourth word) showing this format
    // with textNumber, formatted through the string natives (the format is
    // widened, formatted and narrowed again); on textEndFrame (0: never)
    // that object is asked to go.
    std::string text;
    uint32_t textNumber = 0;
    uint32_t textEndFrame = 0;
    // With a text: the positions the object passes before textEndFrame are
    // kept in an AI array of vectors (its handle the instance's fifth word),
    // sorted by y, greatest first, on textEndFrame, their count kept in the
    // game-state variable kSampleTrailCountId and the array released; on the
    // first frame the game-state variable kSampleVisitsId counts the arrival
    // and kSampleLanguageId takes the current language.
    bool trail = false;
    // Not empty: on the first frame, unless the save list already names the
    // save (so that a later arrival in the world leaves it alone), the list
    // is read again from the save folder, the save of this name is written
    // and read back with flags 2 (the snapshot), and the video videoFile (of
    // the video folder) is created and played once.
    std::u16string saveName;
    std::string videoFile;
    // On the first frame a ragdoll template is reserved and a Verlet chain
    // of chainSegments links of chainSpacing hangs from the object's hand
    // (writeSoftBodies), its matrix at the end of the instance.
    bool softBodies = false;
    // Every burstEvery-th frame (0: never) a burst of the object's particle
    // system (native kNativeParticleBurst).
    uint32_t burstEvery = 0;
    // On the first frame the object starts its effect set (native
    // kNativeEffectStartAll): the components that do not start by themselves
    // start then.
    bool startEffects = false;
    uint8_t chainSegments = 8;
    float chainSpacing = 0.15f;
    // On the first frame an impact type is defined (no material); every
    // kSampleMarkPeriod frames a ray straight down through the object marks
    // the surface it hits (the nearest hit, then the point adder); every
    // kSampleSearchPeriod frames, from frame kSampleSearchFirst, the objects
    // within kSampleSearchRadius are collected into an AI array. The words
    // follow everything else in the instance (writeImpacts).
    bool impacts = false;
    // With a text: every kSampleLabelPeriod-th frame before textEndFrame the
    // text object is labelled anew with the frame count (a counting text
    // visual through native kNativeSetTextInt, run with the text object as
    // the current object).
    bool label = false;
    // Every frame the object reads its Y axis and its box maximum and polls
    // the world requests: whether none is pending, the current world's key,
    // and whether the world it will switch to is loaded (and not running);
    // from frame `frames` on it asks for the switch only once that world is
    // loaded (writeWorldPoll). The words follow everything else.
    bool pollWorld = false;
    // Not kNoKey: after each arrival, every frame until the push answers 1,
    // the id of the page of that name Id in the package of that key (its
    // slot, then the page) goes to the instance, display stack 0 is cleared
    // and the page pushed on it, exclusive. Two words after everything else
    // in the instance: the page's id and the push's answer (writeUiPage).
    uint32_t uiPackageKey = bigbuild::kNoKey;
    uint32_t uiPageNameId = 0;
    // Not 0: after each push the page's list box of that name Id (its id a
    // third word) gets uiListRows rows "Level 1", "Level 2", ...
    uint32_t uiListNameId = 0;
    uint32_t uiListRows = 0;
    // Not 0: after each push the page's text element of that name Id shows
    // uiTitle (native kNativeUiSetTextString, queued for the next UI frame).
    uint32_t uiTitleNameId = 0;
    std::u16string uiTitle;
    // With a UI page: after each push the generic event handler is attached
    // to the page; every frame the UI event list's count and its first
    // event's kind, value and element Id go to four words after the page's,
    // and when that element is "start" the slider uiSliderNameId ranges over
    // 0..100 (its value set to 0) and the selection of the list box
    // uiListNameId goes to a fifth word (writeUiEvents).
    bool uiEvents = false;
    uint32_t uiStartNameId = 0;
    uint32_t uiSliderNameId = 0;
    // With a UI page: once the page is pushed, float 0.0 is staged and a
    // watch of condition 1 (a timer, here of no time) with a repeat count of
    // 3 is added whose procedure reads its watch id. Two words after the
    // page's: the watch's id (-1 refused) and the id its procedure read
    // (writeMenuWatch).
    bool menuWatch = false;
    // Every frame the node count of the object's skeleton (through its
    // visual, native kNativeGetNodeCount) goes to a word after everything
    // else in the instance.
    bool readNodeCount = false;
    // Steering in place of the fixed step: every frame the object heads for
    // goal (the direction to it normalised and turned by turn radians about
    // z), moving the smaller of its distance and speed; on the first frame
    // the random generator is seeded with seed and a pause of 1 to pauseMost
    // frames drawn, which the object waits before it starts. The pause
    // counter follows the navigation words in the instance.
    bool steer = false;
    float goal[3] = {0.0f, 0.0f, 0.0f};
    float speed = 0.25f;
    float turn = 0.0f;
    uint32_t seed = 42;
    int32_t pauseMost = 1;
    // Not kNoKey: the first of the words after everything else refers to
    // this sequence. On frame kSampleSequenceFrame the object plays it by
    // handle and starts it forward, and makes a joint-controller set of one
    // slot holding a look-at on its first node; every later frame it polls
    // whether the sequence plays and its time, points the look-at at the
    // sender of the event it last opened (the partner's answer), posts its
    // position to itself with an event of key kSampleVectorEventKey and
    // reads the vector back (writeSequenceAndJoints).
    uint32_t sequenceKey = bigbuild::kNoKey;
    // Not kNoKey: on the first frame the object tints this material (its
    // own, which the instance references in a word after everything else)
    // through a safe-data material command with the colour tint.
    uint32_t tintMaterialKey = bigbuild::kNoKey;
    float tint[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    // On the first frame the screen fades in from black (1 s, after 0.5 s
    // held); every frame the first active view's pixel width and height go
    // to two words after everything else in the instance (writeGraphics).
    bool graphics = false;
    // With steering: the object times its pause with timer kSamplePauseTimer,
    // set running on the first frame: every frame of the pause its length so
    // far (the timer plus this frame's time) goes to a float after
    // everything else in the instance, and once the object moves the timer
    // is paused. On the first frame the first input port holding a device
    // and the width of the world's first viewport go to the two words after
    // it (writePauseTiming).
    bool timePause = false;
    // On arrival (the first frame) the object plays event 0 of its bank 0 on
    // itself (native kNativeSndPlayBankEvent, its default line, following
    // it); every frame whether that request still plays (native
    // kNativeSndIsRequestPlaying). Two words after everything else: the
    // request and the answer (writeSound).
    bool playSound = false;
    // On arrival (the first frame) the object makes itself a microphone of
    // the game sound interface (native kNativeSndNewCallbackKey), which the
    // proximity and volumetric sounds hear from; one word after everything
    // else: the key it got (writeMicrophone).
    bool microphone = false;
    // Not 0xFFFF: on the first frame the object plays this action of its
    // animation sets through the blended play (native kNativeActPlayBlended,
    // from time 0 over walkBlendTime seconds); every frame the frame its
    // first slot plays (native kNativeActGetFrame) goes to a word after
    // everything else in the instance.
    uint16_t walkAction = 0xFFFF;
    float walkBlendTime = 0.25f;
    // With talk: the runtime natives around the walker's logic. Every frame
    // it lists the objects running the model of listModelKey (its own) and
    // counts them, switches its answering track 1 off and on again, and
    // writes the frame count into its message's stream argument before it
    // sends; on the first frame it registers a reaction to events of kind 10
    // (no procedures: its tracks stay as they are) and pushes a base trigger
    // and one of priority kSampleTriggerPriority above it, whose priority it
    // reads back, and counts its arrival in boot-info word kSampleBootWord;
    // with a save name it counts the saves before saving. Its words follow
    // everything else (writeRuntimeNatives).
    bool runtimeNatives = false;
    uint32_t listModelKey = bigbuild::kNoKey;
};
constexpr uint16_t kSampleWalkFrameBytes = 4;
constexpr uint16_t kNativeActPlayBlended = 0x1E4;
constexpr uint16_t kNativeActGetFrame = 0x1F5;
constexpr uint16_t kSampleSoundBytes = 8;
constexpr uint16_t kNativeSndPlayBankEvent = 0x2DE;
constexpr uint16_t kNativeSndIsRequestPlaying = 0x2C8;
constexpr uint16_t kSampleMicrophoneBytes = 4;
constexpr uint16_t kNativeSndNewCallbackKey = 0x30B;
constexpr uint16_t kSamplePauseTimingBytes = 12;
constexpr uint32_t kSamplePauseTimer = 5;
constexpr uint16_t kNativeTimSetTimer = 0x2B1;
constexpr uint16_t kNativeTimPauseTimer = 0x2B2;
constexpr uint16_t kNativeTimGetTimer = 0x2B4;
constexpr uint16_t kNativeTimFrameTime = 0x2A8;
constexpr uint16_t kNativeInpFirstPort = 0x5C;
constexpr uint16_t kNativeDbgViewportWidth = 0x22;
constexpr uint16_t kSampleRuntimeBytes = 24;
constexpr uint16_t kSampleRuntimeSaveCountAt = 20;
constexpr uint16_t kSampleTriggerPriority = 5;
constexpr uint16_t kSampleBootWord = 0;
constexpr uint16_t kNativeSetBootInt = 0x35E;
constexpr uint16_t kNativeGetBootInt = 0x360;
// A talking model's message: the count, then a stream argument.
constexpr uint16_t kSampleMessageStreamArg = 1;
constexpr uint16_t kNativeListMake = 0x898;
constexpr uint16_t kNativeListNext = 0x89C;
constexpr uint16_t kNativeListAtEnd = 0x89D;
constexpr uint16_t kNativeReactionOnEvent10 = 0x8D1;
constexpr uint16_t kNativeTriggerPushKind10 = 0x8E1;
constexpr uint16_t kNativeTriggerPriority = 0x8F0;
constexpr uint16_t kNativeEnableTrack = 0x28;
constexpr uint16_t kNativeIsTrackEnabled = 0x2D;
constexpr uint16_t kNativeCountEnabledTracks = 0x34;
constexpr uint16_t kNativeGetCurrentObject = 0x100;
constexpr uint16_t kNativeMessageAddStream = 0x7F1;
constexpr uint16_t kNativeMessageResetStreamWrite = 0x7FA;
constexpr uint16_t kNativeMessageWriteStreamInt = 0x7F7;
constexpr uint16_t kNativeSaveCount = 0x60E;
constexpr uint16_t kSampleTintBytes = 4;
constexpr uint16_t kNativeMatSetColor = 0x47F;
constexpr uint16_t kSampleGraphicsBytes = 8;
constexpr uint16_t kNativeGfxStartScreenFade = 0x808;
constexpr uint16_t kNativeGfxFirstActiveView = 0x548;
constexpr uint16_t kNativeGfxPixelWidth = 0xBFB;
constexpr uint16_t kNativeGfxPixelHeight = 0xBFC;
constexpr uint32_t kSampleLabelPeriod = 10;
// A polling model's words after the others: request done, world key, target
// loaded, then the Y axis and the box maximum (vectors).
constexpr uint16_t kSampleWorldPollBytes = 36;
constexpr uint16_t kNativeSetTextInt = 0x11A;
constexpr uint16_t kNativeGetAxisY = 0x104;
constexpr uint16_t kNativeGetBoxMax = 0x12B;
constexpr uint16_t kNativeIsRequestDone = 0x44D;
constexpr uint16_t kNativeGetWorldKey = 0x43D;
constexpr uint16_t kNativeIsWorldLoaded = 0x44F;
constexpr uint16_t kSampleUiPageBytes = 12;
// A sequence model's words: the sequence, its handle, whether it plays, its
// time, the vector read back.
constexpr uint16_t kSampleSequenceBytes = 28;
constexpr uint32_t kSampleSequenceFrame = 2;
constexpr uint16_t kSampleVectorEventKey = 9;
constexpr uint16_t kNativeSeqPlay = 0x818;
constexpr uint16_t kNativeSeqStart = 0x825;
constexpr uint16_t kNativeSeqIsPlaying = 0x81C;
constexpr uint16_t kNativeSeqGetTime = 0x81D;
constexpr uint16_t kNativeEventPushVector = 0x386;
constexpr uint16_t kNativeEventReadVector = 0x392;
constexpr uint16_t kNativeEventSender = 0x38F;
constexpr uint16_t kNativeJointCreateSet = 0x9A6;
constexpr uint16_t kNativeJointCreateLookAt = 0x9B3;
constexpr uint16_t kNativeJointLookAtObject = 0x9B4;
constexpr uint16_t kNativeUiGetPackageSlot = 0x944;
constexpr uint16_t kNativeUiGetAreaId = 0x5AC;
constexpr uint16_t kNativeUiClearStack = 0xD1B;
constexpr uint16_t kNativeUiPushPage = 0x5AD;
constexpr uint16_t kNativeUiGetElementId = 0x5B7;
constexpr uint16_t kNativeUiListBoxAddRow = 0x935;
constexpr uint16_t kNativeUiSetTextString = 0x933;
constexpr uint16_t kSampleUiEventBytes = 20;
constexpr uint16_t kNativeUiAttachEventHandler = 0x5C4;
constexpr uint16_t kNativeUiGetEventCount = 0x5BE;
constexpr uint16_t kNativeUiGetEventKind = 0x5BF;
constexpr uint16_t kNativeUiGetEventValue = 0x93E;
constexpr uint16_t kNativeUiGetEventElementId = 0x5C1;
constexpr uint16_t kNativeUiSetSlider = 0xCB9;
constexpr uint16_t kNativeUiListBoxGetSelection = 0x937;
constexpr uint16_t kNativeUiGetWatchFloat = 0x589;
constexpr uint16_t kNativeUiGetWatchFloatCount = 0x59A;
constexpr uint16_t kNativeUiAddWatch = 0x578;
constexpr uint16_t kNativeUiStageFloats2 = 0x57C;
constexpr uint16_t kNativeUiGetWatchId = 0x586;
constexpr uint16_t kSampleMenuWatchBytes = 16;
constexpr uint32_t kSampleMenuWatchCondition = 1;
constexpr int16_t kSampleMenuWatchRepeats = 3;
constexpr uint16_t kSampleSteerBytes = 4;
constexpr uint16_t kSampleNodeCountBytes = 4;
constexpr uint16_t kNativeGetNodeCount = 0x39D;
constexpr uint32_t kSampleMarkPeriod = 10;
constexpr uint32_t kSampleSearchPeriod = 40;
constexpr uint32_t kSampleSearchFirst = 20;
constexpr float kSampleSearchRadius = 10.0f;
constexpr uint16_t kSampleImpactBytes = 4 * 4 + 68 + 40;
constexpr uint16_t kNativeImpDefineType = 0xA2F;
constexpr uint16_t kNativeImpAddFromHit = 0xA2D;
constexpr uint16_t kNativeColRayNearest = 0x26E;
constexpr uint16_t kNativeFindObjects = 0x467;
constexpr uint16_t kSampleMatrixBytes = 64;

constexpr uint16_t kSampleMessage = 1;
constexpr uint16_t kSampleEventKey = 7;
constexpr uint16_t kSampleEventDelay = 2;

// The game-state variables of a model with a trail.
constexpr uint16_t kSampleVisitsId = 1;
constexpr uint16_t kSampleLanguageId = 2;
constexpr uint16_t kSampleTrailCountId = 3;
// The way points a navigating model took from its path.
constexpr uint16_t kSamplePathPointsId = 4;
// A navigating model's words after the others: the path's array handle,
// the network's identifier bits, the kept-away position (a vector).
constexpr uint16_t kSampleNavigationBytes = 20;

// Native ids the sample's model calls.
constexpr uint16_t kNativeGetPosition = 0x102;
constexpr uint16_t kNativeParticleBurst = 0x4B6;
constexpr uint16_t kNativeEffectStartAll = 0x4A1;
constexpr uint16_t kNativeSetPosition = 0x103;
constexpr uint16_t kNativeDestroy = 0x10F;
constexpr uint16_t kNativeCreateText = 0x120;
constexpr uint16_t kNativeLoadWorld = 0x44E;
constexpr uint16_t kNativeSwitchToWorld = 0x450;
constexpr uint16_t kNativeRequestPath = 0x985;
constexpr uint16_t kNativeGetPathStatus = 0x987;
constexpr uint16_t kNativeSetPathRadius = 0x96E;
constexpr uint16_t kNativeTakePathPoints = 0x986;
constexpr uint16_t kNativeGetElement = 0x97D;
constexpr uint16_t kNativeGetNetworkId = 0x961;
constexpr uint16_t kNativeKeepAwayFromOutline = 0xAC9;
constexpr uint16_t kNativeEventPushWord = 0x384;
constexpr uint16_t kNativeEventPost = 0x38A;
constexpr uint16_t kNativeEventNextInRange = 0x38E;
constexpr uint16_t kNativeEventReadWord = 0x390;
constexpr uint16_t kNativeMessageRegister = 0x7D2;
constexpr uint16_t kNativeMessageSend = 0x7D4;
constexpr uint16_t kNativeMessageBegin = 0x7D5;
constexpr uint16_t kNativeMessageAddInt = 0x7D6;
constexpr uint16_t kNativeMessageEnd = 0x7DA;
constexpr uint16_t kNativeMessageGetInt = 0x7DC;
constexpr uint16_t kNativeMessageSetInt = 0x7E0;
constexpr uint16_t kNativeMessageSender = 0x7E7;
constexpr uint16_t kNativeVideoCreatePlayer = 0x5E6;
constexpr uint16_t kNativeVideoPlay = 0x5E9;
constexpr uint16_t kNativeSaveWrite = 0x616;
constexpr uint16_t kNativeSaveRead = 0x617;
constexpr uint16_t kNativeSaveRefresh = 0x619;
constexpr uint16_t kNativeSaveFind = 0x61B;
constexpr uint16_t kNativeStringToWide = 0x4D8;
constexpr uint16_t kNativeWideToString = 0x4D7;
constexpr uint16_t kNativeFormatNumber = 0x4DE;
constexpr uint16_t kNativeGetLanguage = 0x55A;
constexpr uint16_t kNativeStateGetInt = 0x606;
constexpr uint16_t kNativeStateSetInt = 0xB23;
constexpr uint16_t kNativeArrayCreate = 0x6D6;
constexpr uint16_t kNativeArrayAppendFrom = 0x6E4;
constexpr uint16_t kNativeArrayCount = 0x6E0;
constexpr uint16_t kNativeArraySortVectors = 0x784;
constexpr uint16_t kNativeArrayRelease = 0x6EB;
constexpr uint16_t kNativeMathMin = 0x89;
constexpr uint16_t kNativeMathRandomInt = 0xAA;
constexpr uint16_t kNativeMathDistance = 0xB5;
constexpr uint16_t kNativeMathSetLength = 0xB8;
constexpr uint16_t kNativeMathRotateZ = 0xDB;
constexpr uint16_t kNativeMathSetRandomSeed = 0xDD;
constexpr uint16_t kNativeMathNormalizeOrX = 0x78B;

// The words of the instance a model with a save name uses after the others:
// the video's key, its name record (the file name's text word, then the
// first sound track byte) and the save's name as UTF-16 with its terminator.
constexpr uint16_t kSampleVideoKeyAt = 0;      // from the end of the other words
constexpr uint16_t kSampleVideoRecordAt = 4;
constexpr uint16_t kSampleSaveNameAt = 12;

// One procedure, run on every frame of track 0: position += step; the frame
// counter (the 32-bit instance variable at offset 0) += 1; when it equals
// the load frame, the load of the world as the next main world (a switch
// needs the world loaded); when it equals the frame count, the switch
// request.
// A talking model does more in procedure 0: on the first frame it defines
// the message (one integer) and registers procedure 1 as its receiver; then
// every frame it sends the frame counter to every receiver and reads up to
// two of the answers (events of key kSampleEventKey) back into the instance
// variable at offset 4. Procedure 1 (run
// on every frame by track 1, and on every delivery) answers the sender of a
// message in progress with an event carrying the message's integer.
Model sampleModel(const SampleBehaviour& behaviour);
// The instance of the object: model slot 0 holds the model of the key, and
// track 0 runs its procedure 0; a talking object's track 1 runs procedure 1.
Instance sampleInstance(uint32_t modelKey, bool talk = false);

}  // namespace aiwrite
