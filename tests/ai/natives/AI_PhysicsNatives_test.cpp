// The rigid-body natives on a running scene: the command words they post,
// the whole-object means, the contact list, the scene values, and the
// neutral answers of an object without a dynamics record.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "ai/runtime/AI_RuntimeScript.h"
#include "ai/runtime/AI_Runtime.h"
#include "engine/game/objects/OBJ.h"
#include "engine/simulation/physics/PHY.h"
#include "engine/simulation/physics/PHY_Dynamics.h"
#include "tests/engine/simulation/physics/PhysicsKit.h"
#include "tests/kit/NativeKit.h"
#include "tests/ai/natives/PhysicsNativesKit.h"

namespace physics_natives_test {

using physnatkit::Bodies;
using physnatkit::Call;
using physnatkit::DynObject;
using physnatkit::F;
using physnatkit::P;
using physnatkit::PhysicsNatives;
using physnatkit::Recorded;
using physnatkit::W;
using physnatkit::Words;

// Posted commands are compared as complete word lists, so a missing, extra or reordered word fails
// the test. Command 26 carries the actor, its mass and three inertia values; the three natives
// below differ in how they derive those values.
TEST_F(PhysicsNatives, MassNativesPostTheSharesAndTheBoxInertia) {
    DynObject o({Bodies({0x02, 0x02, 0x02, 0x02})});
    Use(o);
    // 0x16B takes a mass and the full edge lengths of a box. The inertia about an axis is mass /
    // 12 times the sum of the squares of the other two edges: with mass 12 and edges 1, 2, 3 that
    // gives 4 + 9 = 13, 1 + 9 = 10 and 1 + 4 = 5.
    EXPECT_EQ(Recorded([] { Call(0x16B, {1, F(12.0f), F(1.0f), F(2.0f), F(3.0f)}); }),
              (Words{26, A(o, 1), W(12.0f), W(13.0f), W(10.0f), W(5.0f)}));
    // 0x16A has the same argument layout, but its three values are inertia per unit of mass, so
    // mass 2 turns 1, 2, 3 into 2, 4, 6 with no box formula.
    EXPECT_EQ(Recorded([] { Call(0x16A, {0, F(2.0f), F(1.0f), F(2.0f), F(3.0f)}); }),
              (Words{26, A(o, 0), W(2.0f), W(2.0f), W(4.0f), W(6.0f)}));
    Words all;
    // 0x166 splits a total mass evenly over the bodies, in index order: 10 / 4 = 2.5 each, and the
    // same 2.5 goes to the three inertia values.
    for (uint32_t i = 0; i < 4; ++i) all.insert(all.end(), {26, A(o, i), W(2.5f), W(2.5f), W(2.5f), W(2.5f)});
    EXPECT_EQ(Recorded([] { Call(0x166, {F(10.0f)}); }), all);
    // A body index equal to the count is out of range, for 0x17A too.
    EXPECT_TRUE(Recorded([] {
                    // The object has four bodies, so 3 is the last valid index. The 0x1A9 call
                    // also passes 0 as its vector address, which must not be read.
                    Call(0x1B6, {4, F(1.0f)});
                    Call(0x17A, {4, 1});
                    Call(0x1A9, {4, 0});
                }).empty());
    // The last valid index does post, which shows that the silence above comes from the range
    // check and not from 0x17A doing nothing.
    EXPECT_EQ(Recorded([] { Call(0x17A, {3, 1}); }), (Words{41, A(o, 3), 128}));
}

// Each force native maps its frame arguments to a command id, and the last posted word is a mode.
// The natives ending in mode 1 and those ending in mode 0 share command ids, so both the id and
// the mode have to be right.
TEST_F(PhysicsNatives, ForceNativesPickTheirCommandAndMode) {
    DynObject o({Bodies({0x02})});
    Use(o);
    const MATH_st_Vector v{1.0f, 2.0f, 3.0f}, at{4.0f, 5.0f, 6.0f};
    const Words vw{W(1.0f), W(2.0f), W(3.0f)}, zw{W(0.0f), W(0.0f), W(0.0f)}, aw{W(4.0f), W(5.0f), W(6.0f)};
    // Builds the expected list: id, actor, vector, optional second vector, mode. Commands without
    // a position pass an empty second list, which shortens the post from nine words to six.
    auto cmd = [&](PHY_tdul_Word id, const Words& a, const Words& b, PHY_tdul_Word mode) {
        Words w{id, A(o, 0)};
        w.insert(w.end(), a.begin(), a.end());
        w.insert(w.end(), b.begin(), b.end());
        w.push_back(mode);
        return w;
    };
    // 0x1B1: (local, torque) -> torque 36/35 or a force at the zero position 34/32, mode 1.
    EXPECT_EQ(Recorded([&] { Call(0x1B1, {0, P(&v), 1, 1}); }), cmd(36, vw, {}, 1));
    EXPECT_EQ(Recorded([&] { Call(0x1B1, {0, P(&v), 0, 1}); }), cmd(35, vw, {}, 1));
    // With the torque argument 0 the command still has room for a position, so three zero words
    // are expected there instead of a shorter post.
    EXPECT_EQ(Recorded([&] { Call(0x1B1, {0, P(&v), 1, 0}); }), cmd(34, vw, zw, 1));
    EXPECT_EQ(Recorded([&] { Call(0x1B1, {0, P(&v), 0, 0}); }), cmd(32, vw, zw, 1));
    // 0x1B2: (local force, local position) -> 31 to 34.
    const struct {
        AI_Word localForce, localPosition;
        PHY_tdul_Word id;
    } modes[] = {{0, 0, 31}, {0, 1, 32}, {1, 0, 33}, {1, 1, 34}};
    // The id is 31 + 2 * localForce + localPosition, so a local force at a world position gives
    // 33. Force and position hold different numbers, which catches the two being swapped.
    for (const auto& m : modes)
        EXPECT_EQ(Recorded([&] { Call(0x1B2, {0, P(&v), m.localForce, P(&at), m.localPosition}); }),
                  cmd(m.id, vw, aw, 1))
            << m.id;
    // These three take no frame arguments and post mode 0. 0x1AF uses the same id 33 as the
    // local-force row above, and 0x1B3 the same id 35 as 0x1B1, so just the mode word tells them
    // apart.
    EXPECT_EQ(Recorded([&] { Call(0x1AF, {0, P(&v), P(&at)}); }), cmd(33, vw, aw, 0));
    EXPECT_EQ(Recorded([&] { Call(0x1A9, {0, P(&v)}); }), cmd(29, vw, {}, 0));
    EXPECT_EQ(Recorded([&] { Call(0x1B3, {0, P(&v)}); }), cmd(35, vw, {}, 0));
}

TEST_F(PhysicsNatives, WholeObjectSwitchesPostPerBody) {
    DynObject o({Bodies({0x02, 0x02, 0x02})});
    Use(o);
    // The switch selects the command, not its operand: 1 posts 42 and 0 posts 41, and the operand
    // is 1 both times.
    EXPECT_EQ(Recorded([] { Call(0x164, {1}); }), (Words{42, A(o, 0), 1, 42, A(o, 1), 1, 42, A(o, 2), 1}));
    EXPECT_EQ(Recorded([] { Call(0x164, {0}); }), (Words{41, A(o, 0), 1, 41, A(o, 1), 1, 41, A(o, 2), 1}));
    // The argument is the one body to keep on. The flag command 45 goes out for the three bodies
    // first, with 1 just for body 1; a second pass then posts 39 for body 1 and 40 for the others.
    // The passes must not be interleaved.
    EXPECT_EQ(Recorded([] { Call(0x176, {1}); }),
              (Words{45, R(o, 0), 0, 45, R(o, 1), 1, 45, R(o, 2), 0, 40, A(o, 0), 39, A(o, 1), 40, A(o, 2)}));
    const Words pair = Recorded([] { Call(0x17E, {0, 2, 1}); });
    // The size check comes first because the next lines build an iterator five words into the
    // list.
    ASSERT_GE(pair.size(), 5u);
    EXPECT_EQ(Words(pair.begin(), pair.begin() + 5),
              (Words{53, PHY_fn_ulWordOfPointer(PHY_g_pstScene), R(o, 0), R(o, 2), 1}));
    // What follows the actor pair is a run of five-word commands, so each fifth word must again be
    // a command id, 54 for a shape pair. The body pair test below checks their operands.
    for (size_t i = 5; i < pair.size(); i += 5) EXPECT_EQ(pair[i], 54u);
    // A detached body is switched off, put to sleep and made kinematic; bit 1 marks it.
    EXPECT_EQ(Recorded([] { Call(0x17F, {2, 0}); }), (Words{45, R(o, 2), 0, 40, A(o, 2), 41, A(o, 2), 128}));
    // This reads the state left by the recorded call above, so the two must stay in this order.
    // Attaching the body again brings the answer back to 0.
    EXPECT_EQ(Call(0x95D, {2}), 1u);
    Call(0x17F, {2, 1});
    EXPECT_EQ(Call(0x95D, {2}), 0u);
}

TEST_F(PhysicsNatives, BodyPairFlagsPostTheActorsThenEveryShapePair) {
    dynwrite::Config c = Bodies({0x02, 0x02});
    // Body 0 holds the shapes of slots 0 and 1, body 1 that of slot 2.
    c.parts = {dynwrite::part(0, 0x80, 0), dynwrite::part(0, 0x80, 1), dynwrite::part(1, 0x80, 2)};
    for (PHY_st_PartDef& part : c.parts) part.m_fDensity = 1.0f;
    DynObject o({c});
    PHY_st_ShapeSet* set = PHY_fn_pstNewShapeSet(3);
    ++set->m_uwReferenceCount;
    // The slots must be filled before the set is handed to the object, and their numbers match the
    // third argument of the parts above; that is how a part finds its primitive.
    for (uint16_t slot = 0; slot < 3; ++slot)
        PHY_fn_vSetShape(set, physkit::NewPrimitive(COL_k_PrimSphere, {0.0f, 0.0f, 0.0f, 0.5f}), slot);
    o.UseShapeSet(set);
    Use(o);
    PHY_st_ShapeInstance* const* shapes = o.state()->m_ppstParts;
    // The lambda below indexes this array, so the test has to stop here if the object got no shape
    // instances.
    ASSERT_NE(shapes, nullptr);
    const PHY_tdul_Word scene = PHY_fn_ulWordOfPointer(PHY_g_pstScene);
    auto S = [&](int i) { return PHY_fn_ulWordOfPointer(shapes[i]); };
    // The actor pair goes first, then body 0's shapes in slot order, each against body 1's one
    // shape. The two shapes of body 0 are not paired with each other.
    EXPECT_EQ(Recorded([] { Call(0x17E, {0, 1, 1}); }),
              (Words{53, scene, R(o, 0), R(o, 1), 1, 54, scene, S(0), S(2), 1, 54, scene, S(1), S(2), 1}));
}

// The native replaces the whole vector when one component is not finite, and writes the zeros back
// through the caller's address as well as posting them.
TEST_F(PhysicsNatives, NonFiniteVelocityBecomesZeroInTheArgumentToo) {
    DynObject o({Bodies({0x02})});
    Use(o);
    // Just x is NaN; y and z are ordinary numbers, so finding them 0 afterwards shows that the
    // vector is cleared as a unit and not component by component.
    MATH_st_Vector v{std::numeric_limits<float>::quiet_NaN(), 1.0f, 1.0f};
    EXPECT_EQ(Recorded([&] { Call(0x160, {P(&v)}); }), (Words{50, A(o, 0), W(0.0f), W(0.0f), W(0.0f)}));
    EXPECT_EQ(v.x, 0.0f);
    EXPECT_EQ(v.y, 0.0f);
    EXPECT_EQ(v.z, 0.0f);
    // Infinity is refused like NaN. x and z are already 0 here, so y is the component that tells.
    v = {0.0f, std::numeric_limits<float>::infinity(), 0.0f};
    Call(0x160, {P(&v)});
    EXPECT_EQ(v.y, 0.0f);
}

// Bodies posed by a bone, or by a shape that follows a bone, count; the
// first other body answers with its own velocity.
TEST_F(PhysicsNatives, MeansOverCountingBodiesStopAtAnotherKind) {
    // Two configurations: the first has two bodies of kind 0x06, the second puts a 0x02 body
    // between two of them. 0x198 switches from one to the other halfway through.
    DynObject o({Bodies({0x06, 0x06}), Bodies({0x06, 0x02, 0x06})});
    Use(o);
    const MATH_st_Vector a{2.0f, 0.0f, 0.0f}, b{0.0f, 4.0f, 0.0f};
    // Unequal masses are needed to tell a mass-weighted mean from a plain one.
    Call(0x1B6, {0, F(1.0f)});
    Call(0x1B6, {1, F(3.0f)});
    Call(0x1A5, {0, P(&a)});
    Call(0x1A5, {1, P(&b)});
    MATH_st_Vector mean{};
    Call(0x15E, {P(&mean)});
    // The velocity mean is weighted by mass: x = 2 * 1 / (1 + 3) = 0.5 and y = 4 * 3 / 4 = 3. A
    // plain mean would give 1 and 2.
    EXPECT_FLOAT_EQ(mean.x, 0.5f);
    EXPECT_FLOAT_EQ(mean.y, 3.0f);
    // 0x15F answers the length of that mean vector, not the mean of the two speeds, which would be
    // 3.5.
    EXPECT_FLOAT_EQ(AI_fn_fWordFloat(Call(0x15F)), std::sqrt(0.25f + 9.0f));
    // The mass answer is the average per body, (1 + 3) / 2 = 2, not the total of 4.
    EXPECT_FLOAT_EQ(AI_fn_fWordFloat(Call(0x167)), 2.0f);

    Call(0x198, {1});
    ASSERT_EQ(Call(0x199), 1u);
    // The commands queued by the switch have to run before the new configuration's bodies are
    // given velocities and masses.
    PHY_fn_vFlushCommands();
    const MATH_st_Vector c{0.0f, 0.0f, 7.0f};
    // Body 0 gets a velocity along x and body 1 one along z, so anything left over from body 0
    // would show up in mean.x.
    Call(0x1A5, {0, P(&a)});
    Call(0x1A5, {1, P(&c)});
    Call(0x1B6, {1, F(5.0f)});
    Call(0x15E, {P(&mean)});
    // Body 1 is the 0x02 body. It ends the walk and replaces what body 0 had contributed, so the
    // answer is its own (0, 0, 7) and its own mass 5, with no averaging.
    EXPECT_EQ(mean.z, 7.0f);
    EXPECT_EQ(mean.x, 0.0f);
    EXPECT_EQ(AI_fn_fWordFloat(Call(0x167)), 5.0f);
    // A configuration past the model's count is not taken.
    Call(0x198, {2});
    EXPECT_EQ(Call(0x199), 1u);
}

TEST_F(PhysicsNatives, ShapePosedBodyCountsWhenItsShapeFollowsABone) {
    // The two passes differ just in the primitive's on-bone flag, so the different means can come
    // from nothing else.
    for (const bool onBone : {true, false}) {
        SCOPED_TRACE(onBone);
        dynwrite::Config c = Bodies({0x06, 0x0A});   // a bone-posed body, then a shape-posed one
        // Ties the shape-posed body to shape slot 0, the one slot of the set made below. The
        // primitive in that slot decides whether the body counts.
        c.bodies[1].m_ucSourceIndex = 0;
        DynObject o({c});
        COL_st_Primitive* prim = physkit::NewPrimitive(COL_k_PrimSphere, {0.0f, 0.0f, 0.0f, 0.5f});
        if (onBone) prim->m_uwFlags |= COL_k_PrimOnBone;
        PHY_st_ShapeSet* set = physkit::NewHeldShapeSet(1, prim);
        o.UseShapeSet(set);
        Use(o);
        ASSERT_NE(o.actor(1), nullptr);
        const MATH_st_Vector a{4.0f, 0.0f, 0.0f}, b{0.0f, 0.0f, 2.0f};
        Call(0x1B6, {0, F(1.0f)});
        Call(0x1B6, {1, F(1.0f)});
        Call(0x1A5, {0, P(&a)});
        Call(0x1A5, {1, P(&b)});
        MATH_st_Vector mean{};
        Call(0x15E, {P(&mean)});
        // With equal masses of 1 and the flag set, both bodies count: x = 4 / 2 = 2 and z = 2 / 2
        // = 1. Without the flag, body 1 is of another kind and answers alone with (0, 0, 2).
        EXPECT_FLOAT_EQ(mean.x, onBone ? 2.0f : 0.0f);
        EXPECT_FLOAT_EQ(mean.z, onBone ? 1.0f : 2.0f);
        // The object dies at the end of each pass, so the engine must not keep a pointer to it.
        AI_g_pstEngine->m_pstCurrentObject = nullptr;
    }
}

TEST_F(PhysicsNatives, AnyBodyNotFreeWithoutModelAndWithoutBodies) {
    // A dynamics record with an empty body list: the search finds nothing and answers 0, as it
    // does for an object whose one body is free.
    DynObject none({Bodies({})});
    Use(none);
    EXPECT_EQ(Call(0x17B), 0u);
    EXPECT_EQ(Call(0x19E), 0u);
    DynObject free({Bodies({0x02})});
    Use(free);
    EXPECT_EQ(Call(0x17B), 0u);
    // From here body 0 is no longer free, which 0x17B reports for the object and 0x17C for the
    // single body.
    Call(0x17A, {0, 1});
    EXPECT_EQ(Call(0x17B), 1u);
    EXPECT_EQ(Call(0x17C, {0}), 1u);
    PHY_st_DynamicsModel* model = free.dynamics->m_pstModel;
    // The answer stays 1 while the model pointer is null. The pointer is kept aside and put back
    // so that the object is whole again when it is destroyed.
    free.dynamics->m_pstModel = nullptr;
    EXPECT_EQ(Call(0x17B), 1u);
    free.dynamics->m_pstModel = model;
}

// No object is made current in this test, as these values belong to the scene.
TEST_F(PhysicsNatives, StepAndIterationCountsOutsideOneToTenAreIgnored) {
    // 0x739 sets the step length and the iteration count in one call; 0x73A and 0x73E read them
    // back.
    Call(0x739, {F(0.02f), 4});
    EXPECT_EQ(AI_fn_fWordFloat(Call(0x73A)), 0.02f);
    EXPECT_EQ(Call(0x73E), 4u);
    for (AI_Word count : {AI_Word(0), AI_Word(11)}) {
        // The two arguments are judged separately: a count of 0 or 11 is dropped, but the step
        // length 0.03 beside it is still stored, as the check after the loop shows. 0x73D sets the
        // count alone and keeps to the same range.
        Call(0x739, {F(0.03f), count});
        Call(0x73D, {count});
        EXPECT_EQ(Call(0x73E), 4u) << count;
    }
    EXPECT_EQ(AI_fn_fWordFloat(Call(0x73A)), 0.03f);
    // The upper bound itself is accepted.
    Call(0x73D, {10});
    EXPECT_EQ(Call(0x73E), 10u);
    // A value this close to zero reads back as exactly 0.
    Call(0x73B, {F(1e-7f)});
    EXPECT_EQ(AI_fn_fWordFloat(Call(0x73C)), 0.0f);
    // The scene values reach the scene.
    const MATH_st_Vector g{0.0f, 0.0f, -3.0f};
    Call(0x162, {P(&g)});
    MATH_st_Vector got{};
    Call(0x163, {P(&got)});
    EXPECT_EQ(got.z, -3.0f);
    Call(0x733, {F(0.25f)});
    Call(0x737, {F(0.75f)});
    EXPECT_EQ(AI_fn_fWordFloat(Call(0x734)), 0.25f);
    EXPECT_EQ(AI_fn_fWordFloat(Call(0x738)), 0.75f);
}

TEST_F(PhysicsNatives, ListContactsNeedsAListableBodyAndKeepsItsEntries) {
    DynObject o({Bodies({0x02, 0x02})});
    Use(o);
    // Made after Use(o), so that o stays the current object while this one just takes part in
    // contacts.
    DynObject other({Bodies({0x02})});
    PHY_st_DynamicsReports& reports = o.dynamics->m_stState.m_stReports;
    reports.m_ucFlag = PHY_k_CollectContacts;
    reports.m_pstFirst = PHY_fn_pNewContactArray();
    // The contact array is filled by hand instead of by a simulation step: room for three entries
    // first, then cleared memory, then the entries, and the count last.
    PHY_fn_vGrowContactArray(reports.m_pstFirst, 3);
    auto* entries = static_cast<PHY_st_ContactEntry*>(reports.m_pstFirst->m_pvData);
    std::memset(entries, 0, 3 * sizeof(PHY_st_ContactEntry));
    const struct {
        OBJ_cl_GameObject *a, *b;
        // Row 0 is o's body 0 against the other object, row 1 a self-contact of o's bodies 1 and
        // 0, row 2 the other object against o's body 1. In row 2 the current object stands second,
        // so both sides have to be searched.
        uint8_t bodyA, bodyB;
    } rows[] = {{&o.object, &other.object, 0, 0}, {&o.object, &o.object, 1, 0}, {&other.object, &o.object, 0, 1}};
    for (uint32_t i = 0; i < 3; ++i) {
        entries[i].m_apoObject[0] = rows[i].a;
        entries[i].m_apoObject[1] = rows[i].b;
        entries[i].m_aucBodyId[0] = rows[i].bodyA;
        entries[i].m_aucBodyId[1] = rows[i].bodyB;
        // The row number is stored as the point's x, so that a copied entry can be traced back to
        // its row.
        entries[i].m_stPoint.x = float(i);
    }
    reports.m_pstFirst->m_ulCount = 3;

    const AI_Handle h = AI_fn_hAllocObjectHandle(sizeof(PHY_st_ContactEntry), 4, 0xFF, 0, 0);
    AI_st_Array* array = AI_fn_pObjectFromHandle(h);
    ASSERT_NE(array, nullptr);
    // One entry is put in beforehand, so that leaving the array alone and emptying it can be told
    // apart.
    AI_fn_vArraySetAt(array, 0, P(&entries[0]));
    // The arguments after the array are the maximum, the skip-self switch, and a body index in
    // which 255 stands for any body.
    EXPECT_EQ(Call(0x19C, {AI_Word(h), 0, 0, 255, 255}), 0u);
    EXPECT_EQ(array->m_lCount, 1) << "maximum 0 leaves the array";
    // Body 1 is awake and does not ask for its contacts.
    EXPECT_EQ(Call(0x19C, {AI_Word(h), 8, 0, 1, 255}), 255u);
    EXPECT_EQ(array->m_lCount, 1);
    // Passing false puts body 1 to sleep, after which its contacts may be listed: rows 1 and 2.
    PHY_fn_vWakeBody(o.dynamics, 1, false);
    EXPECT_EQ(Call(0x19C, {AI_Word(h), 8, 0, 1, 255}), 2u);
    // The count is 2 and not 3, so a successful listing replaces the earlier content of the array.
    ASSERT_EQ(array->m_lCount, 2);
    PHY_st_ContactEntry got;
    std::memcpy(&got, AI_fn_pArrayElement(array, 1), sizeof(got));
    EXPECT_EQ(got.m_stPoint.x, 2.0f);
    // The entry is copied as it stands: the other object is still on the first side, not swapped
    // behind the current one.
    EXPECT_EQ(got.m_apoObject[0], &other.object);
    // Self-contacts skipped, the maximum honoured; flag bit 3 lists an awake body.
    EXPECT_EQ(Call(0x19C, {AI_Word(h), 8, 1, 255, 255}), 2u);
    EXPECT_EQ(Call(0x19C, {AI_Word(h), 1, 0, 255, 255}), 1u);
    o.body(0)->m_ucFlags |= 0x08;
    // Body 0 matches rows 0 and 1. Row 2 also holds a body index 0, but that one belongs to the
    // other object and must not count.
    EXPECT_EQ(Call(0x19C, {AI_Word(h), 8, 0, 0, 255}), 2u);
    EXPECT_EQ(Call(0x19D), PHY_k_CollectContacts);
}

TEST_F(PhysicsNatives, QueueRecordingDuringTheStepRunsInOrderAtTheFlush) {
    DynObject o({Bodies({0x02})});
    Use(o);
    // While this flag is set, commands are held back in the queue instead of being applied at
    // once.
    PHY_g_pstCommandQueue->m_ucRecord = 1;
    Call(0x1B6, {0, F(5.0f)});
    Call(0x1B6, {0, F(7.0f)});
    const float before = PHY_fn_fGetBodyMassOf(o.dynamics, 0);
    // Neither write may have reached the body yet. After the flush the mass is 7 and not 5, which
    // proves that the later command ran last.
    EXPECT_NE(before, 7.0f);
    PHY_g_pstCommandQueue->m_ucRecord = 0;
    PHY_fn_vFlushCommands();
    EXPECT_EQ(AI_fn_fWordFloat(Call(0x1B7, {0})), 7.0f);
}

// Every native of the rigid-body, shape and joint files on an object without
// a dynamics record: nothing posted, neutral answers.
TEST_F(PhysicsNatives, ObjectWithoutDynamicsPostsNothing) {
    OBJ_cl_GameObject bare{};
    AI_g_pstEngine->m_pstCurrentObject = &bare;
    // Room for any argument a native may read: a vector, a matrix, an object.
    static_assert(sizeof(OBJ_cl_GameObject) <= 1024);
    // Static and zeroed, so a native that reads through an argument finds zeros instead of stray
    // stack data.
    alignas(16) static unsigned char buffer[4][1024];
    std::memset(buffer, 0, sizeof(buffer));
    // Scene-wide natives and the string release are not about the object.
    const uint32_t skip[] = {0x162, 0x163, 0x699, 0x733, 0x734, 0x735, 0x736, 0x737, 0x738,
                             0x739, 0x73A, 0x73B, 0x73C, 0x73D, 0x73E, 0x180, 0x181, 0x182,
                             0x183, 0x184, 0x185, 0x186, 0x187, 0x188};
    // The shape look-ups answer 255 for no shape, the surface word 0xFFFF.
    const std::pair<uint32_t, AI_Word> none[] = {{0x715, 255}, {0x716, 255}, {0x1C9, 0xFFFF}};
    // The natives are taken from their own tables, so one added there is covered here without a
    // change, unless its id is put on the skip list.
    std::vector<AI_st_NativePair> pairs;
    for (auto list : {&AI_fn_pNativesPHY_Bodies, &AI_fn_pNativesPHY_Shapes}) {
        size_t count = 0;
        const AI_st_NativePair* entries = list(&count);
        pairs.insert(pairs.end(), entries, entries + count);
    }
    for (const AI_st_NativePair& pair : pairs) {
        const uint32_t id = pair.m_uwId;
        if (std::find(std::begin(skip), std::end(skip), id) != std::end(skip)) continue;
        AI_Word result = 0;
        const Words w = Recorded([&] {
            // One argument list serves all signatures: buffer addresses at places 0, 2, 3 and 5,
            // and zeros at places 1 and 4.
            result = Call(id, {P(buffer[0]), 0, P(buffer[1]), P(buffer[2]), 0, P(buffer[3])});
        });
        EXPECT_TRUE(w.empty()) << std::hex << id;
        AI_Word neutral = 0;
        for (const auto& [noneId, value] : none)
            if (noneId == id) neutral = value;
        // The first signature letter is the return type. It decides whether the answer is compared
        // as a whole word or as a float; other return types are checked just for posting nothing.
        const char r = pair.m_szSignature[0];
        if (r == 'b' || r == 'c' || r == 'i') EXPECT_EQ(result, neutral) << std::hex << id;
        if (r == 'f') EXPECT_EQ(AI_fn_fWordFloat(result), 0.0f) << std::hex << id;
    }
}


// ---- Character controller ------------------------------------------------------------

class ControllerNatives : public PhysicsNatives {
protected:
    // The group range is global, and 0x69B changes it. It is saved here and restored in TearDown
    // so that one test's range does not leak into the next.
    void SetUp() override {
        PhysicsNatives::SetUp();
        savedFirst = PHY_g_ucControllerGroupFirstBit;
        savedCount = PHY_g_ucControllerGroupBitCount;
    }
    void TearDown() override {
        PHY_g_ucControllerGroupFirstBit = savedFirst;
        PHY_g_ucControllerGroupBitCount = savedCount;
        PhysicsNatives::TearDown();
    }
    // A capsule controller of size (1, 0, 2) made by 0x949, its engine controller created.
    PHY_st_ControllerRecord* Create(DynObject& o) {
        Use(o);
        const MATH_st_Vector size{1.0f, 0.0f, 2.0f};
        Call(0x949, {P(&size), F(0.0f), F(0.5f)});
        return o.state()->m_pstController;
    }
    static MATH_st_Vector Vector(uint32_t id) {
        // Filled with 9 so that a native that writes nothing is not mistaken for one that answers
        // zero.
        MATH_st_Vector v{9.0f, 9.0f, 9.0f};
        Call(id, {P(&v)});
        return v;
    }
    uint8_t savedFirst = 0, savedCount = 0;
};

TEST_F(ControllerNatives, CreationTakesTheDefaultStepOnlyForZero) {
    DynObject o({Bodies({0x02})});
    Use(o);
    const MATH_st_Vector size{1.0f, 0.0f, 2.0f};
    // Each pair is the step given and the step expected: 0 is replaced by 0.1, while 0.05 is kept
    // although it is smaller than the default.
    for (const std::pair<float, float>& step : {std::pair{0.0f, 0.1f}, std::pair{0.05f, 0.05f}}) {
        const float given = step.first, used = step.second;
        const Words w = Recorded([&] { Call(0x949, {P(&size), F(given), F(0.5f)}); });
        ASSERT_GE(w.size(), 10u);
        EXPECT_EQ(w[0], 0u);
        EXPECT_EQ(w[8], W(used)) << given;
        EXPECT_EQ(w[9], W(0.5f));
        // The capsule stands on the object's position (z 2): its centre is half the total height above it.
        EXPECT_EQ(w[4], W(2.0f + 1.5f));
        PHY_st_ControllerRecord* c = o.state()->m_pstController;
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->m_ucKind, 2);
        // The size (1, 0, 2) is a width and a length: half the width is the radius 0.5, and half
        // the length is 1.0. Half the total height is therefore 1.0 + 0.5 = 1.5, the amount by
        // which the centre is raised above.
        EXPECT_EQ(c->m_fSizeA, 0.5f);
        EXPECT_EQ(c->m_fSizeB, 0.5f);
        EXPECT_EQ(c->m_fSizeC, 1.0f);
        EXPECT_EQ(Call(0x697), 1u);
        // The engine controller was never made: the record is simply freed.
        PHY_fn_vReleaseControllerRecord(c->m_ulIndex);
        // The slot must not keep the freed record, as the next pass creates a controller on the
        // same object.
        o.state()->m_pstController = nullptr;
    }
}

TEST_F(ControllerNatives, CapsuleResizeKeepsItsLowestPoint) {
    DynObject o({Bodies({0x02})});
    PHY_st_ControllerRecord* c = Create(o);
    ASSERT_NE(c, nullptr);
    const MATH_st_Vector size{2.0f, 0.0f, 2.0f};
    // Half the total height grows from 1 + 0.5 = 1.5 to 1 + 1 = 2. The last three words are the
    // shift of the centre, so it rises by the difference 0.5 and the lowest point stays put.
    EXPECT_EQ(Recorded([&] { Call(0x94D, {P(&size)}); }),
              (Words{3, c->m_ulIndex, 2, W(1.0f), W(1.0f), W(1.0f), W(0.0f), W(0.0f), W(0.5f)}));
    EXPECT_EQ(c->m_fSizeA, 1.0f);
    EXPECT_EQ(c->m_fSizeB, 1.0f);
    EXPECT_EQ(c->m_fSizeC, 1.0f);
    // A capsule keeps its extents when asked for a box's.
    EXPECT_EQ(Call(0x94E, {P(&size)}), 1u);
    EXPECT_EQ(c->m_fSizeC, 1.0f);
    EXPECT_EQ(Recorded([] { Call(0x950, {F(0.25f)}); }), (Words{4, c->m_ulIndex, W(0.25f)}));
}

// 0x694 gives the capsule's record size to the engine again, unshifted;
// 0x698 keeps its value on a capsule. A box controller takes neither.
TEST_F(ControllerNatives, CapsuleShapeNativesLeaveOtherKindsAlone) {
    DynObject o({Bodies({0x02})});
    PHY_st_ControllerRecord* c = Create(o);
    ASSERT_NE(c, nullptr);
    AI_Word answer = 0;
    EXPECT_EQ(Recorded([&] { answer = Call(0x694); }),
              (Words{3, c->m_ulIndex, 2, W(0.5f), W(0.5f), W(1.0f), W(0.0f), W(0.0f), W(0.0f)}));
    EXPECT_EQ(answer, 1u);
    Call(0x698, {0x1234});
    EXPECT_EQ(c->m_ulShapeValue, 0x1234u);
    // The kind is changed by hand to 0 to stand for a box, and set back to 2 at the end so that
    // clean-up meets the kind the controller was made with.
    c->m_ucKind = 0;
    EXPECT_TRUE(Recorded([&] { answer = Call(0x694); }).empty());
    EXPECT_EQ(answer, 0u);
    Call(0x698, {7});
    EXPECT_EQ(c->m_ulShapeValue, 0x1234u);
    c->m_ucKind = 2;
}

TEST_F(ControllerNatives, PlacementAndMotionRequests) {
    DynObject o({Bodies({0x02})});
    PHY_st_ControllerRecord* c = Create(o);
    ASSERT_NE(c, nullptr);
    // Set by hand so that the placement below has something to clear.
    c->m_ulFlags |= PHY_k_CtrlAirborne;
    const MATH_st_Vector at{1.0f, 2.0f, 3.0f}, move{0.0f, 1.0f, 0.0f}, target{4.0f, 5.0f, 6.0f};
    // The engine takes the capsule's centre: the position raised by half height and radius.
    EXPECT_EQ(Recorded([&] { Call(0x94C, {P(&at)}); }), (Words{2, c->m_ulIndex, W(1.0f), W(2.0f), W(4.5f)}));
    EXPECT_EQ(c->m_ulFlags & PHY_k_CtrlAirborne, 0u);
    for (uint32_t id : {0x957u, 0x95Eu}) {
        // Both natives read back the position that was asked for, z = 3, not the raised centre 4.5
        // that was posted.
        const MATH_st_Vector v = Vector(id);
        EXPECT_EQ(v.x, 1.0f);
        EXPECT_EQ(v.z, 3.0f) << std::hex << id;
    }
    Call(0x95F, {P(&move)});
    EXPECT_EQ(PHY_fn_ulControllerMode(c), 1u);
    EXPECT_EQ(c->m_stMove.y, 1.0f);
    // A move with a target replaces the plain move: the mode goes from 1 to 3, and the target
    // waits in the pending attachment, whose low three bits hold its kind.
    Call(0x69A, {P(&move), P(&target)});
    EXPECT_EQ(PHY_fn_ulControllerMode(c), 3u);
    EXPECT_EQ(c->m_stPendingAttachment.m_ulKind & 7, 3u);
    EXPECT_EQ(c->m_stPendingAttachment.m_stVector.z, 6.0f);
    Call(0x955, {P(&target)});
    EXPECT_EQ(Vector(0x956).y, 5.0f);
    Call(0x952, {0x55});
    EXPECT_EQ(c->m_ulActiveGroups, 0x55u);
    EXPECT_EQ(Call(0x95B), 1u);
}

TEST_F(ControllerNatives, GroupBitsFollowTheRange) {
    DynObject o({Bodies({0x02})});
    PHY_st_ControllerRecord* c = Create(o);
    ASSERT_NE(c, nullptr);
    // The range starts at bit 40 and is 4 long. Bit 40 is bit 8 of the high word, so the bits are
    // 0xF00 in word 2 of the masks.
    Call(0x69B, {40, 4});
    // The word's other bits are remembered, so that setting and clearing the range can be shown to
    // leave them alone.
    const uint32_t high = c->m_aulGroupMasks[2] & ~0xF00u;
    // The range lies wholly in the high word: the low word of the mask is 0.
    EXPECT_EQ(Call(0x953, {1}), 0u);
    EXPECT_EQ(c->m_aulGroupMasks[2], high | 0xF00u);
    EXPECT_EQ(Call(0x954), 1u);
    EXPECT_EQ(Call(0x953, {0}), 0u);
    EXPECT_EQ(c->m_aulGroupMasks[2], high);
    EXPECT_EQ(Call(0x954), 0u);
    Call(0x69B, {4, 2});
    // A range of 2 bits from bit 4 lies in the low word, so now the answer does show the mask:
    // 0x10 + 0x20 = 0x30.
    EXPECT_EQ(Call(0x953, {1}), 0x30u);
    // 0x69C stores the four words in order.
    Call(0x69C, {1, 2, 3, 4});
    EXPECT_EQ(c->m_aulGroupMasks[0], 1u);
    EXPECT_EQ(c->m_aulGroupMasks[3], 4u);
}

TEST_F(ControllerNatives, ReleaseClearsTheSlotAndLeavesNeutralAnswers) {
    DynObject o({Bodies({0x02})});
    PHY_st_ControllerRecord* c = Create(o);
    ASSERT_NE(c, nullptr);
    // Read before the release, because the record may not be read once it has been freed.
    const uint32_t index = c->m_ulIndex;
    EXPECT_EQ(Recorded([] { Call(0x94B); }), (Words{1, index}));
    EXPECT_EQ(o.state()->m_pstController, nullptr);
    // The native just posts the release and empties the slot; the record itself is freed here,
    // which makes c stale for the checks below.
    PHY_fn_vReleaseController(index);
    // Without a controller, or with a slot still naming the freed record:
    // nothing posted or changed, 0, false or the zero vector.
    o.state()->m_pstController = c;
    alignas(16) static unsigned char buffer[3][64];
    // These ids are left out of the sweep; 0x949, for one, would create a new controller instead
    // of answering for a missing one.
    const uint32_t global[] = {0x949, 0x69B, 0x953, 0x954, 0x959, 0x95B};
    size_t count = 0;
    const AI_st_NativePair* pairs = AI_fn_pNativesPHY_Controller(&count);
    for (size_t i = 0; i < count; ++i) {
        const uint32_t id = pairs[i].m_uwId;
        if (std::find(std::begin(global), std::end(global), id) != std::end(global)) continue;
        // Refilled for each native with bytes that are not zero, so the zero vector must really be
        // written by that native.
        std::memset(buffer, 0x7F, sizeof(buffer));
        AI_Word result = 0;
        EXPECT_TRUE(Recorded([&] { result = Call(id, {P(buffer[0]), P(buffer[1]), P(buffer[2]), 3}); }).empty())
            << std::hex << id;
        const char r = pairs[i].m_szSignature[0];
        if (r == 'b' || r == 'i') EXPECT_EQ(result, 0u) << std::hex << id;
        if (r == 'V') {
            const MATH_st_Vector zero{0.0f, 0.0f, 0.0f};
            EXPECT_EQ(std::memcmp(buffer[0], &zero, sizeof(zero)), 0) << std::hex << id;
        }
    }
    // An object without a dynamics record cannot take a controller.
    OBJ_cl_GameObject bare{};
    AI_g_pstEngine->m_pstCurrentObject = &bare;
    const MATH_st_Vector size{1.0f, 0.0f, 2.0f};
    EXPECT_TRUE(Recorded([&] { Call(0x949, {P(&size), 0, 0}); }).empty());
}

}  // namespace physics_natives_test
