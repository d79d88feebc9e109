// Device set-up as the sound renderer runs it: the device list, creation
// through the EAX entry or not, levels, the primary buffer's format, buffer
// descriptions accepted and refused, the 3D algorithm and the interfaces
// each object offers.
#include <string>

#include "tests/platform/dsound/DSoundKit.h"

namespace {

using dsoundkit::Desc;
using dsoundkit::Pcm;
using dsound_testing::DeviceEntry;

// What an enumeration callback saw, handed to it through the context pointer. The two vectors grow
// together, so the same index in both means the same device.
struct Seen {
    std::vector<std::string> descriptions;
    std::vector<bool> nullGuid;
    int continueFor = 1000;  // answers TRUE this many times
};

// The context must point to a live Seen. The description is copied into a std::string, so the
// lists stay readable after the enumeration has returned.
BOOL Record(LPGUID guid, LPCSTR description, LPCSTR, LPVOID context) {
    auto* seen = static_cast<Seen*>(context);
    seen->descriptions.push_back(description);
    seen->nullGuid.push_back(guid == nullptr);
    // The count is taken down before it is compared, and the device is recorded before either.
    // With continueFor at 1 the first call records its device, reaches 0 and answers FALSE, so one
    // entry is listed.
    return --seen->continueFor > 0;
}

// The renderer's callback: goes on only past the primary driver.
BOOL OnlyPastPrimary(LPGUID guid, LPCSTR description, LPCSTR module, LPVOID context) {
    // Record's answer is dropped on purpose here: continueFor has no say, and only the GUID
    // decides whether the enumeration goes on.
    Record(guid, description, module, context);
    // A null GUID marks the primary driver. The first device with a GUID of its own is therefore
    // still recorded, and then ends the enumeration.
    return guid == nullptr;
}

// Adds nothing to the shared fixture and only gives these tests their suite name. The device, the
// window, the held list and helpers such as Open and Make come from the base.
class DSoundSetup : public dsoundkit::DSoundTest {};

// Field by field: the record has padding.
bool SameFormat(const WAVEFORMATEX& a, const WAVEFORMATEX& b) {
    return a.wFormatTag == b.wFormatTag && a.nChannels == b.nChannels && a.nSamplesPerSec == b.nSamplesPerSec &&
           a.nAvgBytesPerSec == b.nAvgBytesPerSec && a.nBlockAlign == b.nBlockAlign &&
           a.wBitsPerSample == b.wBitsPerSample && a.cbSize == b.cbSize;
}

// Checks the order of the list, an early stop from the callback and a replaced device list.
// Stopping early is not an error: each of these enumerations still answers DS_OK.
TEST_F(DSoundSetup, EnumerationListsInOrderUntilTheCallbackStops) {
    Seen all;
    ASSERT_EQ(DirectSoundEnumerateA(Record, &all), DS_OK);
    // The primary driver comes first and is the entry with the null GUID, which the expected
    // {true, false} below pins down.
    EXPECT_EQ(all.descriptions, (std::vector<std::string>{kDSPrimaryDriverDescription, kDSHeadlessDescription}));
    EXPECT_EQ(all.nullGuid, (std::vector<bool>{true, false}));

    Seen first;
    first.continueFor = 1;
    ASSERT_EQ(DirectSoundEnumerateA(Record, &first), DS_OK);
    EXPECT_EQ(first.descriptions.size(), 1u);

    // Three devices: the renderer's callback sees the primary driver and the first real one.
    auto list = dsound_testing::DefaultDeviceList();
    // The third entry is there to be missed. Without it, a callback that stops after the second
    // device could not be told from one that ran to the end of the list.
    list.push_back(DeviceEntry{false, GUID{1, 2, 3, {4}}, "Third", "third"});
    dsound_testing::SetDeviceList(list);
    Seen renderer;
    ASSERT_EQ(DirectSoundEnumerateA(OnlyPastPrimary, &renderer), DS_OK);
    EXPECT_EQ(renderer.descriptions, (std::vector<std::string>{kDSPrimaryDriverDescription, kDSHeadlessDescription}));

    EXPECT_EQ(DirectSoundEnumerateA(nullptr, nullptr), E_INVALIDARG);
}

TEST_F(DSoundSetup, InjectedEnumerationFailureCallsNothingBack) {
    // Given only a name and a result, FailCall arms a single failure. The last call of this test
    // shows that the one after it goes through again.
    dsound_testing::FailCall("DirectSoundEnumerateA", DSERR_NODRIVER);
    Seen seen;
    EXPECT_EQ(DirectSoundEnumerateA(Record, &seen), DSERR_NODRIVER);
    // The failure has to come before the first callback, so a caller never holds half a list
    // beside an error code.
    EXPECT_TRUE(seen.descriptions.empty());
    EXPECT_EQ(DirectSoundEnumerateA(Record, &seen), DS_OK);  // only the next call
}

// Walks both ways of making a device in one test: first with the EAX entry offered, then with it
// withdrawn, and last with the entry offered but told to fail.
TEST_F(DSoundSetup, EaxEntryFirstThenPlainCreation) {
    // The EAX entry makes a device whose secondary buffers offer the property sets.
    Open(true);
    EXPECT_TRUE(dsound_testing::MadeThroughEax(device));
    IDirectSoundBuffer8* buffer = Make(DSBCAPS_CTRL3D, 1024, Pcm(1, 11025));
    ASSERT_NE(buffer, nullptr);
    EXPECT_NE(Query<IKsPropertySet>(buffer, IID_IKsPropertySet), nullptr);
    // The first device and its buffers go before the second device is made. The list is emptied
    // and the pointer set to null afterwards, so that no reference is given back twice.
    for (IUnknown* object : held) object->Release();
    held.clear();
    device->Release();
    device = nullptr;

    // When the EAX library cannot make the device, DirectSoundCreate8 does, without the sets.
    dsound_testing::SetEaxEntryOffered(false);
    IDirectSound8* none = nullptr;
    // A withdrawn entry answers E_FAIL and leaves the out pointer null. Only then does the test
    // fall back to the plain creation.
    EXPECT_EQ(EAX_DirectSoundCreate8(nullptr, &none, nullptr), E_FAIL);
    EXPECT_EQ(none, nullptr);
    Open(false);
    EXPECT_FALSE(dsound_testing::MadeThroughEax(device));
    buffer = Make(DSBCAPS_CTRL3D, 1024, Pcm(1, 11025));
    ASSERT_NE(buffer, nullptr);
    // Starts as a non-null junk value, so the null check below proves that the refused
    // QueryInterface wrote the pointer rather than left it alone.
    void* view = reinterpret_cast<void*>(1);
    EXPECT_EQ(buffer->QueryInterface(IID_IKsPropertySet, &view), E_NOINTERFACE);
    EXPECT_EQ(view, nullptr);

    // An injected failure of the entry answers like a missing library.
    dsound_testing::FailCall("EAX_DirectSoundCreate8", E_OUTOFMEMORY);
    // The entry is offered again before the call, so E_OUTOFMEMORY can only come from the injected
    // failure; a withdrawn entry would answer E_FAIL.
    dsound_testing::SetEaxEntryOffered(true);
    EXPECT_EQ(EAX_DirectSoundCreate8(nullptr, &none, nullptr), E_OUTOFMEMORY);
    EXPECT_EQ(none, nullptr);
}

TEST_F(DSoundSetup, CreationRefusesOuterObjectsAndUnknownDevices) {
    IDirectSound8* made = nullptr;
    // Any non-null outer pointer will do, because both creation functions refuse aggregation
    // without looking behind it.
    IUnknown* outer = reinterpret_cast<IUnknown*>(&made);  // never called
    EXPECT_EQ(DirectSoundCreate8(nullptr, &made, outer), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(EAX_DirectSoundCreate8(nullptr, &made, outer), CLASS_E_NOAGGREGATION);
    const GUID unknown{0xDEAD, 1, 2, {3}};
    EXPECT_EQ(DirectSoundCreate8(&unknown, &made, nullptr), DSERR_NODRIVER);
    EXPECT_EQ(DirectSoundCreate8(nullptr, nullptr, nullptr), E_INVALIDARG);
    // Checked once for all the refusals above: none of them may hand out a device.
    EXPECT_EQ(made, nullptr);

    // Naming the headless device by its GUID works as well as passing null for the default, and
    // the reference is given back at once.
    ASSERT_EQ(DirectSoundCreate8(&DSDEVID_KolmHeadless, &made, nullptr), DS_OK);
    made->Release();

    // With no devices at all even the default one cannot be made, yet enumeration still succeeds
    // and simply calls nothing back.
    dsound_testing::SetDeviceList({});
    EXPECT_EQ(DirectSoundCreate8(nullptr, &made, nullptr), DSERR_NODRIVER);
    Seen seen;
    EXPECT_EQ(DirectSoundEnumerateA(Record, &seen), DS_OK);
    EXPECT_TRUE(seen.descriptions.empty());
}

// Takes one device through the normal, priority and write-primary levels in that order, because
// what SetFormat accepts on the primary buffer depends on the level in force. Later steps build on
// the format left by earlier ones.
TEST_F(DSoundSetup, CooperativeLevelAndThePrimaryFormat) {
    // Made directly rather than through Open, so that the test sets every cooperative level
    // itself.
    ASSERT_EQ(DirectSoundCreate8(nullptr, &device, nullptr), DS_OK);
    EXPECT_EQ(device->SetCooperativeLevel(nullptr, DSSCL_PRIORITY), E_INVALIDARG);
    ASSERT_EQ(device->SetCooperativeLevel(window, DSSCL_NORMAL), DS_OK);
    EXPECT_EQ(dsound_testing::CooperativeWindow(device), window);

    // A primary buffer is described with size 0 and no format; its format is changed later through
    // SetFormat.
    DSBUFFERDESC desc = Desc(DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D, 0, nullptr);  // 17
    IDirectSoundBuffer* primary = nullptr;
    ASSERT_EQ(device->CreateSoundBuffer(&desc, &primary, nullptr), DS_OK);
    held.push_back(primary);
    WAVEFORMATEX mono22 = Pcm(1, 22050);
    // At the normal level the format itself is fine, and the call is refused only for the level.
    // The same mono 22050 Hz format is accepted as the first case of the table below.
    EXPECT_EQ(primary->SetFormat(&mono22), DSERR_PRIOLEVELNEEDED);

    ASSERT_EQ(device->SetCooperativeLevel(window, DSSCL_PRIORITY), DS_OK);
    EXPECT_EQ(dsound_testing::CooperativeLevel(device), DSSCL_PRIORITY);
    WAVEFORMATEX format{};
    DWORD written = 0;
    ASSERT_EQ(primary->GetFormat(&format, sizeof format, &written), DS_OK);
    EXPECT_EQ(format.nSamplesPerSec, 44100u);  // until set
    EXPECT_EQ(format.nChannels, 2);
    EXPECT_EQ(format.wBitsPerSample, 16);

    // SetFormat is a request. Block align and byte rate are worked out from
    // the channels, bits and rate; a PCM format the device cannot play is
    // taken as the nearest it can (1 or 2 channels, 8 or 16 bits, 100 to
    // 200000 Hz), which GetFormat tells. A format that names no channels, no
    // rate or bits that are not whole bytes is an invalid parameter, and
    // another tag than PCM a bad format: the format in use stays.
    struct Case {
        // The cases run in order on one primary buffer, so a refused case keeps what the last
        // accepted one left. The four bad parameters and the wrong tag all expect stereo 22050 Hz,
        // which the six-channel case before them set. Moving a row changes the expected values of
        // the rows after it.
        WAVEFORMATEX format;
        HRESULT result;
        WAVEFORMATEX kept;  // what GetFormat answers next
    };
    WAVEFORMATEX wrongTag = Pcm(2, 44100);
    wrongTag.wFormatTag = 3;
    // Two channels of 16 bits need a block align of 4. The 2 given here must be replaced, not
    // refused.
    WAVEFORMATEX wrongAlign = Pcm(2, 44100);
    wrongAlign.nBlockAlign = 2;
    WAVEFORMATEX wrongRate = Pcm(2, 44100);
    wrongRate.nAvgBytesPerSec = 44100 * 2;
    WAVEFORMATEX rateOneOff = Pcm(1, 22050);
    // One byte a second too many: 44101 is given where 22050 x 2 = 44100 is worked out, so even
    // the smallest mismatch is put right.
    rateOneOff.nAvgBytesPerSec += 1;
    // With both derived fields at zero the device has to fill them in: 2 channels x 8 bits / 8
    // gives an align of 2, and 11025 x 2 gives 22050 bytes a second.
    WAVEFORMATEX nothingWorkedOut = Pcm(2, 11025, 8);
    nothingWorkedOut.nBlockAlign = 0;
    nothingWorkedOut.nAvgBytesPerSec = 0;
    const Case cases[] = {
        {Pcm(1, 22050), DS_OK, Pcm(1, 22050)},
        {Pcm(2, 100, 8), DS_OK, Pcm(2, 100, 8)},
        {Pcm(2, 200000), DS_OK, Pcm(2, 200000)},
        {wrongAlign, DS_OK, Pcm(2, 44100)},
        {wrongRate, DS_OK, Pcm(2, 44100)},
        {rateOneOff, DS_OK, Pcm(1, 22050)},
        {nothingWorkedOut, DS_OK, Pcm(2, 11025, 8)},
        {Pcm(2, 99), DS_OK, Pcm(2, 100)},
        {Pcm(2, 200001), DS_OK, Pcm(2, 200000)},
        {Pcm(1, 8000, 24), DS_OK, Pcm(1, 8000, 16)},
        {Pcm(2, 48000, 32), DS_OK, Pcm(2, 48000, 16)},
        {Pcm(3, 44100), DS_OK, Pcm(2, 44100)},
        {Pcm(6, 22050), DS_OK, Pcm(2, 22050)},
        {Pcm(0, 44100), DSERR_INVALIDPARAM, Pcm(2, 22050)},
        {Pcm(2, 0), DSERR_INVALIDPARAM, Pcm(2, 22050)},
        {Pcm(1, 44100, 4), DSERR_INVALIDPARAM, Pcm(2, 22050)},
        {Pcm(2, 44100, 12), DSERR_INVALIDPARAM, Pcm(2, 22050)},
        {wrongTag, DSERR_BADFORMAT, Pcm(2, 22050)},
        {Pcm(1, 32000, 8), DS_OK, Pcm(1, 32000, 8)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "tag " << c.format.wFormatTag << ", " << c.format.nChannels << " ch "
                                          << c.format.nSamplesPerSec << " Hz " << c.format.wBitsPerSample
                                          << " bits, align " << c.format.nBlockAlign << ", "
                                          << c.format.nAvgBytesPerSec << " bytes a second");
        EXPECT_EQ(primary->SetFormat(&c.format), c.result);
        // Read back after refused cases too, which is what shows that a failed SetFormat left the
        // format untouched.
        ASSERT_EQ(primary->GetFormat(&format, sizeof format, &written), DS_OK);
        EXPECT_TRUE(SameFormat(format, c.kept))
            << format.nChannels << " ch " << format.nSamplesPerSec << " Hz " << format.wBitsPerSample << " bits, align "
            << format.nBlockAlign << ", " << format.nAvgBytesPerSec;
        // The mixer has to follow the format in use, not the one asked for: a request for 99 Hz
        // mixes at 100, and a refused one leaves the rate as it was.
        EXPECT_EQ(dsound_testing::ReadMix(device).rate, c.kept.nSamplesPerSec);
    }

    // Writing the primary buffer itself, only a format the device plays as
    // asked is taken.
    ASSERT_EQ(device->SetCooperativeLevel(window, DSSCL_WRITEPRIMARY), DS_OK);
    WAVEFORMATEX exact = Pcm(2, 44100);
    // The byte rate does not count as part of what was asked. It is still worked out as 44100 x 4
    // = 176400, so this format passes as one the device plays exactly.
    exact.nAvgBytesPerSec = 1;
    EXPECT_EQ(primary->SetFormat(&exact), DS_OK);
    // At the priority level each of these would be rounded to 2 channels, 16 bits or 200000 Hz.
    // Here they are refused, and the read below must still find stereo 44100 Hz.
    for (const WAVEFORMATEX& nearest : {Pcm(6, 44100), Pcm(2, 44100, 24), Pcm(2, 300000)})
        EXPECT_EQ(primary->SetFormat(&nearest), DSERR_BADFORMAT);
    ASSERT_EQ(primary->GetFormat(&format, sizeof format, &written), DS_OK);
    EXPECT_TRUE(SameFormat(format, Pcm(2, 44100)));
    // One byte short of the whole record is refused.
    EXPECT_EQ(primary->GetFormat(&format, sizeof format - 1, &written), E_INVALIDARG);

    // One primary buffer per device.
    IDirectSoundBuffer* again = nullptr;
    // Asking again gives back the same object with one more reference. That reference is released
    // here, while the first one stays in held.
    ASSERT_EQ(device->CreateSoundBuffer(&desc, &again, nullptr), DS_OK);
    EXPECT_EQ(again, primary);
    again->Release();
}

// The flags are plain numbers, and Describe has to give back both flags and size unchanged, so a
// device that quietly added or dropped a bit would fail here.
TEST_F(DSoundSetup, DescriptionsTheRendererUsesAreAccepted) {
    Open();
    WAVEFORMATEX stereo = Pcm(2, 44100);
    WAVEFORMATEX mono = Pcm(1, 11025);
    struct Case {
        DWORD flags;
        DWORD bytes;
        WAVEFORMATEX* format;
    };
    const Case cases[] = {
        {17, 0, nullptr},                    // primary with 3D control
        {33000, 70656, &stereo},             // the software mix buffer
        {16, 1024, &mono},                   // the dummy listener buffer
        {176 | 262144 | 32768, 2048, &mono}, // a 3D hardware buffer, deferred
        {224 | 262144 | 32768, 4096, &stereo},
        {176, 2048, &mono},
        {224, 4096, &stereo},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        DSBUFFERDESC desc = Desc(c.flags, c.bytes, c.format);
        IDirectSoundBuffer* buffer = nullptr;
        ASSERT_EQ(device->CreateSoundBuffer(&desc, &buffer, nullptr), DS_OK);
        held.push_back(buffer);
        const auto info = dsound_testing::Describe(buffer);
        EXPECT_EQ(info.flags, c.flags);
        EXPECT_EQ(info.bytes, c.bytes);
    }
    // Seven descriptions leave six entries, because the primary buffer is not counted among the
    // device's buffers and is reached through its own call.
    EXPECT_EQ(dsound_testing::Buffers(device).size(), 6u);
    EXPECT_NE(dsound_testing::PrimaryBuffer(device), nullptr);
}

// Each row is built to break one rule, so the result can be laid to that rule. A primary buffer's
// SetFormat rounds some of these formats to the nearest playable one; a secondary buffer's
// description is refused instead.
TEST_F(DSoundSetup, DescriptionsTheDeviceRefuses) {
    Open();
    WAVEFORMATEX stereo = Pcm(2, 44100);
    WAVEFORMATEX mono = Pcm(1, 44100);
    WAVEFORMATEX bad = Pcm(2, 44100, 12);
    // Six channels of 16 bits make 12-byte frames. Its row asks for 4104 bytes, which is 342 whole
    // frames, so the size is not what gets it refused.
    WAVEFORMATEX surround = Pcm(6, 44100);
    WAVEFORMATEX loose = Pcm(1, 44100);
    // Align and byte rate agree with each other, 4 and 44100 x 4, but one 16-bit channel needs an
    // align of 2. Only the align is at fault, since a wrong byte rate alone would be put right.
    loose.nBlockAlign = 4;
    loose.nAvgBytesPerSec = 44100 * 4;
    // One below the lowest rate of 100 Hz. The primary buffer would take this as 100.
    WAVEFORMATEX slow = Pcm(1, 99);
    WAVEFORMATEX notPcm = Pcm(1, 44100);
    notPcm.wFormatTag = 2;
    struct Case {
        const char* what;
        DSBUFFERDESC desc;
        HRESULT result;
    };
    DSBUFFERDESC wrongSize = Desc(DSBCAPS_CTRLVOLUME, 4096, &stereo);
    wrongSize.dwSize = 36;
    const Case cases[] = {
        {"stereo with 3D control", Desc(DSBCAPS_CTRL3D, 4096, &stereo), E_INVALIDARG},
        {"3D with pan control", Desc(DSBCAPS_CTRL3D | DSBCAPS_CTRLPAN, 4096, &mono), E_INVALIDARG},
        {"algorithm without 3D", Desc(DSBCAPS_CTRLVOLUME, 4096, &mono, DS3DALG_HRTF_FULL), E_INVALIDARG},
        {"unknown algorithm", Desc(DSBCAPS_CTRL3D, 4096, &mono, GUID{9, 9, 9, {9}}), E_INVALIDARG},
        {"size below 4", Desc(0, 2, &mono), E_INVALIDARG},
        {"size past the largest", Desc(0, DSBSIZE_MAX + 1, &mono), E_INVALIDARG},
        {"no format", Desc(0, 4096, nullptr), E_INVALIDARG},
        {"12-bit format", Desc(0, 4096, &bad), DSERR_INVALIDPARAM},
        {"six channels of plain PCM", Desc(0, 4104, &surround), DSERR_INVALIDPARAM},
        {"align not channels x bits / 8", Desc(0, 4096, &loose), DSERR_INVALIDPARAM},
        {"rate below 100", Desc(0, 4096, &slow), DSERR_INVALIDPARAM},
        {"not PCM", Desc(0, 4096, &notPcm), DSERR_BADFORMAT},
        {"record size not ours", wrongSize, E_INVALIDARG},
        {"two locations", Desc(DSBCAPS_LOCSOFTWARE | DSBCAPS_LOCDEFER, 4096, &mono), E_INVALIDARG},
        {"unknown flag", Desc(0x80000000u, 4096, &mono), E_INVALIDARG},
        {"primary with a size", Desc(DSBCAPS_PRIMARYBUFFER, 4096, nullptr), E_INVALIDARG},
        {"primary with a format", Desc(DSBCAPS_PRIMARYBUFFER, 0, &stereo), E_INVALIDARG},
        {"primary with deferred location", Desc(DSBCAPS_PRIMARYBUFFER | DSBCAPS_LOCDEFER, 0, nullptr), E_INVALIDARG},
        {"hardware and software", Desc(DSBCAPS_LOCHARDWARE | DSBCAPS_LOCSOFTWARE, 4096, &mono), E_INVALIDARG},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A junk start value again: every refusal must overwrite it with null, so a caller cannot
        // mistake it for a buffer.
        IDirectSoundBuffer* buffer = reinterpret_cast<IDirectSoundBuffer*>(1);
        EXPECT_EQ(device->CreateSoundBuffer(&c.desc, &buffer, nullptr), c.result);
        EXPECT_EQ(buffer, nullptr);
    }
    // A plain description, so that the outer object is the only reason left for the next call to
    // fail.
    DSBUFFERDESC fine = Desc(0, 4096, &mono);
    IDirectSoundBuffer* buffer = nullptr;
    EXPECT_EQ(device->CreateSoundBuffer(&fine, &buffer, reinterpret_cast<IUnknown*>(&fine)), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(device->CreateSoundBuffer(nullptr, &buffer, nullptr), E_INVALIDARG);
    // Refused descriptions must not leave half-made buffers behind.
    EXPECT_EQ(dsound_testing::LiveObjectCount(), 1u);  // the device alone
}

// What the device works out or ignores in a description rather than refuse
// it: the primary buffer's location flags, a secondary format's byte rate,
// and a size that is not a whole number of frames.
TEST_F(DSoundSetup, DescriptionsTheDeviceWorksOut) {
    Open();
    // The last choice sets the hardware and software bits together. That is refused for a
    // secondary buffer, but for the primary one the location does not matter.
    for (DWORD location : {DSBCAPS_LOCHARDWARE, DSBCAPS_LOCSOFTWARE, DSBCAPS_LOCHARDWARE | DSBCAPS_LOCSOFTWARE}) {
        SCOPED_TRACE(location);
        DSBUFFERDESC desc = Desc(DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D | location, 0, nullptr);
        IDirectSoundBuffer* primary = nullptr;
        ASSERT_EQ(device->CreateSoundBuffer(&desc, &primary, nullptr), DS_OK);
        // All three rounds get the one primary buffer of the device. Each creation adds a
        // reference, so it goes into held each time.
        EXPECT_EQ(primary, dsound_testing::PrimaryBuffer(device));
        EXPECT_NE(Query<IDirectZaver3OListener8>(primary, IID_IDirectZaver3OListener8), nullptr);
        held.push_back(primary);
    }

    // The byte rate is rate x block align whatever the description says.
    struct Case {
        // The format holds the right values and rateGiven replaces its byte rate in the
        // description. In the first row 176401 is given and 44100 x 4 = 176400 must come back.
        const char* what;
        DWORD rateGiven;
        WAVEFORMATEX format;
        DWORD bytes;
    };
    const Case cases[] = {
        {"one over", 44100 * 4 + 1, Pcm(2, 44100), 4096},
        {"one under", 22050 * 2 - 1, Pcm(1, 22050), 4096},
        {"none", 0, Pcm(1, 11025, 8), 1024},
        {"twice", 2 * 8000 * 2, Pcm(2, 8000, 8), 1024},
        // Sizes that are not whole frames: taken as they are.
        {"stereo, two bytes past a frame", 44100 * 4, Pcm(2, 44100), 4098},
        {"mono 16-bit, an odd size", 22050 * 2, Pcm(1, 22050), 4097},
        {"stereo, under two frames", 44100 * 4, Pcm(2, 44100), 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Works on a copy, so that the case's own format stays correct for the comparisons below.
        WAVEFORMATEX given = c.format;
        given.nAvgBytesPerSec = c.rateGiven;
        DSBUFFERDESC desc = Desc(DSBCAPS_CTRLVOLUME, c.bytes, &given);
        IDirectSoundBuffer* buffer = nullptr;
        ASSERT_EQ(device->CreateSoundBuffer(&desc, &buffer, nullptr), DS_OK);
        held.push_back(buffer);
        WAVEFORMATEX format{};
        ASSERT_EQ(buffer->GetFormat(&format, sizeof format, nullptr), DS_OK);
        EXPECT_EQ(format.nAvgBytesPerSec, c.format.nSamplesPerSec * c.format.nBlockAlign);
        EXPECT_EQ(format.nBlockAlign, c.format.nBlockAlign);
        // The size is kept as given: 4098 bytes stay 4098, though only 4096 of them make whole
        // stereo frames.
        EXPECT_EQ(dsound_testing::Describe(buffer).bytes, c.bytes);
        // Every byte can be locked; the cursor plays whole frames.
        void* first = nullptr;
        void* second = nullptr;
        DWORD firstBytes = 0, secondBytes = 0;
        ASSERT_EQ(buffer->Lock(0, c.bytes, &first, &firstBytes, &second, &secondBytes, 0), DS_OK);
        EXPECT_EQ(firstBytes, c.bytes);
        ASSERT_EQ(buffer->Unlock(first, firstBytes, second, secondBytes), DS_OK);
        // Aims at the very last byte, which may lie past the last whole frame. With 4098 bytes and
        // 4-byte frames the cursor can be at 4092 at the latest; with 7 bytes it can only be at 0.
        EXPECT_EQ(buffer->SetCurrentPosition(c.bytes - 1), DS_OK);
        DWORD play = 1, write = 1;
        ASSERT_EQ(buffer->GetCurrentPosition(&play, &write), DS_OK);
        EXPECT_EQ(play % c.format.nBlockAlign, 0u);
        EXPECT_LE(play + c.format.nBlockAlign, c.bytes);
        ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
        // Playback starts near the end, so 3 ms of looping takes it across the wrap. At 44100 Hz
        // that is about 132 frames, many rounds of the 7-byte buffer, and neither cursor may stop
        // in the leftover bytes.
        AdvanceMs(3);
        ASSERT_EQ(buffer->GetCurrentPosition(&play, &write), DS_OK);
        EXPECT_LE(play + c.format.nBlockAlign, c.bytes);
        EXPECT_LE(write + c.format.nBlockAlign, c.bytes);
        ASSERT_EQ(buffer->Stop(), DS_OK);
    }
}

// Describe keeps the algorithm asked for apart from the one used. They differ when none was named,
// and when HRTF was asked of a device that does not offer it.
TEST_F(DSoundSetup, ThreeDAlgorithmIsRecorded) {
    Open();
    WAVEFORMATEX mono = Pcm(1, 22050);
    struct Case {
        const char* what;
        GUID asked;
        bool hrtf;
        HRESULT result;
        GUID used;
    };
    const Case cases[] = {
        {"none asked", GUID_NULL, false, DS_OK, DS3DALG_NO_VIRTUALIZATION},
        {"no virtualisation", DS3DALG_NO_VIRTUALIZATION, false, DS_OK, DS3DALG_NO_VIRTUALIZATION},
        {"full HRTF without HRTF", DS3DALG_HRTF_FULL, false, DS_NO_VIRTUALIZATION, DS3DALG_NO_VIRTUALIZATION},
        {"light HRTF without HRTF", DS3DALG_HRTF_LIGHT, false, DS_NO_VIRTUALIZATION, DS3DALG_NO_VIRTUALIZATION},
        {"full HRTF", DS3DALG_HRTF_FULL, true, DS_OK, DS3DALG_HRTF_FULL},
        {"light HRTF", DS3DALG_HRTF_LIGHT, true, DS_OK, DS3DALG_HRTF_LIGHT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set before the buffer is made, because creation is where the algorithm is chosen and the
        // result code decided.
        dsound_testing::SetHrtfOffered(device, c.hrtf);
        DSBUFFERDESC desc = Desc(176, 2048, &mono, c.asked);
        IDirectSoundBuffer* buffer = nullptr;
        // DS_NO_VIRTUALIZATION is a success code: the buffer exists and merely plays without the
        // effect. Callers that compare with DS_OK alone would take it for a failure.
        ASSERT_EQ(device->CreateSoundBuffer(&desc, &buffer, nullptr), c.result);
        held.push_back(buffer);
        const auto info = dsound_testing::Describe(buffer);
        EXPECT_TRUE(IsEqualGUID(info.algorithmAsked, c.asked));
        EXPECT_TRUE(IsEqualGUID(info.algorithmUsed, c.used));
    }
}

TEST_F(DSoundSetup, InterfacesEachObjectOffers) {
    // Opened through the EAX entry, since the rows for the property sets expect them to be
    // offered; a plainly created device does not give them.
    Open(true);
    DSBUFFERDESC primaryDesc = Desc(17, 0, nullptr);
    IDirectSoundBuffer* primary = nullptr;
    ASSERT_EQ(device->CreateSoundBuffer(&primaryDesc, &primary, nullptr), DS_OK);
    held.push_back(primary);
    IDirectSoundBuffer8* flat = Make(224, 4096, Pcm(2, 44100));
    IDirectSoundBuffer8* spatial = Make(176, 2048, Pcm(1, 44100));
    // Stops here if either buffer is missing, because the loop below calls through both pointers
    // without checking them.
    ASSERT_TRUE(flat && spatial);

    struct Case {
        const char* what;
        IUnknown* object;
        // A pointer to the library's constant, so the table need not copy the IDs.
        const IID* iid;
        bool offered;
    };
    const Case cases[] = {
        {"device", device, &IID_IDirectSound8, true},
        {"device: a buffer", device, &IID_IDirectSoundBuffer, false},
        {"primary: buffer", primary, &IID_IDirectSoundBuffer, true},
        {"primary: listener", primary, &IID_IDirectZaver3OListener8, true},
        {"primary: buffer8", primary, &IID_IDirectSoundBuffer8, false},
        {"primary: 3D buffer", primary, &IID_IDirectZaver3OBuffer, false},
        {"primary: property set", primary, &IID_IKsPropertySet, true},
        {"primary: unknown", primary, &IID_IUnknown, true},
        {"device: unknown", device, &IID_IUnknown, true},
        {"2D: unknown", flat, &IID_IUnknown, true},
        {"3D: unknown", spatial, &IID_IUnknown, true},
        {"2D: buffer", flat, &IID_IDirectSoundBuffer, true},
        {"2D: buffer8", flat, &IID_IDirectSoundBuffer8, true},
        {"2D: 3D buffer", flat, &IID_IDirectZaver3OBuffer8, false},
        {"2D: listener", flat, &IID_IDirectZaver3OListener, false},
        {"2D: property set", flat, &IID_IKsPropertySet, true},
        {"3D: 3D buffer", spatial, &IID_IDirectZaver3OBuffer, true},
        {"3D: property set", spatial, &IID_IKsPropertySet, true},
        {"3D: device", spatial, &IID_IDirectSound8, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        void* view = reinterpret_cast<void*>(1);
        const HRESULT hr = c.object->QueryInterface(*c.iid, &view);
        EXPECT_EQ(hr, c.offered ? DS_OK : E_NOINTERFACE);
        EXPECT_EQ(view != nullptr, c.offered);
        // A successful query adds a reference, which must be given back or the object would
        // outlive the test. The cast holds because every COM interface begins with IUnknown.
        if (view) static_cast<IUnknown*>(view)->Release();
    }

    // A buffer and its buffer8 view are one object; every view goes back to it.
    void* back = nullptr;
    IDirectZaver3OBuffer* view3D = Query<IDirectZaver3OBuffer>(spatial, IID_IDirectZaver3OBuffer);
    ASSERT_EQ(view3D->QueryInterface(IID_IDirectSoundBuffer8, &back), DS_OK);
    // The pointer itself has to match, not just the object behind it: going through the 3D view
    // and back must lead to the same version-8 interface.
    EXPECT_EQ(back, static_cast<void*>(spatial));
    static_cast<IUnknown*>(back)->Release();
    // An offered interface with nowhere to put it answers E_POINTER, which sets this case apart
    // from an interface that is not offered.
    EXPECT_EQ(device->QueryInterface(IID_IDirectSound8, nullptr), E_POINTER);
}

// A buffer, its version-8 interface, its 3D view and its property sets are
// one object: each hands out the same IUnknown, and AddRef and Release
// through any of them move one count and answer it. The primary buffer, its
// listener and its property sets are one object likewise.
TEST_F(DSoundSetup, OneObjectOneIdentityOneCount) {
    Open(true);
    WAVEFORMATEX mono = Pcm(1, 22050);
    DSBUFFERDESC desc = Desc(DSBCAPS_CTRL3D | DSBCAPS_CTRLVOLUME, 2048, &mono);
    IDirectSoundBuffer* buffer = nullptr;
    // Neither this buffer nor the primary one goes into held, because the test counts their
    // references to zero itself.
    ASSERT_EQ(device->CreateSoundBuffer(&desc, &buffer, nullptr), DS_OK);
    DSBUFFERDESC primaryDesc = Desc(DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D, 0, nullptr);
    IDirectSoundBuffer* primary = nullptr;
    ASSERT_EQ(device->CreateSoundBuffer(&primaryDesc, &primary, nullptr), DS_OK);

    // Each view returned carries a reference that the caller must release. One left over would
    // shift every count checked below.
    auto query = [](IUnknown* object, REFIID iid) {
        void* view = nullptr;
        EXPECT_EQ(object->QueryInterface(iid, &view), DS_OK);
        return static_cast<IUnknown*>(view);
    };
    struct Object {
        const char* what;
        // The reference the test already owns. The loop leaves it alone, which is why each round
        // ends at a count of 1.
        IUnknown* first;
        std::vector<const IID*> views;
    };
    const Object objects[] = {
        {"secondary", buffer,
         {&IID_IDirectSoundBuffer, &IID_IDirectSoundBuffer8, &IID_IDirectZaver3OBuffer, &IID_IKsPropertySet}},
        {"primary", primary, {&IID_IDirectSoundBuffer, &IID_IDirectZaver3OListener8, &IID_IKsPropertySet}},
        {"device", device, {&IID_IDirectSound8}},
    };
    for (const Object& o : objects) {
        SCOPED_TRACE(o.what);
        IUnknown* identity = query(o.first, IID_IUnknown);
        ASSERT_NE(identity, nullptr);
        std::vector<IUnknown*> views;
        for (const IID* iid : o.views) {
            IUnknown* view = query(o.first, *iid);
            ASSERT_NE(view, nullptr);
            views.push_back(view);
            // Each view hands out the same IUnknown, and every other view.
            IUnknown* again = query(view, IID_IUnknown);
            // COM tells objects apart by comparing IUnknown pointers, so this must be the same
            // address whichever view was asked.
            EXPECT_EQ(again, identity);
            again->Release();
            for (const IID* other : o.views) {
                IUnknown* back = query(view, *other);
                EXPECT_NE(back, nullptr);
                if (back) back->Release();
            }
        }
        // The caller's first reference, the identity and one per view.
        ULONG count = 2 + static_cast<ULONG>(views.size());
        // Adds through one interface and releases through another, which only balances if they
        // share a count. For the secondary buffer with its 4 views the count is 6, so AddRef
        // answers 7 and Release 6 again. The device answers 3 here although two buffers are alive,
        // as they are not counted among its callers.
        for (IUnknown* view : views) {
            EXPECT_EQ(view->AddRef(), count + 1);
            EXPECT_EQ(identity->Release(), count);
        }
        // For the secondary buffer the answers run 5, 4, 3, 2, and releasing the identity then
        // leaves the 1 that was there at the start.
        for (IUnknown* view : views) EXPECT_EQ(view->Release(), --count);
        EXPECT_EQ(identity->Release(), 1u);
    }

    // The last Release, through whichever interface, frees the buffer.
    void* view3D = nullptr;
    ASSERT_EQ(buffer->QueryInterface(IID_IDirectZaver3OBuffer, &view3D), DS_OK);
    EXPECT_EQ(buffer->Release(), 1u);
    // The pointer the buffer was created with is released, but the 3D view alone keeps it on the
    // device's list.
    EXPECT_EQ(dsound_testing::Buffers(device).size(), 1u);
    EXPECT_EQ(static_cast<IUnknown*>(view3D)->Release(), 0u);
    EXPECT_TRUE(dsound_testing::Buffers(device).empty());
    void* listener = nullptr;
    ASSERT_EQ(primary->QueryInterface(IID_IDirectZaver3OListener8, &listener), DS_OK);
    // The same rule for the primary buffer: its listener keeps it alive, and the device forgets it
    // once the listener is released.
    EXPECT_EQ(primary->Release(), 1u);
    EXPECT_EQ(static_cast<IUnknown*>(listener)->Release(), 0u);
    EXPECT_EQ(dsound_testing::PrimaryBuffer(device), nullptr);
    EXPECT_EQ(dsound_testing::LiveObjectCount(), 1u);  // the device alone
}

TEST_F(DSoundSetup, ObjectsLiveUntilTheirLastReference) {
    Open();
    WAVEFORMATEX mono = Pcm(1, 44100);
    DSBUFFERDESC desc = Desc(DSBCAPS_CTRL3D, 4096, &mono);
    IDirectSoundBuffer* buffer = nullptr;
    ASSERT_EQ(device->CreateSoundBuffer(&desc, &buffer, nullptr), DS_OK);
    void* view = nullptr;
    ASSERT_EQ(buffer->QueryInterface(IID_IDirectZaver3OBuffer, &view), DS_OK);
    EXPECT_EQ(dsound_testing::LiveObjectCount(), 2u);

    // The device stays while a buffer holds it; its Release answers only
    // the references of its callers, of which none is left.
    device->AddRef();
    EXPECT_EQ(device->Release(), 1u);
    EXPECT_EQ(device->Release(), 0u);
    // The test has spent the fixture's reference itself, so the pointer is cleared to keep
    // anything from releasing it again.
    device = nullptr;
    EXPECT_EQ(dsound_testing::LiveObjectCount(), 2u);
    EXPECT_EQ(buffer->Release(), 1u);  // the 3D view still holds it
    // The last reference to the buffer also frees the device that the buffer was holding, so the
    // live count goes from 2 straight to 0.
    EXPECT_EQ(static_cast<IUnknown*>(view)->Release(), 0u);
    EXPECT_EQ(dsound_testing::LiveObjectCount(), 0u);
}

TEST_F(DSoundSetup, CallLogHoldsEveryCallWithItsResult) {
    Open();
    IDirectSoundBuffer8* buffer = Make(dsoundkit::kAllControls2D, 4096, Pcm(2, 44100));
    ASSERT_NE(buffer, nullptr);
    // Opening the device and making the buffer are calls as well. The log and the counts are
    // cleared separately so that both start from the calls below.
    dsound_testing::Calls().ClearLog();
    dsound_testing::Calls().ClearCounts();
    EXPECT_EQ(buffer->SetVolume(-600), DS_OK);
    EXPECT_EQ(buffer->SetVolume(1), E_INVALIDARG);
    EXPECT_EQ(buffer->SetFrequency(300000), E_INVALIDARG);  // made, logged and refused
    const auto log = dsound_testing::Calls().Log();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].name, "IDirectSoundBuffer8::SetVolume");
    EXPECT_EQ(log[0].arguments, "-600");
    EXPECT_EQ(log[0].result, DS_OK);
    EXPECT_EQ(log[1].result, E_INVALIDARG);
    EXPECT_EQ(log[2].name, "IDirectSoundBuffer8::SetFrequency");
    EXPECT_EQ(log[2].arguments, "300000");
    // A bare method name is enough for Count, and the full name with its interface works too, as
    // the count of locks below shows. The refused call counts like the other.
    EXPECT_EQ(dsound_testing::Calls().Count("SetVolume"), 2u);

    // The next two locks after one that goes through fail.
    dsound_testing::FailCall("Lock", DSERR_BUFFERLOST, 2, 1);
    void* p1 = nullptr;
    void* p2 = nullptr;
    DWORD n1 = 0, n2 = 0;
    ASSERT_EQ(buffer->Lock(0, 16, &p1, &n1, &p2, &n2, 0), DS_OK);
    // Only locks that went through are unlocked; the two failed ones gave out nothing to return.
    ASSERT_EQ(buffer->Unlock(p1, n1, p2, n2), DS_OK);
    EXPECT_EQ(buffer->Lock(0, 16, &p1, &n1, &p2, &n2, 0), DSERR_BUFFERLOST);
    EXPECT_EQ(buffer->Lock(0, 16, &p1, &n1, &p2, &n2, 0), DSERR_BUFFERLOST);
    ASSERT_EQ(buffer->Lock(0, 16, &p1, &n1, &p2, &n2, 0), DS_OK);
    ASSERT_EQ(buffer->Unlock(p1, n1, p2, n2), DS_OK);
    // Calls that fail by injection are counted as well, so all four attempts show up.
    EXPECT_EQ(dsound_testing::Calls().Count("IDirectSoundBuffer8::Lock"), 4u);

    // A full log keeps the newest records and counts the others.
    dsound_testing::Calls().ClearLog();
    dsound_testing::Calls().SetLogLimit(2);
    // With room for two records, the third call pushes out the oldest: -1 is dropped, while -2 and
    // -3 stay in the order they were made.
    for (LONG volume : {-1, -2, -3}) buffer->SetVolume(volume);
    const auto kept = dsound_testing::Calls().Log();
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].arguments, "-2");
    EXPECT_EQ(kept[1].arguments, "-3");
    EXPECT_EQ(dsound_testing::Calls().DroppedRecords(), 1u);
}

// The primary buffer refuses calls on its memory and position but still answers to the controls
// its description asked for. Here that is volume alone.
TEST_F(DSoundSetup, PrimaryBufferTakesNoBufferCalls) {
    Open();
    DSBUFFERDESC desc = Desc(DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRLVOLUME, 0, nullptr);
    IDirectSoundBuffer* primary = nullptr;
    ASSERT_EQ(device->CreateSoundBuffer(&desc, &primary, nullptr), DS_OK);
    void* p1 = nullptr;
    void* p2 = nullptr;
    DWORD n1 = 0, n2 = 0, play = 0, write = 0;
    EXPECT_EQ(primary->Lock(0, 4, &p1, &n1, &p2, &n2, 0), DSERR_INVALIDCALL);
    EXPECT_EQ(primary->GetCurrentPosition(&play, &write), DSERR_INVALIDCALL);
    EXPECT_EQ(primary->SetCurrentPosition(0), DSERR_INVALIDCALL);
    // Refused for another reason than the calls above: this is a missing control, hence
    // DSERR_CONTROLUNAVAIL instead of DSERR_INVALIDCALL.
    EXPECT_EQ(primary->SetFrequency(22050), DSERR_CONTROLUNAVAIL);
    EXPECT_EQ(primary->SetVolume(-100), DS_OK);
    ASSERT_EQ(primary->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    // Masked, because the status may carry other bits, such as the one for looping.
    EXPECT_EQ(Status(primary) & DSBSTATUS_PLAYING, DSBSTATUS_PLAYING);
    // A secondary buffer's SetFormat is not the device's.
    IDirectSoundBuffer8* secondary = Make(0, 4096, Pcm(2, 44100));
    WAVEFORMATEX mono = Pcm(1, 22050);
    // Only the primary buffer's format can be changed; a secondary one keeps the format it was
    // created with.
    EXPECT_EQ(secondary->SetFormat(&mono), DSERR_INVALIDCALL);
    dsound_testing::EndBuffer(primary);
    // The primary buffer was never put into held, so this is its only reference and the count must
    // reach zero.
    EXPECT_EQ(primary->Release(), 0u);  // released while playing
}

}  // namespace
