// The EAX property sets of a device made through the EAX entry: what they
// support, blocks stored per device (effect slot) and per buffer (sources),
// short sizes refused.
#include <cstring>

#include "tests/platform/dsound/DSoundKit.h"

namespace {

using dsoundkit::Pcm;

// Two buffers of one EAX device, each seen through its property set view, are the ground for these
// tests. A block goes in through Set on one view and is then looked for twice: through Get on
// either view, and in the device's or the buffer's own store through the testing hooks. Writing on
// one buffer and reading on the other separates what belongs to the device from what belongs to a
// buffer. A table of sets, ids and block sizes drives the support and the short size checks.
class DSoundEax : public dsoundkit::DSoundTest {
protected:
    void SetUp() override {
        DSoundTest::SetUp();
        Open(true);
        first = Query<IKsPropertySet>(Make(176, 1024, Pcm(1, 11025)), IID_IKsPropertySet);
        second = Query<IKsPropertySet>(Make(224, 4096, Pcm(2, 44100)), IID_IKsPropertySet);
        // A fatal failure in SetUp keeps the test body from running, so the tests can use both
        // views without a null check.
        ASSERT_TRUE(first && second);
    }

    // The buffer behind a property set view.
    IDirectSoundBuffer* BufferOf(IKsPropertySet* set) {
        // QueryInterface adds a reference and Release gives it back at once, so the caller gets a
        // borrowed pointer. It stays valid while something else holds the buffer, and must not be
        // released by the caller.
        void* buffer = nullptr;
        EXPECT_EQ(set->QueryInterface(IID_IDirectSoundBuffer, &buffer), DS_OK);
        static_cast<IUnknown*>(buffer)->Release();
        return static_cast<IDirectSoundBuffer*>(buffer);
    }

    IKsPropertySet* first = nullptr;
    IKsPropertySet* second = nullptr;
};

// The size is the smallest block the property takes, in bytes: one byte less must be refused.
struct Property {
    const GUID* set;
    ULONG id;
    ULONG size;
};
// The sizes follow from the blocks: occlusion is a LONG and three floats, 16 bytes; the active
// slots are two GUIDs of 16 bytes, 32 in all.
const Property kProperties[] = {
    {&EAXPROPERTYID_EAX_FXSlot0, EAXREVERB_ALLPARAMETERS, 112},
    {&EAXPROPERTYID_EAX_Source, EAXSOURCE_ALLPARAMETERS, 4},
    {&EAXPROPERTYID_EAX_Source, EAXSOURCE_OBSTRUCTIONPARAMETERS, 8},
    {&EAXPROPERTYID_EAX_Source, EAXSOURCE_OCCLUSIONPARAMETERS, 16},
    {&EAXPROPERTYID_EAX_Source, EAXSOURCE_ROOM, 4},
    {&EAXPROPERTYID_EAX_Source, EAXSOURCE_ACTIVEFXSLOTID, 32},
};

TEST_F(DSoundEax, QuerySupportAnswersTheSixProperties) {
    for (const Property& p : kProperties) {
        SCOPED_TRACE(p.id);
        ULONG support = 0;
        ASSERT_EQ(first->QuerySupport(*p.set, p.id, &support), DS_OK);
        EXPECT_EQ(support, KSPROPERTY_SUPPORT_GET | KSPROPERTY_SUPPORT_SET);
    }
    // Starting from 7 shows that a refused query also clears the answer.
    ULONG support = 7;
    EXPECT_EQ(first->QuerySupport(EAXPROPERTYID_EAX_FXSlot0, 2, &support), E_NOTIMPL);
    EXPECT_EQ(support, 0u);
    EXPECT_EQ(first->QuerySupport(EAXPROPERTYID_EAX_Source, 4, &support), E_NOTIMPL);
    // An interface id stands in the place of a property set here, so the set itself is unknown,
    // not just the id.
    EXPECT_EQ(first->QuerySupport(IID_IKsPropertySet, 1, &support), E_NOTIMPL);
    EXPECT_EQ(first->QuerySupport(EAXPROPERTYID_EAX_Source, 2, nullptr), E_INVALIDARG);

    // A device that stops offering EAX answers nothing.
    dsound_testing::SetEaxOffered(device, false);
    // The same view answered above, so the switch acts on views already handed out, and the next
    // call shows that it stops Set as well.
    EXPECT_EQ(first->QuerySupport(EAXPROPERTYID_EAX_FXSlot0, 1, &support), E_NOTIMPL);
    LONG room = 0;
    EXPECT_EQ(first->Set(EAXPROPERTYID_EAX_Source, EAXSOURCE_ROOM, nullptr, 0, &room, sizeof room), E_NOTIMPL);
}

TEST_F(DSoundEax, BlocksAreStoredOnTheRightObject) {
    EAXREVERBPROPERTIES reverb{};
    reverb.ulEnvironment = 26;
    reverb.flEnvironmentSize = 7.5f;
    reverb.lRoom = -1000;
    reverb.vReverbPan = D3DVECTOR{0.5f, 0, -0.5f};
    reverb.ulFlags = 63;
    // The immediate flag is only joined to the id for the call: the block is found below under the
    // plain id.
    ASSERT_EQ(first->Set(EAXPROPERTYID_EAX_FXSlot0, EAXREVERB_ALLPARAMETERS | EAXREVERB_IMMEDIATE, nullptr, 0,
                         &reverb, sizeof reverb),
              DS_OK);
    EAXOCCLUSIONPROPERTIES occlusion{-1500, 0.25f, 1.5f, 1.0f};
    ASSERT_EQ(first->Set(EAXPROPERTYID_EAX_Source, EAXSOURCE_OCCLUSIONPARAMETERS, nullptr, 0, &occlusion,
                         sizeof occlusion),
              DS_OK);
    EAXOBSTRUCTIONPROPERTIES obstruction{-3250, 0.5f};
    ASSERT_EQ(second->Set(EAXPROPERTYID_EAX_Source, EAXSOURCE_OBSTRUCTIONPARAMETERS, nullptr, 0, &obstruction,
                          sizeof obstruction),
              DS_OK);
    EAXACTIVEFXSLOTS slots{{GUID_NULL, EAXPROPERTYID_EAX_PrimaryFXSlotID}};
    ASSERT_EQ(second->Set(EAXPROPERTYID_EAX_Source, EAXSOURCE_ACTIVEFXSLOTID, nullptr, 0, &slots, sizeof slots),
              DS_OK);
    LONG room = -10000;
    ASSERT_EQ(second->Set(EAXPROPERTYID_EAX_Source, EAXSOURCE_ROOM, nullptr, 0, &room, sizeof room), DS_OK);
    // A second write of the same property must replace the first and raise its count to 2.
    room = 0;
    ASSERT_EQ(second->Set(EAXPROPERTYID_EAX_Source, EAXSOURCE_ROOM, nullptr, 0, &room, sizeof room), DS_OK);

    // The effect slot is the device's: read back through either buffer.
    EAXREVERBPROPERTIES read{};
    ULONG returned = 0;
    // Written through the first buffer, read through the second.
    ASSERT_EQ(
        second->Get(EAXPROPERTYID_EAX_FXSlot0, EAXREVERB_ALLPARAMETERS, nullptr, 0, &read, sizeof read, &returned),
        DS_OK);
    EXPECT_EQ(returned, 112u);
    EXPECT_EQ(std::memcmp(&read, &reverb, sizeof read), 0);
    const auto slot = dsound_testing::DeviceEaxBlock(device, EAXPROPERTYID_EAX_FXSlot0, EAXREVERB_ALLPARAMETERS);
    EXPECT_EQ(slot.setCount, 1u);
    ASSERT_EQ(slot.bytes.size(), 112u);
    EXPECT_EQ(std::memcmp(slot.bytes.data(), &reverb, 112), 0);

    // Sources are each buffer's.
    IDirectSoundBuffer* a = BufferOf(first);
    IDirectSoundBuffer* b = BufferOf(second);
    auto block = dsound_testing::BufferEaxBlock(a, EAXPROPERTYID_EAX_Source, EAXSOURCE_OCCLUSIONPARAMETERS);
    ASSERT_EQ(block.bytes.size(), 16u);
    EXPECT_EQ(std::memcmp(block.bytes.data(), &occlusion, 16), 0);
    EXPECT_TRUE(
        dsound_testing::BufferEaxBlock(b, EAXPROPERTYID_EAX_Source, EAXSOURCE_OCCLUSIONPARAMETERS).bytes.empty());
    EXPECT_TRUE(dsound_testing::BufferEaxBlock(a, EAXPROPERTYID_EAX_Source, EAXSOURCE_ROOM).bytes.empty());
    block = dsound_testing::BufferEaxBlock(b, EAXPROPERTYID_EAX_Source, EAXSOURCE_ROOM);
    // Four zero bytes with a count of 2 are a stored room of 0; a property never set has no bytes
    // at all, as the first buffer's room shows.
    EXPECT_EQ(block.setCount, 2u);
    EXPECT_EQ(block.bytes, std::vector<BYTE>(4, 0));
    block = dsound_testing::BufferEaxBlock(b, EAXPROPERTYID_EAX_Source, EAXSOURCE_ACTIVEFXSLOTID);
    ASSERT_EQ(block.bytes.size(), 32u);
    EXPECT_EQ(std::memcmp(block.bytes.data(), &slots, 32), 0);

    EAXOBSTRUCTIONPROPERTIES obstructionRead{};
    // The returned size may be left out by passing null.
    ASSERT_EQ(second->Get(EAXPROPERTYID_EAX_Source, EAXSOURCE_OBSTRUCTIONPARAMETERS, nullptr, 0, &obstructionRead,
                          sizeof obstructionRead, nullptr),
              DS_OK);
    EXPECT_EQ(obstructionRead.lObstruction, -3250);
    EXPECT_EQ(obstructionRead.flObstructionLFRatio, 0.5f);
    // Never set: zeros.
    ASSERT_EQ(first->Get(EAXPROPERTYID_EAX_Source, EAXSOURCE_OBSTRUCTIONPARAMETERS, nullptr, 0, &obstructionRead,
                         sizeof obstructionRead, &returned),
              DS_OK);
    // The struct still held -3250 from the read above, so the 0 proves that Get wrote to it.
    EXPECT_EQ(obstructionRead.lObstruction, 0);
}

TEST_F(DSoundEax, ShortSizesAndUnknownPropertiesAreRefused) {
    // As large as the biggest block in the table, so the refusals come from the size passed and
    // not from the memory behind it.
    BYTE block[112] = {};
    for (const Property& p : kProperties) {
        SCOPED_TRACE(p.id);
        EXPECT_EQ(first->Set(*p.set, p.id, nullptr, 0, block, p.size - 1), E_INVALIDARG);
        EXPECT_EQ(first->Set(*p.set, p.id, nullptr, 0, nullptr, p.size), E_INVALIDARG);
        ULONG returned = 9;
        EXPECT_EQ(first->Get(*p.set, p.id, nullptr, 0, block, p.size - 1, &returned), E_INVALIDARG);
        EXPECT_EQ(returned, 0u);
    }
    // The full 112 bytes are offered, which leaves the unknown id as the reason, with E_NOTIMPL
    // instead of E_INVALIDARG.
    EXPECT_EQ(first->Set(EAXPROPERTYID_EAX_Source, 5, nullptr, 0, block, sizeof block), E_NOTIMPL);
    EXPECT_EQ(first->Get(EAXPROPERTYID_EAX_FXSlot0, 3, nullptr, 0, block, sizeof block, nullptr), E_NOTIMPL);
    // The loop tried the reverb block with a short size and with no data; neither attempt may
    // leave anything stored.
    EXPECT_TRUE(
        dsound_testing::DeviceEaxBlock(device, EAXPROPERTYID_EAX_FXSlot0, EAXREVERB_ALLPARAMETERS).bytes.empty());
}

}  // namespace
