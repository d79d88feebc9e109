/*
 * Gives the engine functions that AI code can call one common shape, so that a table of ids can
 * reach them. A native receives only a pointer to its argument words and returns a word; the count
 * and kinds of the arguments are told by the signature text in its AI_NATIVE entry and not by the
 * C++ type. The list functions hand these entries to AI_fn_pNativeLibrary, which joins them. The
 * compiler therefore cannot notice a native that reads a different layout from the one its entry
 * describes, so prototype, entry and reading code have to change together.
 */
#pragma once
// The AI native function library: engine functions that AI code calls by
// 16-bit id. Every native takes its 32-bit argument words (first argument
// first; a vector or matrix result buffer ahead of them when it returns one)
// and hands back its result as one word, a float as the word of its bits, a
// pointer (a text, an object, an address) as its pointer word (AI_Engine.h).
// String arguments are released to the temporary string pool once read, on
// every path; string results are pool texts or constant texts.
#include <atomic>

#include "ai/runtime/AI_Runtime.h"

// The library's {id, native} list, which the program hands to the AI
// runtime's registration (its native table, AI_g_stNativeServices).
const AI_st_NativePair* AI_fn_pNativeLibrary(size_t* pCount);

// Each tag's file owns its entries (id, function, name, signature); the
// library's list gathers these lists. A tag split over several files has one
// list per file. AI_NATIVE(id, TAG_Name, "r:args") is the entry of
// AI_Function_TAG_Name under its own name.
#define AI_NATIVE(id, name, signature) \
    AI_st_NativePair { id, &AI_Function_##name, "AI_Function_" #name, signature }
// AI_NATIVE builds both the symbol and its text from one name: AI_NATIVE(id, DBG_Print, ...) takes
// the address of AI_Function_DBG_Print and stores that same name as a string. Renaming a function
// thus changes the registered name too. The string literals live for the whole run, so copying an
// entry into the library is enough.
const AI_st_NativePair* AI_fn_pNativesDBG(size_t* pCount);
// The OBJ tag has three lists: this one, OBJ_Volume and OBJ_Create. Their functions share the
// AI_Function_OBJ_ prefix, so the prototype alone does not tell which list registers a native.
const AI_st_NativePair* AI_fn_pNativesOBJ(size_t* pCount);
const AI_st_NativePair* AI_fn_pNativesOBJ_Volume(size_t* pCount);
const AI_st_NativePair* AI_fn_pNativesOBJ_Create(size_t* pCount);
const AI_st_NativePair* AI_fn_pNativesWOR(size_t* pCount);
const AI_st_NativePair* AI_fn_pNativesEVT(size_t* pCount);
const AI_st_NativePair* AI_fn_pNativesVID(size_t* pCount);
const AI_st_NativePair* AI_fn_pNativesSAL(size_t* pCount);
const AI_st_NativePair* AI_fn_pNativesMSG(size_t* pCount);
const AI_st_NativePair* AI_fn_pNativesSND(size_t* pCount);
const AI_st_NativePair* AI_fn_pNativesNAV(size_t* pCount);
// A second list for the NAV tag. The gathering takes both NAV lists, one after the other; leaving
// one out of kTagLists would drop its natives from the library without a compile error.
const AI_st_NativePair* AI_fn_pNativesNAV_Networks(size_t* pCount);
const AI_st_NativePair* AI_fn_pNativesGEO(size_t* pCount);
// One of four COL lists, with COL, COL_Rays and COL_Searches. The last one is declared near the
// end of this header, beside the searches it belongs to.
const AI_st_NativePair* AI_fn_pNativesCOL_Overlaps(size_t* pCount);
// The ACT tag has three lists which are not neighbours in the library: this one is gathered after
// the JOC lists, while ACT and ACT_Graph come near the end. Look natives up by id and do not rely
// on a tag filling one run of entries.
const AI_st_NativePair* AI_fn_pNativesACT_Requests(size_t* pCount);
const AI_st_NativePair* AI_fn_pNativesACT(size_t* pCount);
const AI_st_NativePair* AI_fn_pNativesACT_Graph(size_t* pCount);
// The JOC tag is split into Rotation, Ik and Body lists. They are gathered in that order, which
// differs from the order of their declarations here; the declarations have no influence on it.
const AI_st_NativePair* AI_fn_pNativesJOC_Rotation(size_t* pCount);
const AI_st_NativePair* AI_fn_pNativesJOC_Body(size_t* pCount);
const AI_st_NativePair* AI_fn_pNativesCOL(size_t* pCount);
const AI_st_NativePair* AI_fn_pNativesJOC_Ik(size_t* pCount);
// The prototypes of the sorts it lists are further down in the ARR block. ARR_Dynamic is a
// separate list of the same tag.
const AI_st_NativePair* AI_fn_pNativesARR_Sort(size_t* pCount);
const AI_st_NativePair* AI_fn_pNativesSTR(size_t* pCount);
const AI_st_NativePair* AI_fn_pNativesSYS(size_t* pCount);
const AI_st_NativePair* AI_fn_pNativesARR_Dynamic(size_t* pCount);
// For IMP this header offers the list and no function prototypes, so code that includes it reaches
// these natives through their entries. LOC, TXT, LST, TRG and SAV are offered in the same way.
const AI_st_NativePair* AI_fn_pNativesIMP(size_t* pCount);
const AI_st_NativePair* AI_fn_pNativesLOC(size_t* pCount);
const AI_st_NativePair* AI_fn_pNativesTXT(size_t* pCount);
const AI_st_NativePair* AI_fn_pNativesLST(size_t* pCount);
const AI_st_NativePair* AI_fn_pNativesTRG(size_t* pCount);
const AI_st_NativePair* AI_fn_pNativesSAV(size_t* pCount);
// One of three PHY lists, beside PHY_Controller and PHY_Shapes. The three groups of PHY prototypes
// below follow the same division into bodies, controller and shapes.
const AI_st_NativePair* AI_fn_pNativesPHY_Bodies(size_t* pCount);
const AI_st_NativePair* AI_fn_pNativesPHY_Controller(size_t* pCount);
const AI_st_NativePair* AI_fn_pNativesCOL_Rays(size_t* pCount);
const AI_st_NativePair* AI_fn_pNativesRAG(size_t* pCount);
const AI_st_NativePair* AI_fn_pNativesVRL(size_t* pCount);
const AI_st_NativePair* AI_fn_pNativesPHY_Shapes(size_t* pCount);
const AI_st_NativePair* AI_fn_pNativesLIG(size_t* pCount);
// Offered as a list alone, like the AI list that follows. These two are the last ones gathered.
const AI_st_NativePair* AI_fn_pNativesPRM(size_t* pCount);
const AI_st_NativePair* AI_fn_pNativesAI(size_t* pCount);

// The objects a light object lights explicitly (LIG).
AI_Word AI_Function_LIG_AddLitObject(const AI_Word* args);
// Takes back what LIG_AddLitObject added. The other LIG natives are declared much further down,
// with the materials and cameras.
AI_Word AI_Function_LIG_RemoveLitObject(const AI_Word* args);
// The first of the two particle lists; PAR_Components is declared with the PAR prototypes.
const AI_st_NativePair* AI_fn_pNativesPAR(size_t* pCount);

// Rigid-body physics of the current object and the scene values (PHY).
AI_Word AI_Function_PHY_GetLinearVelocity(const AI_Word* args);
// A scalar comes back in the returned word, so the arguments begin at args[0]. A native that
// returns a vector has its result buffer there instead, and its first argument moves to args[1].
AI_Word AI_Function_PHY_GetSpeed(const AI_Word* args);
AI_Word AI_Function_PHY_SetLinearVelocity(const AI_Word* args);
AI_Word AI_Function_PHY_SetSpeed(const AI_Word* args);
AI_Word AI_Function_PHY_SetGravity(const AI_Word* args);
AI_Word AI_Function_PHY_GetGravity(const AI_Word* args);
AI_Word AI_Function_PHY_SetGravityEnabled(const AI_Word* args);
AI_Word AI_Function_PHY_IsGravityEnabled(const AI_Word* args);
AI_Word AI_Function_PHY_SetTotalMass(const AI_Word* args);
AI_Word AI_Function_PHY_GetMeanMass(const AI_Word* args);
AI_Word AI_Function_PHY_UpdateBodyMassFromShapes(const AI_Word* args);
AI_Word AI_Function_PHY_UpdateMassFromShapes(const AI_Word* args);
AI_Word AI_Function_PHY_SetBodyMassInertia(const AI_Word* args);
AI_Word AI_Function_PHY_SetBodyMassBox(const AI_Word* args);
AI_Word AI_Function_PHY_AddForce(const AI_Word* args);
// The letter B marks a separate native beside PHY_AddForce. Two natives cannot share a name and
// differ as overloads, because their C++ signatures are identical.
AI_Word AI_Function_PHY_AddForceB(const AI_Word* args);
AI_Word AI_Function_PHY_GetAngularVelocityB(const AI_Word* args);
AI_Word AI_Function_PHY_SetBodyFlag0(const AI_Word* args);
AI_Word AI_Function_PHY_SetAngularVelocity(const AI_Word* args);
AI_Word AI_Function_PHY_GetAngularVelocity(const AI_Word* args);
AI_Word AI_Function_PHY_SetDynamicsFlag(const AI_Word* args);
AI_Word AI_Function_PHY_SetGroupValue(const AI_Word* args);
AI_Word AI_Function_PHY_WakeOneBody(const AI_Word* args);
AI_Word AI_Function_PHY_SetBodyFlags48(const AI_Word* args);
AI_Word AI_Function_PHY_SetKinematic(const AI_Word* args);
AI_Word AI_Function_PHY_SetBodyByte(const AI_Word* args);
AI_Word AI_Function_PHY_SetBodyKinematic(const AI_Word* args);
AI_Word AI_Function_PHY_IsAnyBodyNotFree(const AI_Word* args);
AI_Word AI_Function_PHY_IsBodyKinematic(const AI_Word* args);
AI_Word AI_Function_PHY_RestoreKinematic(const AI_Word* args);
AI_Word AI_Function_PHY_SetBodyPairFlags(const AI_Word* args);
AI_Word AI_Function_PHY_DetachBody(const AI_Word* args);
AI_Word AI_Function_PHY_GetScale(const AI_Word* args);
AI_Word AI_Function_PHY_SetUniformScale(const AI_Word* args);
AI_Word AI_Function_PHY_SetScaleX(const AI_Word* args);
AI_Word AI_Function_PHY_SetScaleY(const AI_Word* args);
AI_Word AI_Function_PHY_SetScaleZ(const AI_Word* args);
AI_Word AI_Function_PHY_SetScale(const AI_Word* args);
AI_Word AI_Function_PHY_GetScaleX(const AI_Word* args);
AI_Word AI_Function_PHY_GetScaleY(const AI_Word* args);
AI_Word AI_Function_PHY_GetScaleZ(const AI_Word* args);
AI_Word AI_Function_PHY_StopMotion(const AI_Word* args);
AI_Word AI_Function_PHY_SetConfiguration(const AI_Word* args);
AI_Word AI_Function_PHY_GetConfiguration(const AI_Word* args);
AI_Word AI_Function_PHY_SetCollisionGroup(const AI_Word* args);
AI_Word AI_Function_PHY_GetDynamicsByte(const AI_Word* args);
AI_Word AI_Function_PHY_ListContacts(const AI_Word* args);
AI_Word AI_Function_PHY_GetContactFlags(const AI_Word* args);
AI_Word AI_Function_PHY_GetBodyCount(const AI_Word* args);
AI_Word AI_Function_PHY_GetBodyMatrix(const AI_Word* args);
AI_Word AI_Function_PHY_SetBodyMatrix(const AI_Word* args);
AI_Word AI_Function_PHY_SetBodyPosition(const AI_Word* args);
AI_Word AI_Function_PHY_GetBodyPosition(const AI_Word* args);
AI_Word AI_Function_PHY_SetBodyAxes(const AI_Word* args);
AI_Word AI_Function_PHY_GetBodyAxes(const AI_Word* args);
AI_Word AI_Function_PHY_SetBodyLinearVelocity(const AI_Word* args);
AI_Word AI_Function_PHY_GetBodyLinearVelocity(const AI_Word* args);
AI_Word AI_Function_PHY_SetBodyAngularVelocity(const AI_Word* args);
AI_Word AI_Function_PHY_GetBodyAngularVelocity(const AI_Word* args);
AI_Word AI_Function_PHY_AddBodyForce(const AI_Word* args);
AI_Word AI_Function_PHY_GetBodyValueVectorA(const AI_Word* args);
AI_Word AI_Function_PHY_AddBodyForceB(const AI_Word* args);
AI_Word AI_Function_PHY_AddBodyLocalForce(const AI_Word* args);
AI_Word AI_Function_PHY_AddBodyForceAtPos(const AI_Word* args);
AI_Word AI_Function_PHY_AddBodyForceAtLocalPos(const AI_Word* args);
AI_Word AI_Function_PHY_AddBodyLocalForceAtPos(const AI_Word* args);
AI_Word AI_Function_PHY_AddBodyLocalForceAtLocalPos(const AI_Word* args);
AI_Word AI_Function_PHY_AddBodyTorqueOrForce(const AI_Word* args);
AI_Word AI_Function_PHY_AddBodyForceAtPosMode(const AI_Word* args);
AI_Word AI_Function_PHY_AddBodyTorque(const AI_Word* args);
AI_Word AI_Function_PHY_GetBodyValueVectorB(const AI_Word* args);
AI_Word AI_Function_PHY_AddBodyTorqueB(const AI_Word* args);
AI_Word AI_Function_PHY_SetBodyMass(const AI_Word* args);
AI_Word AI_Function_PHY_GetBodyMass(const AI_Word* args);
AI_Word AI_Function_PHY_SetBodyLinearDamping(const AI_Word* args);
AI_Word AI_Function_PHY_GetBodyLinearDamping(const AI_Word* args);
AI_Word AI_Function_PHY_SetBodyAngularDamping(const AI_Word* args);
AI_Word AI_Function_PHY_GetBodyAngularDamping(const AI_Word* args);
AI_Word AI_Function_PHY_SetBodyAwake(const AI_Word* args);
AI_Word AI_Function_PHY_IsBodyAwake(const AI_Word* args);
// A list takes the address of the functions it names, so a prototype like this has to stay for as
// long as an entry refers to it.
AI_Word AI_Function_PHY_Nothing1C6(const AI_Word* args);
AI_Word AI_Function_PHY_GetShapeCount(const AI_Word* args);
AI_Word AI_Function_PHY_GetBodyValue(const AI_Word* args);
AI_Word AI_Function_PHY_SetBodyValue(const AI_Word* args);
AI_Word AI_Function_PHY_ReleaseString(const AI_Word* args);
AI_Word AI_Function_PHY_SetObjectPairFlags(const AI_Word* args);
AI_Word AI_Function_PHY_Nothing70A(const AI_Word* args);
AI_Word AI_Function_PHY_SetSceneValueA(const AI_Word* args);
AI_Word AI_Function_PHY_GetSceneValueA(const AI_Word* args);
AI_Word AI_Function_PHY_SetSceneValueB(const AI_Word* args);
AI_Word AI_Function_PHY_GetSceneValueB(const AI_Word* args);
AI_Word AI_Function_PHY_SetSceneValueC(const AI_Word* args);
AI_Word AI_Function_PHY_GetSceneValueC(const AI_Word* args);
AI_Word AI_Function_PHY_SetStepAndIterations(const AI_Word* args);
AI_Word AI_Function_PHY_GetStepTime(const AI_Word* args);
AI_Word AI_Function_PHY_SetStepTimeB(const AI_Word* args);
AI_Word AI_Function_PHY_GetStepTimeB(const AI_Word* args);
AI_Word AI_Function_PHY_SetIterations(const AI_Word* args);
AI_Word AI_Function_PHY_GetIterations(const AI_Word* args);
AI_Word AI_Function_PHY_SetBodyMassCentreGlobal(const AI_Word* args);
AI_Word AI_Function_PHY_SetBodyMassCentre(const AI_Word* args);
AI_Word AI_Function_PHY_GetBodyMassCentre(const AI_Word* args);
AI_Word AI_Function_PHY_MoveBodyMassCentre(const AI_Word* args);
AI_Word AI_Function_PHY_SetBodySleepAngularVelocity(const AI_Word* args);
AI_Word AI_Function_PHY_SetBodySleepLinearVelocity(const AI_Word* args);
AI_Word AI_Function_PHY_HasPhysics(const AI_Word* args);
AI_Word AI_Function_PHY_UpdateBodyMassFromShapesB(const AI_Word* args);
AI_Word AI_Function_PHY_SetBodyFlag1(const AI_Word* args);
AI_Word AI_Function_PHY_GetBodyFlag1(const AI_Word* args);

// The character controller of the current object (PHY).
AI_Word AI_Function_PHY_MoveControllerMode2(const AI_Word* args);
// Five natives move the controller, and the mode is part of the name instead of an argument. They
// are declared in the order 2, 4, 3, 5, 1, with other controller natives in between.
AI_Word AI_Function_PHY_MoveControllerMode4(const AI_Word* args);
AI_Word AI_Function_PHY_SetControllerVector(const AI_Word* args);
AI_Word AI_Function_PHY_GetControllerVector(const AI_Word* args);
AI_Word AI_Function_PHY_HasController(const AI_Word* args);
AI_Word AI_Function_PHY_UpdateControllerShape(const AI_Word* args);
AI_Word AI_Function_PHY_SetControllerShapeValue(const AI_Word* args);
AI_Word AI_Function_PHY_MoveControllerMode3(const AI_Word* args);
AI_Word AI_Function_PHY_SetControllerGroupRange(const AI_Word* args);
AI_Word AI_Function_PHY_SetControllerGroups(const AI_Word* args);
AI_Word AI_Function_PHY_MoveControllerMode5(const AI_Word* args);
AI_Word AI_Function_PHY_CreateController(const AI_Word* args);
AI_Word AI_Function_PHY_GetControllerValue(const AI_Word* args);
AI_Word AI_Function_PHY_ReleaseController(const AI_Word* args);
AI_Word AI_Function_PHY_SetControllerPosition(const AI_Word* args);
AI_Word AI_Function_PHY_SetControllerSize(const AI_Word* args);
AI_Word AI_Function_PHY_SetControllerExtents(const AI_Word* args);
AI_Word AI_Function_PHY_SetControllerValueA(const AI_Word* args);
AI_Word AI_Function_PHY_SetControllerStep(const AI_Word* args);
AI_Word AI_Function_PHY_SetControllerValueB(const AI_Word* args);
AI_Word AI_Function_PHY_SetControllerWord(const AI_Word* args);
AI_Word AI_Function_PHY_SetControllerGroupBits(const AI_Word* args);
AI_Word AI_Function_PHY_GetControllerGroupBits(const AI_Word* args);
AI_Word AI_Function_PHY_SetControllerOffset(const AI_Word* args);
AI_Word AI_Function_PHY_GetControllerOffset(const AI_Word* args);
AI_Word AI_Function_PHY_GetControllerRequestedPosition(const AI_Word* args);
AI_Word AI_Function_PHY_GetControllerDisplacement(const AI_Word* args);
AI_Word AI_Function_PHY_SetUnusedValue(const AI_Word* args);
AI_Word AI_Function_PHY_IsCommandQueueDeferred(const AI_Word* args);
AI_Word AI_Function_PHY_GetControllerPosition(const AI_Word* args);
AI_Word AI_Function_PHY_MoveControllerMode1(const AI_Word* args);

// Collision shapes and joints of the current configuration (PHY).
AI_Word AI_Function_PHY_SetShapeFlag(const AI_Word* args);
AI_Word AI_Function_PHY_SetShapeCollision(const AI_Word* args);
AI_Word AI_Function_PHY_SetShapeValue6(const AI_Word* args);
AI_Word AI_Function_PHY_GetShapeSurfaceWord(const AI_Word* args);
// The low and the high mask are each set through three natives, which differ in how the shape is
// named: by id, by second id, or in the form without either suffix.
AI_Word AI_Function_PHY_SetShapeMaskLowById(const AI_Word* args);
AI_Word AI_Function_PHY_SetShapeMaskLowBySecondId(const AI_Word* args);
AI_Word AI_Function_PHY_SetShapeMaskLow(const AI_Word* args);
AI_Word AI_Function_PHY_SetShapeMaskHighById(const AI_Word* args);
AI_Word AI_Function_PHY_SetShapeMaskHighBySecondId(const AI_Word* args);
AI_Word AI_Function_PHY_SetShapeMaskHigh(const AI_Word* args);
// For the four mask getters the number of the mask is part of the name, so it is not among the
// arguments.
AI_Word AI_Function_PHY_GetShapeMask0(const AI_Word* args);
AI_Word AI_Function_PHY_GetShapeMask1(const AI_Word* args);
AI_Word AI_Function_PHY_GetShapeMask2(const AI_Word* args);
AI_Word AI_Function_PHY_GetShapeMask3(const AI_Word* args);
AI_Word AI_Function_PHY_GetShapeBody(const AI_Word* args);
AI_Word AI_Function_PHY_GetShapeDefinitionIndex(const AI_Word* args);
AI_Word AI_Function_PHY_SetShapeByte(const AI_Word* args);
AI_Word AI_Function_PHY_SetSphereRadius(const AI_Word* args);
AI_Word AI_Function_PHY_SetBoxSize(const AI_Word* args);
AI_Word AI_Function_PHY_SetCapsuleSize(const AI_Word* args);
AI_Word AI_Function_PHY_GetSphereRadius(const AI_Word* args);
AI_Word AI_Function_PHY_GetBoxSize(const AI_Word* args);
AI_Word AI_Function_PHY_GetCapsuleRadius(const AI_Word* args);
AI_Word AI_Function_PHY_GetCapsuleHeight(const AI_Word* args);
AI_Word AI_Function_PHY_GetJointCount(const AI_Word* args);
AI_Word AI_Function_PHY_GetReleasedJointCount(const AI_Word* args);
AI_Word AI_Function_PHY_GetJointInfo(const AI_Word* args);
AI_Word AI_Function_PHY_SetJointVectors(const AI_Word* args);
AI_Word AI_Function_PHY_SetJointVectorsB(const AI_Word* args);
AI_Word AI_Function_PHY_SetJointAxis(const AI_Word* args);
AI_Word AI_Function_PHY_GetJointAxis(const AI_Word* args);
AI_Word AI_Function_PHY_SetJointAnchor(const AI_Word* args);
AI_Word AI_Function_PHY_GetJointAnchor(const AI_Word* args);
AI_Word AI_Function_PHY_SetJointSpringEnabled(const AI_Word* args);
AI_Word AI_Function_PHY_SetJointSpringMotor(const AI_Word* args);
AI_Word AI_Function_PHY_SetJointEffector(const AI_Word* args);
AI_Word AI_Function_PHY_SetJointMaxForce(const AI_Word* args);
AI_Word AI_Function_PHY_GetJointMaxForce(const AI_Word* args);
AI_Word AI_Function_PHY_SetJointMaxTorque(const AI_Word* args);
AI_Word AI_Function_PHY_GetJointMaxTorque(const AI_Word* args);
AI_Word AI_Function_PHY_ReleaseJoint(const AI_Word* args);
AI_Word AI_Function_PHY_GetJointVectorA(const AI_Word* args);
AI_Word AI_Function_PHY_GetJointVectorB(const AI_Word* args);
AI_Word AI_Function_PHY_Nothing72F(const AI_Word* args);
AI_Word AI_Function_PHY_Nothing732(const AI_Word* args);

// Verlet soft objects built by AI code (VRL).
AI_Word AI_Function_VRL_CreateChain(const AI_Word* args);
AI_Word AI_Function_VRL_CreateSheet(const AI_Word* args);
AI_Word AI_Function_VRL_CreateBoneChain(const AI_Word* args);
AI_Word AI_Function_VRL_InitConstraint(const AI_Word* args);
AI_Word AI_Function_VRL_SetConstraintPoint(const AI_Word* args);
AI_Word AI_Function_VRL_SetConstraintPoints(const AI_Word* args);
AI_Word AI_Function_VRL_SetConstraintValues(const AI_Word* args);
AI_Word AI_Function_VRL_SetParticlePosition(const AI_Word* args);
AI_Word AI_Function_VRL_SetNibble(const AI_Word* args);
AI_Word AI_Function_VRL_SetValue(const AI_Word* args);

// Ragdoll templates and the current object's ragdoll (RAG).
AI_Word AI_Function_RAG_ReserveTemplate(const AI_Word* args);
AI_Word AI_Function_RAG_SelectTemplate(const AI_Word* args);
AI_Word AI_Function_RAG_DeselectTemplate(const AI_Word* args);
AI_Word AI_Function_RAG_SetBone(const AI_Word* args);
AI_Word AI_Function_RAG_SetBoneValues(const AI_Word* args);
AI_Word AI_Function_RAG_SetBoneFrame(const AI_Word* args);
AI_Word AI_Function_RAG_CreateRagdoll(const AI_Word* args);
AI_Word AI_Function_RAG_SetMode(const AI_Word* args);
AI_Word AI_Function_RAG_SetBytes(const AI_Word* args);
AI_Word AI_Function_RAG_SetImpulse(const AI_Word* args);
AI_Word AI_Function_RAG_SetTuningA(const AI_Word* args);
AI_Word AI_Function_RAG_SetTuningB(const AI_Word* args);
AI_Word AI_Function_RAG_SetBodyValue(const AI_Word* args);
AI_Word AI_Function_RAG_SetFlag5(const AI_Word* args);
AI_Word AI_Function_RAG_GetFlag6(const AI_Word* args);
AI_Word AI_Function_RAG_IsStateNot4(const AI_Word* args);
AI_Word AI_Function_RAG_Release(const AI_Word* args);
AI_Word AI_Function_RAG_GetBodyPosition(const AI_Word* args);
AI_Word AI_Function_RAG_Nothing8B8(const AI_Word* args);
AI_Word AI_Function_RAG_Nothing8B9(const AI_Word* args);

// The current object's collision info and set, its volume and ray casts (COL).
AI_Word AI_Function_COL_IsZoneDataValid(const AI_Word* args);
AI_Word AI_Function_COL_ChangeFlags(const AI_Word* args);
AI_Word AI_Function_COL_TestFlags(const AI_Word* args);
AI_Word AI_Function_COL_GetByteB(const AI_Word* args);
AI_Word AI_Function_COL_SetByteA(const AI_Word* args);
AI_Word AI_Function_COL_GetByteValue(const AI_Word* args);
AI_Word AI_Function_COL_HasClassValue(const AI_Word* args);
AI_Word AI_Function_COL_GetClassValue(const AI_Word* args);
AI_Word AI_Function_COL_SetClassAngle(const AI_Word* args);
AI_Word AI_Function_COL_GetFirstContact(const AI_Word* args);
AI_Word AI_Function_COL_GetSecondContact(const AI_Word* args);
AI_Word AI_Function_COL_SetValueA(const AI_Word* args);
AI_Word AI_Function_COL_SetValueB(const AI_Word* args);
AI_Word AI_Function_COL_SetValueC(const AI_Word* args);
AI_Word AI_Function_COL_GetVectorA(const AI_Word* args);
AI_Word AI_Function_COL_GetVectorB(const AI_Word* args);
AI_Word AI_Function_COL_GetByteC(const AI_Word* args);
AI_Word AI_Function_COL_GetArrayByte(const AI_Word* args);
AI_Word AI_Function_COL_GetWord(const AI_Word* args);
AI_Word AI_Function_COL_GetVectorC(const AI_Word* args);
AI_Word AI_Function_COL_SetVectorC(const AI_Word* args);
AI_Word AI_Function_COL_GetSetEntryCount(const AI_Word* args);
AI_Word AI_Function_COL_FindNextSetEntry(const AI_Word* args);
AI_Word AI_Function_COL_IsPointInside(const AI_Word* args);
AI_Word AI_Function_COL_IsObjectInside(const AI_Word* args);
AI_Word AI_Function_COL_IsOverlapping(const AI_Word* args);
AI_Word AI_Function_COL_RayHitsAny(const AI_Word* args);
AI_Word AI_Function_COL_RayClosestObject(const AI_Word* args);
AI_Word AI_Function_COL_RayClosestShapeId(const AI_Word* args);
AI_Word AI_Function_COL_GetLastClosestShapeId(const AI_Word* args);
AI_Word AI_Function_COL_RayCastAll(const AI_Word* args);
AI_Word AI_Function_COL_RayCastAllArray(const AI_Word* args);
AI_Word AI_Function_COL_RayNearest(const AI_Word* args);
AI_Word AI_Function_COL_RayNearestArray(const AI_Word* args);
AI_Word AI_Function_COL_GetHit(const AI_Word* args);
AI_Word AI_Function_COL_ResetSphereQuery(const AI_Word* args);
AI_Word AI_Function_COL_GetSphereQueryEntry(const AI_Word* args);
AI_Word AI_Function_COL_AimScore(const AI_Word* args);
AI_Word AI_Function_COL_UtilCapsuleTest(const AI_Word* args);

// Traces and console (DBG).
AI_Word AI_Function_DBG_NopA(const AI_Word* args);
AI_Word AI_Function_DBG_Print(const AI_Word* args);
AI_Word AI_Function_DBG_Zero12(const AI_Word* args);
AI_Word AI_Function_DBG_MinusOne15(const AI_Word* args);
AI_Word AI_Function_DBG_Identity(const AI_Word* args);
AI_Word AI_Function_DBG_True(const AI_Word* args);
AI_Word AI_Function_DBG_GetWorldName(const AI_Word* args);
AI_Word AI_Function_DBG_GetViewportWidth(const AI_Word* args);
AI_Word AI_Function_DBG_GetViewportHeight(const AI_Word* args);
// GFX_SetLowerTextureRes is declared further down under its own tag. They are two symbols and need
// two entries.
AI_Word AI_Function_DBG_SetLowerTextureRes(const AI_Word* args);

// Pads, force feedback, raw keys, key bindings and the keyboard layout (INP).
const AI_st_NativePair* AI_fn_pNativesINP(size_t* pCount);
AI_Word AI_Function_INP_GetInputByte(const AI_Word* args);
AI_Word AI_Function_INP_GetInputFloat(const AI_Word* args);
AI_Word AI_Function_INP_GetInputAux(const AI_Word* args);
AI_Word AI_Function_INP_IsInputFlagged(const AI_Word* args);
AI_Word AI_Function_INP_SetInputFlag(const AI_Word* args);
AI_Word AI_Function_INP_GetInputKind(const AI_Word* args);
AI_Word AI_Function_INP_SetDeadZone(const AI_Word* args);
AI_Word AI_Function_INP_GetDeviceType(const AI_Word* args);
AI_Word AI_Function_INP_GetDeviceKind(const AI_Word* args);
AI_Word AI_Function_INP_IsDeviceReady(const AI_Word* args);
AI_Word AI_Function_INP_IsDeviceFlagged(const AI_Word* args);
AI_Word AI_Function_INP_SetDeviceFlag(const AI_Word* args);
AI_Word AI_Function_INP_GetFirstPort(const AI_Word* args);
AI_Word AI_Function_INP_RefreshDevices(const AI_Word* args);
AI_Word AI_Function_INP_PlayForceFeedback(const AI_Word* args);
AI_Word AI_Function_INP_PauseForceFeedback(const AI_Word* args);
AI_Word AI_Function_INP_ResumeForceFeedback(const AI_Word* args);
AI_Word AI_Function_INP_SetForceFeedback(const AI_Word* args);
AI_Word AI_Function_INP_SetForceFeedbackScale(const AI_Word* args);
AI_Word AI_Function_INP_IsForceFeedbackActive(const AI_Word* args);
AI_Word AI_Function_INP_SetKeyBinding(const AI_Word* args);
AI_Word AI_Function_INP_GetKeyBinding(const AI_Word* args);
AI_Word AI_Function_INP_GetRawKey(const AI_Word* args);
AI_Word AI_Function_INP_SetMouseOption(const AI_Word* args);
AI_Word AI_Function_INP_GetMouseOption(const AI_Word* args);
AI_Word AI_Function_INP_GetKeyboardLayout(const AI_Word* args);
// Frame, game and real time, the time scale, the 16 timers and the date (TIM).
const AI_st_NativePair* AI_fn_pNativesTIM(size_t* pCount);
AI_Word AI_Function_TIM_GetFrameTime(const AI_Word* args);
AI_Word AI_Function_TIM_GetRenderTime(const AI_Word* args);
AI_Word AI_Function_TIM_GetRealTime(const AI_Word* args);
AI_Word AI_Function_TIM_GetFrameWord(const AI_Word* args);
AI_Word AI_Function_TIM_GetMaxFrameTime(const AI_Word* args);
AI_Word AI_Function_TIM_Nop(const AI_Word* args);
AI_Word AI_Function_TIM_SetTimeScale(const AI_Word* args);
AI_Word AI_Function_TIM_GetTimeScale(const AI_Word* args);
AI_Word AI_Function_TIM_GetGameTime(const AI_Word* args);
AI_Word AI_Function_TIM_GetWorldFrame(const AI_Word* args);
AI_Word AI_Function_TIM_SetTimer(const AI_Word* args);
AI_Word AI_Function_TIM_PauseTimer(const AI_Word* args);
AI_Word AI_Function_TIM_ResumeTimer(const AI_Word* args);
AI_Word AI_Function_TIM_GetTimer(const AI_Word* args);
AI_Word AI_Function_TIM_GetDate(const AI_Word* args);
AI_Word AI_Function_TIM_SplitDate(const AI_Word* args);

// The current object (OBJ). Vectors and matrices pass by address; a vector
// or matrix result buffer is the first word.
AI_Word AI_Function_OBJ_SetIdentityFlags(const AI_Word* args);
// Flags come in four groups: identity, control, status and user. Each has a set and a test native,
// so a mask meant for one group says nothing about the others.
AI_Word AI_Function_OBJ_TestIdentityFlags(const AI_Word* args);
AI_Word AI_Function_OBJ_SetControlFlags(const AI_Word* args);
AI_Word AI_Function_OBJ_TestControlFlags(const AI_Word* args);
AI_Word AI_Function_OBJ_SetStatusFlags(const AI_Word* args);
AI_Word AI_Function_OBJ_TestStatusFlags(const AI_Word* args);
AI_Word AI_Function_OBJ_SetUserFlags(const AI_Word* args);
AI_Word AI_Function_OBJ_TestUserFlags(const AI_Word* args);
AI_Word AI_Function_OBJ_GetCurrentObject(const AI_Word* args);
AI_Word AI_Function_OBJ_GetKey(const AI_Word* args);
AI_Word AI_Function_OBJ_Nop(const AI_Word* args);
AI_Word AI_Function_OBJ_False(const AI_Word* args);
AI_Word AI_Function_OBJ_Destroy(const AI_Word* args);
AI_Word AI_Function_OBJ_Reset(const AI_Word* args);
// The vector is written to the address in args[0]. Its three floats lie 4 bytes apart, so x is at
// byte 0, y at 4 and z at 8, the layout the axis sort keys also read.
AI_Word AI_Function_OBJ_GetPosition(const AI_Word* args);
AI_Word AI_Function_OBJ_GetInitialPosition(const AI_Word* args);
AI_Word AI_Function_OBJ_SetPosition(const AI_Word* args);
AI_Word AI_Function_OBJ_SetPositionNotify(const AI_Word* args);
AI_Word AI_Function_OBJ_GetAxisX(const AI_Word* args);
AI_Word AI_Function_OBJ_GetAxisY(const AI_Word* args);
AI_Word AI_Function_OBJ_GetAxisZ(const AI_Word* args);
AI_Word AI_Function_OBJ_GetMatrix(const AI_Word* args);
AI_Word AI_Function_OBJ_SetMatrix(const AI_Word* args);
AI_Word AI_Function_OBJ_SetMatrixNotify(const AI_Word* args);
AI_Word AI_Function_OBJ_CopyTransform(const AI_Word* args);
AI_Word AI_Function_OBJ_RefreshWorldTransform(const AI_Word* args);
AI_Word AI_Function_OBJ_RotateLocalX(const AI_Word* args);
AI_Word AI_Function_OBJ_RotateLocalY(const AI_Word* args);
AI_Word AI_Function_OBJ_RotateLocalZ(const AI_Word* args);
AI_Word AI_Function_OBJ_RotateX(const AI_Word* args);
AI_Word AI_Function_OBJ_RotateY(const AI_Word* args);
AI_Word AI_Function_OBJ_RotateZ(const AI_Word* args);
AI_Word AI_Function_OBJ_SetDirection(const AI_Word* args);
AI_Word AI_Function_OBJ_SetUpAxis(const AI_Word* args);
AI_Word AI_Function_OBJ_GetMaxScale(const AI_Word* args);
AI_Word AI_Function_OBJ_GetScale(const AI_Word* args);
AI_Word AI_Function_OBJ_GetBoxMin(const AI_Word* args);
AI_Word AI_Function_OBJ_GetBoxMax(const AI_Word* args);
AI_Word AI_Function_OBJ_SetBox(const AI_Word* args);
AI_Word AI_Function_OBJ_GetBoxSizeX(const AI_Word* args);
AI_Word AI_Function_OBJ_GetBoxSizeY(const AI_Word* args);
AI_Word AI_Function_OBJ_GetBoxSizeZ(const AI_Word* args);
AI_Word AI_Function_OBJ_GetBoxDiagonal(const AI_Word* args);
AI_Word AI_Function_OBJ_GetBoxCentre(const AI_Word* args);
AI_Word AI_Function_OBJ_GetOrientedAxis0(const AI_Word* args);
AI_Word AI_Function_OBJ_GetOrientedAxis1(const AI_Word* args);
AI_Word AI_Function_OBJ_GetOrientedAxis2(const AI_Word* args);
AI_Word AI_Function_OBJ_GetOrientedCentre(const AI_Word* args);
AI_Word AI_Function_OBJ_GetHalfExtents(const AI_Word* args);
AI_Word AI_Function_OBJ_GetHalfExtentX(const AI_Word* args);
AI_Word AI_Function_OBJ_GetHalfExtentY(const AI_Word* args);
AI_Word AI_Function_OBJ_GetHalfExtentZ(const AI_Word* args);
AI_Word AI_Function_OBJ_GetModelWidth(const AI_Word* args);
AI_Word AI_Function_OBJ_GetModelHeight(const AI_Word* args);
AI_Word AI_Function_OBJ_GetVisualSize(const AI_Word* args);
AI_Word AI_Function_OBJ_SetInWorldList(const AI_Word* args);
AI_Word AI_Function_OBJ_SetWorldListValue(const AI_Word* args);
AI_Word AI_Function_OBJ_SetDistanceClassHigh(const AI_Word* args);
AI_Word AI_Function_OBJ_SetDistanceClassLow(const AI_Word* args);
AI_Word AI_Function_OBJ_GetViewportIndex(const AI_Word* args);
AI_Word AI_Function_OBJ_DistanceToReference(const AI_Word* args);
AI_Word AI_Function_OBJ_VectorToReference(const AI_Word* args);
AI_Word AI_Function_OBJ_GetGroupCount(const AI_Word* args);
AI_Word AI_Function_OBJ_GetGroupMember(const AI_Word* args);
AI_Word AI_Function_OBJ_GetExtFlags(const AI_Word* args);
AI_Word AI_Function_OBJ_GetExtValue(const AI_Word* args);
AI_Word AI_Function_OBJ_SetExtFlag(const AI_Word* args);
AI_Word AI_Function_OBJ_ClearExtFlag(const AI_Word* args);
AI_Word AI_Function_OBJ_SetVisualFlags(const AI_Word* args);
AI_Word AI_Function_OBJ_SetOpacity(const AI_Word* args);
AI_Word AI_Function_OBJ_GetOpacity(const AI_Word* args);
// Twelve text natives follow one pattern: set or create; from an integer, an 8-bit text or a wide
// text; with or without At. A text argument is released to the pool once read, so a script must
// not use the same text word for a second call.
AI_Word AI_Function_OBJ_SetTextInt(const AI_Word* args);
AI_Word AI_Function_OBJ_SetTextIntAt(const AI_Word* args);
AI_Word AI_Function_OBJ_SetText(const AI_Word* args);
AI_Word AI_Function_OBJ_SetTextAt(const AI_Word* args);
AI_Word AI_Function_OBJ_SetWideText(const AI_Word* args);
AI_Word AI_Function_OBJ_SetWideTextAt(const AI_Word* args);
AI_Word AI_Function_OBJ_AlignText(const AI_Word* args);
AI_Word AI_Function_OBJ_CreateTextInt(const AI_Word* args);
AI_Word AI_Function_OBJ_CreateTextIntAt(const AI_Word* args);
AI_Word AI_Function_OBJ_CreateText(const AI_Word* args);
AI_Word AI_Function_OBJ_CreateTextAt(const AI_Word* args);
AI_Word AI_Function_OBJ_CreateWideText(const AI_Word* args);
AI_Word AI_Function_OBJ_CreateWideTextAt(const AI_Word* args);
AI_Word AI_Function_OBJ_CreateHere(const AI_Word* args);
AI_Word AI_Function_OBJ_Clone(const AI_Word* args);
AI_Word AI_Function_OBJ_CloneFromWorld(const AI_Word* args);
AI_Word AI_Function_OBJ_CollectInRadius(const AI_Word* args);
AI_Word AI_Function_OBJ_SetZoneSegment(const AI_Word* args);
AI_Word AI_Function_OBJ_GetScreenBoxMin(const AI_Word* args);
AI_Word AI_Function_OBJ_GetScreenBoxMax(const AI_Word* args);
AI_Word AI_Function_OBJ_PlaceAtScreenPoint(const AI_Word* args);
AI_Word AI_Function_OBJ_GetBigfileKey(const AI_Word* args);
AI_Word AI_Function_OBJ_GetLoadedObject(const AI_Word* args);

// Path requests of the current object's navigation object (NAV).
// Overlap walks and zone masks (COL).
AI_Word AI_Function_COL_StartOverlapScan(const AI_Word* args);
AI_Word AI_Function_COL_HoldOverlapScan(const AI_Word* args);
AI_Word AI_Function_COL_IsOverlapScanDone(const AI_Word* args);
AI_Word AI_Function_COL_GetOverlapObject(const AI_Word* args);
AI_Word AI_Function_COL_GetZoneContactValue(const AI_Word* args);
AI_Word AI_Function_COL_NextBoxOverlap(const AI_Word* args);
AI_Word AI_Function_COL_NextBoxOverlapWithAnyIdentity(const AI_Word* args);
AI_Word AI_Function_COL_NextBoxOverlapWithAllIdentity(const AI_Word* args);
AI_Word AI_Function_COL_NextBoxOverlapWithStatus(const AI_Word* args);
AI_Word AI_Function_COL_NextBoxOverlapIfOwnFlags(const AI_Word* args);
AI_Word AI_Function_COL_NextBoxOverlapOfKind(const AI_Word* args);
AI_Word AI_Function_COL_NextZoneContact(const AI_Word* args);
AI_Word AI_Function_COL_NextZoneContactWithIdentity(const AI_Word* args);
AI_Word AI_Function_COL_TestZoneMaskA(const AI_Word* args);
AI_Word AI_Function_COL_ChangeZoneMaskA(const AI_Word* args);
AI_Word AI_Function_COL_TestZoneMaskB(const AI_Word* args);
AI_Word AI_Function_COL_ChangeZoneMaskB(const AI_Word* args);
AI_Word AI_Function_COL_SetZoneByte(const AI_Word* args);
AI_Word AI_Function_COL_GetZoneByte(const AI_Word* args);
AI_Word AI_Function_COL_SetZoneWord(const AI_Word* args);
AI_Word AI_Function_COL_GetZoneWord(const AI_Word* args);
// Geometry tests (GEO and COL).
AI_Word AI_Function_GEO_Nothing21C(const AI_Word* args);
AI_Word AI_Function_GEO_IsWithinDistance(const AI_Word* args);
AI_Word AI_Function_GEO_Nothing21E(const AI_Word* args);
AI_Word AI_Function_GEO_IsPointInBox(const AI_Word* args);
AI_Word AI_Function_GEO_IsPointInCapsule(const AI_Word* args);
AI_Word AI_Function_GEO_Nothing221(const AI_Word* args);
AI_Word AI_Function_GEO_Nothing223(const AI_Word* args);
AI_Word AI_Function_GEO_SegmentHitsSphere(const AI_Word* args);
AI_Word AI_Function_GEO_Nothing225(const AI_Word* args);
AI_Word AI_Function_COL_SegmentHitsBox(const AI_Word* args);
AI_Word AI_Function_COL_SegmentHitsSegment(const AI_Word* args);
AI_Word AI_Function_COL_Nothing3EA(const AI_Word* args);
AI_Word AI_Function_COL_Nothing3EB(const AI_Word* args);
AI_Word AI_Function_COL_SpherePenetration(const AI_Word* args);
AI_Word AI_Function_COL_SphereContactTimes(const AI_Word* args);
AI_Word AI_Function_COL_Nothing3EE(const AI_Word* args);
AI_Word AI_Function_COL_SphereHitsBox(const AI_Word* args);
AI_Word AI_Function_COL_SphereHitsCapsule(const AI_Word* args);
AI_Word AI_Function_COL_Nothing3F1(const AI_Word* args);
AI_Word AI_Function_COL_SphereHitsTriangles(const AI_Word* args);
AI_Word AI_Function_COL_Nothing3F3(const AI_Word* args);
AI_Word AI_Function_COL_Nothing3F4(const AI_Word* args);
AI_Word AI_Function_COL_Nothing3F5(const AI_Word* args);
AI_Word AI_Function_COL_Nothing3F6(const AI_Word* args);
AI_Word AI_Function_COL_Nothing3F7(const AI_Word* args);
AI_Word AI_Function_COL_BoxHitsBox(const AI_Word* args);
AI_Word AI_Function_COL_BoxHitsSegment(const AI_Word* args);
AI_Word AI_Function_COL_Nothing3FA(const AI_Word* args);
AI_Word AI_Function_COL_BoxHitsTriangles(const AI_Word* args);
AI_Word AI_Function_COL_CapsuleHitsCapsule(const AI_Word* args);
AI_Word AI_Function_COL_Nothing3FD(const AI_Word* args);
AI_Word AI_Function_COL_CapsuleHitsTriangles(const AI_Word* args);
// Navigation objects and networks (NAV).
AI_Word AI_Function_NAV_SetObstacleActive(const AI_Word* args);
AI_Word AI_Function_NAV_SetPathRadius(const AI_Word* args);
AI_Word AI_Function_NAV_SetShapeFlagBit(const AI_Word* args);
AI_Word AI_Function_NAV_SetGroup(const AI_Word* args);
AI_Word AI_Function_NAV_GetGroup(const AI_Word* args);
AI_Word AI_Function_NAV_SetTypeMask(const AI_Word* args);
AI_Word AI_Function_NAV_ChangeTypeMask(const AI_Word* args);
AI_Word AI_Function_NAV_GetTypeMask(const AI_Word* args);
AI_Word AI_Function_NAV_TestTypeMask(const AI_Word* args);
AI_Word AI_Function_NAV_GetGroupB(const AI_Word* args);
AI_Word AI_Function_NAV_GetTypeMaskB(const AI_Word* args);
AI_Word AI_Function_NAV_TestTypeMaskB(const AI_Word* args);
AI_Word AI_Function_NAV_GetElement(const AI_Word* args);
AI_Word AI_Function_NAV_GetPosition(const AI_Word* args);
AI_Word AI_Function_NAV_GetElementTime(const AI_Word* args);
AI_Word AI_Function_NAV_GetNearestBoundary(const AI_Word* args);
AI_Word AI_Function_NAV_SetUserRef1(const AI_Word* args);
AI_Word AI_Function_NAV_GetUserRef1(const AI_Word* args);
AI_Word AI_Function_NAV_SetUserRef2(const AI_Word* args);
AI_Word AI_Function_NAV_GetUserRef2(const AI_Word* args);
AI_Word AI_Function_NAV_RequestPath(const AI_Word* args);
AI_Word AI_Function_NAV_TakePathPoints(const AI_Word* args);
AI_Word AI_Function_NAV_GetPathStatus(const AI_Word* args);
AI_Word AI_Function_NAV_GetWayPointInfo(const AI_Word* args);
AI_Word AI_Function_NAV_AddGoal(const AI_Word* args);
AI_Word AI_Function_NAV_SetNetworkMask(const AI_Word* args);
AI_Word AI_Function_NAV_GetElementOrNearest(const AI_Word* args);
AI_Word AI_Function_NAV_SetSearchSteps(const AI_Word* args);
AI_Word AI_Function_NAV_SetRequestFlag(const AI_Word* args);
AI_Word AI_Function_NAV_GetValue16(const AI_Word* args);
AI_Word AI_Function_NAV_SetValue16(const AI_Word* args);
AI_Word AI_Function_NAV_GetNetworkMembers(const AI_Word* args);
AI_Word AI_Function_NAV_GetNetworkId(const AI_Word* args);
AI_Word AI_Function_NAV_GetShapeType(const AI_Word* args);
AI_Word AI_Function_NAV_TestShapeType(const AI_Word* args);
AI_Word AI_Function_NAV_SetShapeColour(const AI_Word* args);
AI_Word AI_Function_NAV_ChangeShapeColour(const AI_Word* args);
AI_Word AI_Function_NAV_GetShapeColour(const AI_Word* args);
AI_Word AI_Function_NAV_GetShapeColourB(const AI_Word* args);
AI_Word AI_Function_NAV_TestShapeColour(const AI_Word* args);
AI_Word AI_Function_NAV_TestShapeColourB(const AI_Word* args);
AI_Word AI_Function_NAV_FindNetworksById(const AI_Word* args);
AI_Word AI_Function_NAV_GetVertexPosition(const AI_Word* args);
AI_Word AI_Function_NAV_FindOutlineCrossing(const AI_Word* args);
AI_Word AI_Function_NAV_EstimatePathLength(const AI_Word* args);
AI_Word AI_Function_NAV_GetEdgeLink(const AI_Word* args);
AI_Word AI_Function_NAV_GetTangentVertices(const AI_Word* args);
AI_Word AI_Function_NAV_ClipCircle(const AI_Word* args);
AI_Word AI_Function_NAV_FindNetworkAtPosition(const AI_Word* args);
AI_Word AI_Function_NAV_GetPreviousVertex(const AI_Word* args);
AI_Word AI_Function_NAV_GetNextVertex(const AI_Word* args);
AI_Word AI_Function_NAV_GetEdgeInfo(const AI_Word* args);
AI_Word AI_Function_NAV_FindVerticesInSphere(const AI_Word* args);
AI_Word AI_Function_NAV_FindNearestEdge(const AI_Word* args);
AI_Word AI_Function_NAV_GetDistanceToEdges(const AI_Word* args);
AI_Word AI_Function_NAV_HasEdgeLink(const AI_Word* args);
AI_Word AI_Function_NAV_FindNearestNetworkPoint(const AI_Word* args);
AI_Word AI_Function_NAV_SetEdgeFlagBit(const AI_Word* args);
AI_Word AI_Function_NAV_FindNearestNetwork(const AI_Word* args);
AI_Word AI_Function_NAV_GetInnerPoint(const AI_Word* args);
AI_Word AI_Function_NAV_IsShapeIdValid(const AI_Word* args);
AI_Word AI_Function_NAV_KeepAwayFromOutline(const AI_Word* args);
AI_Word AI_Function_NAV_IsOnNetwork(const AI_Word* args);
// Eleven such prototypes stand in a row, with suffixes that count in hexadecimal from ACB over ACF
// and AD0 to AD5. EmptyAD9 stands apart from them.
AI_Word AI_Function_NAV_EmptyACB(const AI_Word* args);
AI_Word AI_Function_NAV_EmptyACC(const AI_Word* args);
AI_Word AI_Function_NAV_EmptyACD(const AI_Word* args);
AI_Word AI_Function_NAV_EmptyACE(const AI_Word* args);
AI_Word AI_Function_NAV_EmptyACF(const AI_Word* args);
AI_Word AI_Function_NAV_EmptyAD0(const AI_Word* args);
AI_Word AI_Function_NAV_EmptyAD1(const AI_Word* args);
AI_Word AI_Function_NAV_EmptyAD2(const AI_Word* args);
AI_Word AI_Function_NAV_EmptyAD3(const AI_Word* args);
AI_Word AI_Function_NAV_EmptyAD4(const AI_Word* args);
AI_Word AI_Function_NAV_EmptyAD5(const AI_Word* args);
AI_Word AI_Function_NAV_ProjectPointOnNetwork(const AI_Word* args);
AI_Word AI_Function_NAV_EmptyAD9(const AI_Word* args);
AI_Word AI_Function_NAV_GetShape(const AI_Word* args);
AI_Word AI_Function_NAV_AddObstacleDisc(const AI_Word* args);
AI_Word AI_Function_NAV_PushOutOfDiscs(const AI_Word* args);
AI_Word AI_Function_NAV_FindPathAroundDiscs(const AI_Word* args);
AI_Word AI_Function_NAV_IsAvailable(const AI_Word* args);

// Worlds (WOR): requests by key, the current world's settings and objects.
AI_Word AI_Function_WOR_LoadWorld(const AI_Word* args);
AI_Word AI_Function_WOR_LoadWorldWithKeys(const AI_Word* args);
AI_Word AI_Function_WOR_IsWorldLoaded(const AI_Word* args);
AI_Word AI_Function_WOR_SwitchToWorld(const AI_Word* args);
AI_Word AI_Function_WOR_UnloadWorld(const AI_Word* args);
AI_Word AI_Function_WOR_IncludeWorld(const AI_Word* args);
AI_Word AI_Function_WOR_IsWorldIncluded(const AI_Word* args);
AI_Word AI_Function_WOR_ExcludeWorld(const AI_Word* args);
AI_Word AI_Function_WOR_RestartWorld(const AI_Word* args);
AI_Word AI_Function_WOR_RestartWorldKeepAttached(const AI_Word* args);
AI_Word AI_Function_WOR_GetRestartKey(const AI_Word* args);
AI_Word AI_Function_WOR_IsRequestDone(const AI_Word* args);
AI_Word AI_Function_WOR_IsLoaderIdle(const AI_Word* args);
AI_Word AI_Function_WOR_GetLoadedRecord(const AI_Word* args);
AI_Word AI_Function_WOR_GetIncludedWorlds(const AI_Word* args);
AI_Word AI_Function_WOR_GetAttachedWorlds(const AI_Word* args);
AI_Word AI_Function_WOR_SetAttachedWorldKeys(const AI_Word* args);
AI_Word AI_Function_WOR_GetWorldKey(const AI_Word* args);
AI_Word AI_Function_WOR_SetWorldAliasKey(const AI_Word* args);
AI_Word AI_Function_WOR_GetLoadedWorldCount(const AI_Word* args);
AI_Word AI_Function_WOR_GetLoadedWorldLocation(const AI_Word* args);
AI_Word AI_Function_WOR_GetCurrentWorldLocation(const AI_Word* args);
AI_Word AI_Function_WOR_SetMainObject(const AI_Word* args);
AI_Word AI_Function_WOR_GetMainObject(const AI_Word* args);
AI_Word AI_Function_WOR_GetMainObjectPosition(const AI_Word* args);
AI_Word AI_Function_WOR_HasObjectGroup(const AI_Word* args);
AI_Word AI_Function_WOR_GetGroupObject(const AI_Word* args);
AI_Word AI_Function_WOR_FindObjectsOfModel(const AI_Word* args);
AI_Word AI_Function_WOR_FindObjects(const AI_Word* args);
AI_Word AI_Function_WOR_DeleteObjects(const AI_Word* args);
AI_Word AI_Function_WOR_ForceFullActivation(const AI_Word* args);
AI_Word AI_Function_WOR_PauseWorld(const AI_Word* args);
AI_Word AI_Function_WOR_PauseWorldMask(const AI_Word* args);
AI_Word AI_Function_WOR_ResumeWorld(const AI_Word* args);
AI_Word AI_Function_WOR_AddPauseEntry(const AI_Word* args);
AI_Word AI_Function_WOR_KeepRunningInPause(const AI_Word* args);
// Fog start, density and colour each have a set, a get and a blend native. The fog mode has just a
// getter here.
AI_Word AI_Function_WOR_SetFogStart(const AI_Word* args);
AI_Word AI_Function_WOR_GetFogStart(const AI_Word* args);
AI_Word AI_Function_WOR_BlendFogStart(const AI_Word* args);
AI_Word AI_Function_WOR_SetFogDensity(const AI_Word* args);
AI_Word AI_Function_WOR_GetFogDensity(const AI_Word* args);
AI_Word AI_Function_WOR_BlendFogDensity(const AI_Word* args);
AI_Word AI_Function_WOR_SetFogColor(const AI_Word* args);
AI_Word AI_Function_WOR_GetFogColor(const AI_Word* args);
AI_Word AI_Function_WOR_BlendFogColor(const AI_Word* args);
AI_Word AI_Function_WOR_GetFogMode(const AI_Word* args);
AI_Word AI_Function_WOR_SetDayTimeBlend(const AI_Word* args);
AI_Word AI_Function_WOR_GetDayTimeBlend(const AI_Word* args);

// Messages (MSG): message ids 0 to 999, argument indexes from 0.
AI_Word AI_Function_MSG_BeginDefinition(const AI_Word* args);   // message
// The natives that add arguments belong between MSG_BeginDefinition, which names the message, and
// MSG_EndDefinition. The type is part of the name, from 1 to 6, and MSG_AddStreamArg adds the
// stream.
AI_Word AI_Function_MSG_AddArgType1(const AI_Word* args);
AI_Word AI_Function_MSG_EndDefinition(const AI_Word* args);
// Track 255 stands for the running track, so 255 cannot serve as the number of a particular one.
// The three arguments are args[0] to args[2] in the order given.
AI_Word AI_Function_MSG_RegisterReceiver(const AI_Word* args);  // message, parameter, track (255: running): receiver
// An object list of 0 does not mean nobody: it addresses all receivers. A script that passes a
// null list by accident reaches everyone, so it should test its list before the call.
AI_Word AI_Function_MSG_Send(const AI_Word* args);              // message, object list (0: all), count, filter: served
// The answer belongs to the send in progress, so a receiver that needs the sender later has to
// store it while it handles the message.
AI_Word AI_Function_MSG_GetSender(const AI_Word* args);         // the sender of the send in progress
// Arguments count from 0: a message defined with three arguments uses the indexes 0, 1 and 2, and
// index 3 is already outside.
AI_Word AI_Function_MSG_GetIntArg(const AI_Word* args);         // message, index: value
AI_Word AI_Function_MSG_SetIntArg(const AI_Word* args);         // message, index, value
AI_Word AI_Function_MSG_GetIntArgB(const AI_Word* args);
AI_Word AI_Function_MSG_GetIntArgC(const AI_Word* args);
// The value travels as the bits of a float: 1.5 arrives as 0x3FC00000. Reading that word as an
// integer would give 1069547520.
AI_Word AI_Function_MSG_GetFloatArg(const AI_Word* args);
AI_Word AI_Function_MSG_SetIntArgB(const AI_Word* args);
// Writing and reading a stream have the same six kinds: byte, int, the second int form, float,
// vector and matrix. The position resets are separate too, one for writing and one for reading.
AI_Word AI_Function_MSG_WriteStreamIntB(const AI_Word* args);
AI_Word AI_Function_MSG_WriteStreamFloat(const AI_Word* args);
AI_Word AI_Function_MSG_ReadStreamIntB(const AI_Word* args);
AI_Word AI_Function_MSG_ReadStreamFloat(const AI_Word* args);
AI_Word AI_Function_MSG_AddArgType2(const AI_Word* args);
AI_Word AI_Function_MSG_AddArgType3(const AI_Word* args);
AI_Word AI_Function_MSG_AddArgType4(const AI_Word* args);
AI_Word AI_Function_MSG_AddArgType5(const AI_Word* args);
AI_Word AI_Function_MSG_AddArgType6(const AI_Word* args);
AI_Word AI_Function_MSG_AddStreamArg(const AI_Word* args);
AI_Word AI_Function_MSG_IsDefined(const AI_Word* args);
AI_Word AI_Function_MSG_UnregisterReceiver(const AI_Word* args);
// The plain send takes an address and a count; this form takes an array. EVT_PostToObjects and
// EVT_PostToArray show the same pair for events.
AI_Word AI_Function_MSG_SendToArray(const AI_Word* args);
AI_Word AI_Function_MSG_GetCurrentMessage(const AI_Word* args);
AI_Word AI_Function_MSG_IsHandlingMessage(const AI_Word* args);
AI_Word AI_Function_MSG_GetTrackProcedure(const AI_Word* args);
AI_Word AI_Function_MSG_SetFloatArg(const AI_Word* args);
AI_Word AI_Function_MSG_GetVectorArg(const AI_Word* args);
AI_Word AI_Function_MSG_SetVectorArg(const AI_Word* args);
AI_Word AI_Function_MSG_SetBlockArg(const AI_Word* args);
AI_Word AI_Function_MSG_CopyBlockArg(const AI_Word* args);
AI_Word AI_Function_MSG_PushBlockArg(const AI_Word* args);
AI_Word AI_Function_MSG_SetStringArg(const AI_Word* args);
AI_Word AI_Function_MSG_ResetStreamWrite(const AI_Word* args);
AI_Word AI_Function_MSG_ResetStreamRead(const AI_Word* args);
AI_Word AI_Function_MSG_WriteStreamByte(const AI_Word* args);
AI_Word AI_Function_MSG_WriteStreamInt(const AI_Word* args);
AI_Word AI_Function_MSG_WriteStreamVector(const AI_Word* args);
AI_Word AI_Function_MSG_WriteStreamMatrix(const AI_Word* args);
AI_Word AI_Function_MSG_ReadStreamByte(const AI_Word* args);
AI_Word AI_Function_MSG_ReadStreamInt(const AI_Word* args);
AI_Word AI_Function_MSG_ReadStreamVector(const AI_Word* args);
AI_Word AI_Function_MSG_ReadStreamMatrix(const AI_Word* args);

// Video players (VID): keys of the video manager; floats as their bits.
AI_Word AI_Function_VID_CreatePlayer(const AI_Word* args);      // name record (address), unread, frame limit, flags: key
// Takes the key that VID_CreatePlayer returned. The video natives name a player by key and not by
// pointer, so a script holds no address of the player itself.
AI_Word AI_Function_VID_Play(const AI_Word* args);              // key, loop byte
AI_Word AI_Function_VID_Pause(const AI_Word* args);             // key
AI_Word AI_Function_VID_Resume(const AI_Word* args);            // key
AI_Word AI_Function_VID_Stop(const AI_Word* args);              // key
AI_Word AI_Function_VID_Stop2(const AI_Word* args);             // key: as VID_Stop
AI_Word AI_Function_VID_StopAll(const AI_Word* args);
// The last two arguments are slot, then layer. VID_SetSecondMaterial takes them the other way
// round, so copying a call from one to the other swaps the two without an error from the compiler.
AI_Word AI_Function_VID_SetMaterial(const AI_Word* args);       // key, material, slot, layer
// args[2] is the layer and args[3] the slot here, the reverse of VID_SetMaterial.
AI_Word AI_Function_VID_SetSecondMaterial(const AI_Word* args); // key, material, layer, slot
// The level is in decibels, passed as float bits: 0 dB is the word 0, and -6 dB is 0xC0C00000. An
// integer -6, 0xFFFFFFFA, would be the bits of a NaN.
AI_Word AI_Function_VID_SetVolume(const AI_Word* args);         // key, dB
AI_Word AI_Function_VID_SetBaseVolume(const AI_Word* args);     // key, dB
// The position is a fraction of the video and not a time: the middle is 0.5, the word 0x3F000000,
// whatever the length. VID_GetTime answers in seconds, so its result cannot be passed back here
// directly.
AI_Word AI_Function_VID_SetCursor(const AI_Word* args);         // key, position 0 to 1
// The script supplies the record and passes its address in args[1]; the information is not the
// returned word. The record has to stay in place and be large enough for the whole of it.
AI_Word AI_Function_VID_GetInfo(const AI_Word* args);           // key, information record (address)
AI_Word AI_Function_VID_IsActive(const AI_Word* args);          // key: boolean
AI_Word AI_Function_VID_HasVideo(const AI_Word* args);          // key: boolean
AI_Word AI_Function_VID_GetVolume(const AI_Word* args);         // key: dB
// Seconds as float bits: 2.5 seconds come back as 0x40200000.
AI_Word AI_Function_VID_GetTime(const AI_Word* args);           // key: seconds
AI_Word AI_Function_VID_GetFrame(const AI_Word* args);          // key: frame

// Saved games (SAL): names are wide strings, released once read.
AI_Word AI_Function_SAL_RefreshSaves(const AI_Word* args);      // result of the enumeration
// The save natives that take an index count in the list which SAL_RefreshSaves enumerates. An
// index kept from before this call or before a new enumeration should be looked up again by name.
AI_Word AI_Function_SAL_FreeSaves(const AI_Word* args);
AI_Word AI_Function_SAL_GetSaveCount(const AI_Word* args);
AI_Word AI_Function_SAL_GetSaveName(const AI_Word* args);       // index: wide string
// Turns a name into the index that SAL_ReadSave and SAL_DeleteSave expect. Test for -1, the word
// 0xFFFFFFFF, before passing the result on.
AI_Word AI_Function_SAL_FindSave(const AI_Word* args);          // name: index or -1
// The name is released once it has been read. A script that wants the index after this answer must
// build the name again for SAL_FindSave, or call SAL_FindSave alone and compare with -1.
AI_Word AI_Function_SAL_SaveExists(const AI_Word* args);        // name: boolean
// Writing goes by name, while reading and deleting go by index, so the first word of the three
// calls is not interchangeable.
AI_Word AI_Function_SAL_WriteSave(const AI_Word* args);         // name, word, word: result
// Takes one word more than SAL_WriteSave: the flags follow the two data words as args[3].
AI_Word AI_Function_SAL_ReadSave(const AI_Word* args);          // index, word, word, flags: result
AI_Word AI_Function_SAL_DeleteSave(const AI_Word* args);        // index: result
// The second ids of the same four calls.
AI_Word AI_Function_SAL_WriteSaveB(const AI_Word* args);
// The forms ending in B take the same arguments as the natives above. They are functions of their
// own because an entry's text name comes from the function's name.
AI_Word AI_Function_SAL_ReadSaveB(const AI_Word* args);
AI_Word AI_Function_SAL_DeleteSaveB(const AI_Word* args);
AI_Word AI_Function_SAL_RefreshSavesB(const AI_Word* args);

// Sound (SND): the game sound interface's AI functions; floats as their bits.
AI_Word AI_Function_SND_SetLineVolume(const AI_Word* args);         // line, dB
// Takes a request, whereas SND_IsBankEventPlaying asks with a bank and an event. Use this one to
// follow a single start, and the other when only the sound's identity is known.
AI_Word AI_Function_SND_IsRequestPlaying(const AI_Word* args);      // request: boolean
// The fade and the curve are args[0] and args[1], the same pair that SND_PauseAll and
// SND_ResumeAll take.
AI_Word AI_Function_SND_StopObjectSounds(const AI_Word* args);      // fade, curve
AI_Word AI_Function_SND_PauseAll(const AI_Word* args);              // fade, curve
AI_Word AI_Function_SND_ResumeAll(const AI_Word* args);             // fade, curve
AI_Word AI_Function_SND_IsBankEventPlaying(const AI_Word* args);    // bank, event: boolean
// The special answer is -2, the word 0xFFFFFFFE, and not the -1 that many other natives use. A
// test for -1 would let it through as a length.
AI_Word AI_Function_SND_GetEventInfo(const AI_Word* args);          // bank, event: length or -2
// A code is a plain integer, and 0x7878 is 30840 in decimal. It stands for having no code, so test
// for it before using the result.
AI_Word AI_Function_SND_GetObjectValue1(const AI_Word* args);       // lip code 1 (0x7878 without)
AI_Word AI_Function_SND_GetObjectValue2(const AI_Word* args);       // lip code 2
// From here the two lip values are float bits, while the two codes above are integers. The names
// differ only in their number, so check which kind a number stands for.
AI_Word AI_Function_SND_GetObjectValue3(const AI_Word* args);       // lip value 1 (float)
AI_Word AI_Function_SND_GetObjectValue4(const AI_Word* args);       // lip value 2 (float)
AI_Word AI_Function_SND_GetObjectValueDefault(const AI_Word* args); // 0x7878
// The index selects one of eight parameters, 0 to 7.
AI_Word AI_Function_SND_SetObjectParameter(const AI_Word* args);    // index 0 to 7, value
// There are 32 bytes, 0 to 31, and a value is cut to what a byte can hold, so it should stay
// within 0 to 255.
AI_Word AI_Function_SND_SetUserByte(const AI_Word* args);           // index 0 to 31, byte
AI_Word AI_Function_SND_GetUserByte(const AI_Word* args);           // index: byte
// The position comes first and the key second, while the switch natives below take the key first.
AI_Word AI_Function_SND_SetKeyedPosition(const AI_Word* args);      // position (by address), key
// SND_SetSwitch stores a value and SND_SetSwitch1 a byte under a key. SND_GetSwitch gives the
// value back, and SND_IsSwitchOn reduces the question to a boolean.
AI_Word AI_Function_SND_SetSwitch(const AI_Word* args);             // key, value
AI_Word AI_Function_SND_SetSwitch1(const AI_Word* args);            // key, byte
AI_Word AI_Function_SND_GetSwitch(const AI_Word* args);             // key: value
AI_Word AI_Function_SND_IsSwitchOn(const AI_Word* args);            // key: boolean
AI_Word AI_Function_SND_FindSwitch(const AI_Word* args);            // key, byte: boolean
AI_Word AI_Function_SND_SetSoundLanguage(const AI_Word* args);      // switch
AI_Word AI_Function_SND_SetReverb(const AI_Word* args);             // environment slot
AI_Word AI_Function_SND_RestoreReverb(const AI_Word* args);
AI_Word AI_Function_SND_SetLevelTableFlag(const AI_Word* args);     // flag
AI_Word AI_Function_SND_Set3DMode(const AI_Word* args);             // mode
AI_Word AI_Function_SND_Get3DMode(const AI_Word* args);
AI_Word AI_Function_SND_IsEAXAvailable(const AI_Word* args);
// The answer tells whether the request was accepted. SND_GetEAX is the native that reads the
// current setting.
AI_Word AI_Function_SND_SetEAX(const AI_Word* args);                // on: accepted
AI_Word AI_Function_SND_GetEAX(const AI_Word* args);
// The rest of the sound block: lines, mixes, plays, stops, channels, callbacks,
// effects and the empty natives that keep their ids.
AI_Word AI_Function_SND_Reserved2BC(const AI_Word* args);
AI_Word AI_Function_SND_Reserved2BD(const AI_Word* args);
AI_Word AI_Function_SND_GetLineLevel(const AI_Word* args);
AI_Word AI_Function_SND_SetLineLevel(const AI_Word* args);
AI_Word AI_Function_SND_GetLineVolume(const AI_Word* args);
AI_Word AI_Function_SND_SetObjectVolume(const AI_Word* args);
AI_Word AI_Function_SND_Reserved2C4(const AI_Word* args);
AI_Word AI_Function_SND_Reserved2C5(const AI_Word* args);
AI_Word AI_Function_SND_GetObjectVolume(const AI_Word* args);
AI_Word AI_Function_SND_PlayEventOnObject(const AI_Word* args);
AI_Word AI_Function_SND_GetInterfaceWord(const AI_Word* args);
AI_Word AI_Function_SND_IsObjectEventPlaying(const AI_Word* args);
AI_Word AI_Function_SND_PlayEventRecord(const AI_Word* args);
AI_Word AI_Function_SND_SetTrackVolume(const AI_Word* args);
AI_Word AI_Function_SND_Reserved2CD(const AI_Word* args);
AI_Word AI_Function_SND_Reserved2CE(const AI_Word* args);
AI_Word AI_Function_SND_SetUserWord(const AI_Word* args);
AI_Word AI_Function_SND_GetUserWord(const AI_Word* args);
// Stopping, pausing and resuming each have two natives for lines: one for a line, and one for the
// other lines.
AI_Word AI_Function_SND_StopLine(const AI_Word* args);
AI_Word AI_Function_SND_StopOtherLines(const AI_Word* args);
AI_Word AI_Function_SND_StopBankEvent(const AI_Word* args);
AI_Word AI_Function_SND_StopEvent(const AI_Word* args);
AI_Word AI_Function_SND_StopObjectBankEvent(const AI_Word* args);
AI_Word AI_Function_SND_PauseLine(const AI_Word* args);
AI_Word AI_Function_SND_PauseOtherLines(const AI_Word* args);
AI_Word AI_Function_SND_PlayBankEvent(const AI_Word* args);
AI_Word AI_Function_SND_PlayEventDelayed(const AI_Word* args);
AI_Word AI_Function_SND_PlayEventAsRequest(const AI_Word* args);
AI_Word AI_Function_SND_ResumeLine(const AI_Word* args);
AI_Word AI_Function_SND_ResumeOtherLines(const AI_Word* args);
AI_Word AI_Function_SND_PlayObjectBankEvent(const AI_Word* args);
AI_Word AI_Function_SND_Reserved2E9(const AI_Word* args);
AI_Word AI_Function_SND_PlayObjectBankEventAt(const AI_Word* args);
AI_Word AI_Function_SND_StartVolumetric(const AI_Word* args);
AI_Word AI_Function_SND_SetVolumetricRange(const AI_Word* args);
AI_Word AI_Function_SND_PlayEventAtObject(const AI_Word* args);
AI_Word AI_Function_SND_StopChannel0(const AI_Word* args);
AI_Word AI_Function_SND_StopChannel1(const AI_Word* args);
AI_Word AI_Function_SND_ActivateMix(const AI_Word* args);
AI_Word AI_Function_SND_ResetMix(const AI_Word* args);
AI_Word AI_Function_SND_FadeLineVolume(const AI_Word* args);
AI_Word AI_Function_SND_SetObjectWord(const AI_Word* args);
AI_Word AI_Function_SND_EnableObjectSound(const AI_Word* args);
AI_Word AI_Function_SND_SetLineEffectParam(const AI_Word* args);
AI_Word AI_Function_SND_SetObjectChannel(const AI_Word* args);
AI_Word AI_Function_SND_RemoveObjectChannel(const AI_Word* args);
AI_Word AI_Function_SND_SetChannelValue(const AI_Word* args);
AI_Word AI_Function_SND_GetChannelValue(const AI_Word* args);
AI_Word AI_Function_SND_GetChannelState(const AI_Word* args);
AI_Word AI_Function_SND_StopChannel(const AI_Word* args);
// A script's variable may keep the mix's word after the release. AI_fn_pstWordSoundMix exists for
// that case: it asks whether the mix is live, reports a stale word and gives null.
AI_Word AI_Function_SND_ReleaseMix(const AI_Word* args);
AI_Word AI_Function_SND_FadeMix(const AI_Word* args);
AI_Word AI_Function_SND_DeactivateMix(const AI_Word* args);
AI_Word AI_Function_SND_Reserved306(const AI_Word* args);
AI_Word AI_Function_SND_Reserved307(const AI_Word* args);
AI_Word AI_Function_SND_Reserved308(const AI_Word* args);
AI_Word AI_Function_SND_Reserved309(const AI_Word* args);
AI_Word AI_Function_SND_Reserved30A(const AI_Word* args);
AI_Word AI_Function_SND_NewCallbackKey(const AI_Word* args);
AI_Word AI_Function_SND_UnregisterCallback(const AI_Word* args);
AI_Word AI_Function_SND_RenewCallback(const AI_Word* args);
AI_Word AI_Function_SND_EnableLineEffects(const AI_Word* args);
AI_Word AI_Function_SND_SetLineEffectsParam(const AI_Word* args);
AI_Word AI_Function_SND_EnableLineEffect(const AI_Word* args);
AI_Word AI_Function_SND_Reserved312(const AI_Word* args);
AI_Word AI_Function_SND_SetLineEffectParam2(const AI_Word* args);
AI_Word AI_Function_SND_ShareObjectBank(const AI_Word* args);
AI_Word AI_Function_SND_Reserved319(const AI_Word* args);
AI_Word AI_Function_SND_SetObjectMute(const AI_Word* args);
AI_Word AI_Function_SND_PlayEventDelayedAt(const AI_Word* args);
AI_Word AI_Function_SND_Reserved31C(const AI_Word* args);
AI_Word AI_Function_SND_StopChannelB(const AI_Word* args);
AI_Word AI_Function_SND_PushMix(const AI_Word* args);
AI_Word AI_Function_SND_StartVolumetric2(const AI_Word* args);
// Events (EVT).
AI_Word AI_Function_EVT_PushWord(const AI_Word* args);          // word
// The event's words are pushed first with the EVT_Push natives and the post follows. The key is
// args[1] and the delay args[2], after the object.
AI_Word AI_Function_EVT_Post(const AI_Word* args);              // object, key, delay
// Opens the next event and makes it the one that the EVT_Read natives read from, so call it before
// reading. No event gives 0xFFFFFFFF, which means a key of -1 could not be told from an empty
// queue.
AI_Word AI_Function_EVT_Next(const AI_Word* args);              // key of the event opened, or -1
// Looks at the keys from the lowest to the highest given. Passing the same key twice asks for that
// one event.
AI_Word AI_Function_EVT_NextInRange(const AI_Word* args);       // lowest, highest key: as EVT_Next
// Each call moves on to the following word of the open event, so the order of the reads has to
// match the order of the pushes: a word, then a vector, is read as a word, then a vector.
AI_Word AI_Function_EVT_ReadWord(const AI_Word* args);          // the open event's next word

// Action natives of the current object (ACT): playing on the action graph,
// what it plays, animation sets and ids.
AI_Word AI_Function_ACT_PlayAnimation(const AI_Word* args);
// Playing has four forms, one or two animations and each with or without blending. Queueing has
// two, for one or for two animations.
AI_Word AI_Function_ACT_PlayAnimationBlended(const AI_Word* args);
AI_Word AI_Function_ACT_PlayTwoAnimations(const AI_Word* args);
AI_Word AI_Function_ACT_PlayTwoAnimationsBlended(const AI_Word* args);
AI_Word AI_Function_ACT_QueueAnimation(const AI_Word* args);
AI_Word AI_Function_ACT_QueueTwoAnimations(const AI_Word* args);
AI_Word AI_Function_ACT_SelectAnimation(const AI_Word* args);
AI_Word AI_Function_ACT_SelectAnimation2(const AI_Word* args);
// A position can be set as a frame or as a time. The getters are split in the same way, so do not
// feed the result of one unit into the setter of the other.
AI_Word AI_Function_ACT_SetFrame(const AI_Word* args);
AI_Word AI_Function_ACT_SetTime(const AI_Word* args);
AI_Word AI_Function_ACT_SetLayerWeight(const AI_Word* args);
AI_Word AI_Function_ACT_IsAnimationDone(const AI_Word* args);
AI_Word AI_Function_ACT_IsAnimationPlaying(const AI_Word* args);
AI_Word AI_Function_ACT_GetPlayingCount(const AI_Word* args);
AI_Word AI_Function_ACT_GetLayerAnimation(const AI_Word* args);
AI_Word AI_Function_ACT_GetNextAnimation(const AI_Word* args);
AI_Word AI_Function_ACT_GetAnimationTime(const AI_Word* args);
AI_Word AI_Function_ACT_GetAnimationFrame(const AI_Word* args);
AI_Word AI_Function_ACT_GetSecondWeight(const AI_Word* args);
AI_Word AI_Function_ACT_GetFirstWeight(const AI_Word* args);
AI_Word AI_Function_ACT_GetLayerPart(const AI_Word* args);
AI_Word AI_Function_ACT_GetCurrentPart(const AI_Word* args);
AI_Word AI_Function_ACT_GetCurrentPartRepeat(const AI_Word* args);
AI_Word AI_Function_ACT_GetCurrentPartRate(const AI_Word* args);
AI_Word AI_Function_ACT_HasAnimation(const AI_Word* args);
AI_Word AI_Function_ACT_IsAnimationInGraph(const AI_Word* args);
AI_Word AI_Function_ACT_HasKind5Track(const AI_Word* args);
AI_Word AI_Function_ACT_GetAnimationLength(const AI_Word* args);
AI_Word AI_Function_ACT_GetFrameCount(const AI_Word* args);
AI_Word AI_Function_ACT_GetDefaultAnimation(const AI_Word* args);
AI_Word AI_Function_ACT_GetRootMotion(const AI_Word* args);
AI_Word AI_Function_ACT_GetRootRotation(const AI_Word* args);
AI_Word AI_Function_ACT_GetNodeMatrixAt(const AI_Word* args);
AI_Word AI_Function_ACT_GetPartEventData(const AI_Word* args);
AI_Word AI_Function_ACT_GetPartCount(const AI_Word* args);
AI_Word AI_Function_ACT_SetAnimationSet(const AI_Word* args);
AI_Word AI_Function_ACT_ReplaceAnimationSet(const AI_Word* args);
AI_Word AI_Function_ACT_GetAnimationSetLocation(const AI_Word* args);
AI_Word AI_Function_ACT_GetAnimationSetFlags(const AI_Word* args);
AI_Word AI_Function_ACT_GetStaleLayers(const AI_Word* args);
// Graph nodes by key, node and link tables, channel blocks, control rows,
// component settings and animation groups.
AI_Word AI_Function_ACT_BindActionBank(const AI_Word* args);
AI_Word AI_Function_ACT_SetNodeAnimation(const AI_Word* args);
// The natives with Node in the name address a node of the graph by key, in contrast to the ones
// above that work on what the object plays.
AI_Word AI_Function_ACT_PlayNodeAnimation(const AI_Word* args);
AI_Word AI_Function_ACT_SetNodeTime(const AI_Word* args);
AI_Word AI_Function_ACT_GetNodeAnimation(const AI_Word* args);
AI_Word AI_Function_ACT_GetNodeNextAnimation(const AI_Word* args);
AI_Word AI_Function_ACT_SetNodeNextAnimation(const AI_Word* args);
AI_Word AI_Function_ACT_ActivateNodeTree(const AI_Word* args);
AI_Word AI_Function_ACT_SetBlendValue(const AI_Word* args);
AI_Word AI_Function_ACT_SetParameterNode(const AI_Word* args);
AI_Word AI_Function_ACT_StopNode(const AI_Word* args);
AI_Word AI_Function_ACT_GetNodeTime(const AI_Word* args);
AI_Word AI_Function_ACT_IsNodeDone(const AI_Word* args);
AI_Word AI_Function_ACT_SetVariable(const AI_Word* args);
AI_Word AI_Function_ACT_GetVariable(const AI_Word* args);
AI_Word AI_Function_ACT_SetNodeWeight(const AI_Word* args);
AI_Word AI_Function_ACT_GetNodeWeight(const AI_Word* args);
AI_Word AI_Function_ACT_SetNodeTimeClamped(const AI_Word* args);
AI_Word AI_Function_ACT_StartNode(const AI_Word* args);
AI_Word AI_Function_ACT_GetLayerRecordWord(const AI_Word* args);
AI_Word AI_Function_ACT_Reserved216(const AI_Word* args);
AI_Word AI_Function_ACT_CreateNode(const AI_Word* args);
AI_Word AI_Function_ACT_CreateLink(const AI_Word* args);
AI_Word AI_Function_ACT_EditChannelBlock(const AI_Word* args);
AI_Word AI_Function_ACT_StoreChannelBlock(const AI_Word* args);
AI_Word AI_Function_ACT_ResetChannels(const AI_Word* args);
AI_Word AI_Function_ACT_FillChannels(const AI_Word* args);
// The channel kinds A, C and 8 each have a set and a get native, and the node channels have
// another pair. The kind is part of the name.
AI_Word AI_Function_ACT_SetChannelA(const AI_Word* args);
AI_Word AI_Function_ACT_GetChannelA(const AI_Word* args);
AI_Word AI_Function_ACT_SetChannelC(const AI_Word* args);
AI_Word AI_Function_ACT_GetChannelC(const AI_Word* args);
AI_Word AI_Function_ACT_FillChannel8(const AI_Word* args);
AI_Word AI_Function_ACT_SetChannel8(const AI_Word* args);
AI_Word AI_Function_ACT_GetChannel8(const AI_Word* args);
AI_Word AI_Function_ACT_FillNodeChannels(const AI_Word* args);
AI_Word AI_Function_ACT_SetNodeChannel(const AI_Word* args);
AI_Word AI_Function_ACT_GetNodeChannel(const AI_Word* args);
AI_Word AI_Function_ACT_SetNodeChannelUp(const AI_Word* args);
AI_Word AI_Function_ACT_SetNodeChannelDown(const AI_Word* args);
AI_Word AI_Function_ACT_InitControlRows(const AI_Word* args);
AI_Word AI_Function_ACT_InitControlRow(const AI_Word* args);
AI_Word AI_Function_ACT_AddControlItem(const AI_Word* args);
AI_Word AI_Function_ACT_SetControlRow(const AI_Word* args);
AI_Word AI_Function_ACT_GetControlRow(const AI_Word* args);
AI_Word AI_Function_ACT_SetControlMode(const AI_Word* args);
AI_Word AI_Function_ACT_GetPlaybackRate(const AI_Word* args);
AI_Word AI_Function_ACT_SetPlaybackRate(const AI_Word* args);
AI_Word AI_Function_ACT_SetAuxValue(const AI_Word* args);
AI_Word AI_Function_ACT_GetAuxValue2(const AI_Word* args);
AI_Word AI_Function_ACT_GetAnimationMode(const AI_Word* args);
AI_Word AI_Function_ACT_SetAnimationMode(const AI_Word* args);
AI_Word AI_Function_ACT_TestAnimationFlags(const AI_Word* args);
AI_Word AI_Function_ACT_SetAnimationFlags(const AI_Word* args);
AI_Word AI_Function_ACT_GetFrameVector1(const AI_Word* args);
AI_Word AI_Function_ACT_GetFrameVector2(const AI_Word* args);
AI_Word AI_Function_ACT_HasBlendRecord(const AI_Word* args);
AI_Word AI_Function_ACT_GetBlendMatrix(const AI_Word* args);
AI_Word AI_Function_ACT_GetStoredMatrix(const AI_Word* args);
AI_Word AI_Function_ACT_GetFlaggedVector(const AI_Word* args);
AI_Word AI_Function_ACT_GetEmptyRecord(const AI_Word* args);
AI_Word AI_Function_ACT_Reserved53A(const AI_Word* args);
AI_Word AI_Function_ACT_Reserved53D(const AI_Word* args);
AI_Word AI_Function_ACT_Reserved541(const AI_Word* args);
AI_Word AI_Function_ACT_Reserved526(const AI_Word* args);
AI_Word AI_Function_ACT_GetGroupRole(const AI_Word* args);
AI_Word AI_Function_ACT_JoinGroup(const AI_Word* args);

// Animation requests of the current object (ACT): bone (index byte), axis
// selectors, vectors by address, speed as float bits.
AI_Word AI_Function_ACT_RequestOrient(const AI_Word* args);      // bone, selectors, A, B, speed, flags (space 0-1, carry 7)
// Space and carry are separate words here, args[4] and args[5]. ACT_RequestOrient packs them into
// one flags word, with the space in bits 0 and 1 and carry in bit 7: space 2 with carry is 0x82.
AI_Word AI_Function_ACT_RequestAim2(const AI_Word* args);        // bone, selectors, A, speed, space, carry
AI_Word AI_Function_ACT_RequestAim3(const AI_Word* args);        // bone, selectors, A, speed, space, carry
AI_Word AI_Function_ACT_RequestAim4(const AI_Word* args);        // bone, selectors, A, speed, space, carry
// Two vectors stand before the speed, so the speed is args[4] and the flags are args[5]; in the
// Aim requests args[4] is already the space.
AI_Word AI_Function_ACT_RequestOrient2(const AI_Word* args);     // bone, selectors, A, B, speed, flags
// Has no selectors word, so what follows moves up by one: the vector is args[1] and the speed
// args[2], where the Aim requests have them at args[2] and args[3].
AI_Word AI_Function_ACT_RequestMoveTo(const AI_Word* args);      // bone, A, speed, space, carry
AI_Word AI_Function_ACT_RequestMoveBy(const AI_Word* args);      // bone, A, speed, space, carry
AI_Word AI_Function_ACT_ApplyRequests(const AI_Word* args);
// The flags are args[5], after the node list, A, two vectors and a word. Bit 6 spreads and bit 7
// carries: space 1 with both is 0x01 + 0x40 + 0x80 = 0xC1.
AI_Word AI_Function_ACT_AimChain4(const AI_Word* args);        // node list, A, two vectors, word, flags (space 0-1, spread 6, carry 7)
AI_Word AI_Function_ACT_AimChain2(const AI_Word* args);        // the same with the kind-2 turn
// The block receives nine words, 36 bytes, so a smaller variable is not enough. Reading the block,
// changing a word and passing it to ACT_SetRequestSettings alters one setting and keeps the other
// eight.
AI_Word AI_Function_ACT_GetRequestSettings(const AI_Word* args); // block address: the nine parameter words
AI_Word AI_Function_ACT_SetRequestSettings(const AI_Word* args); // block address
AI_Word AI_Function_ACT_SetRequestFlag1(const AI_Word* args);    // byte
AI_Word AI_Function_ACT_GetRequestFlag1(const AI_Word* args);
// The two masks are set and clear, not bits and mask. To switch bit 2 on pass 4 and 0, to switch
// it off pass 0 and 4. Bits above 2 are outside the flags, so useful masks run from 0 to 7.
AI_Word AI_Function_ACT_ChangeRequestFlags(const AI_Word* args); // set mask, clear mask: bits 0 to 2
AI_Word AI_Function_ACT_GetRequestFlags(const AI_Word* args);    // bits 0 to 2

// 2D disk collision (COL): disks and sets by slot index, vectors by address.
AI_Word AI_Function_COL_CreateDisk(const AI_Word* args);           // slot, -1 when none
// The slot number may be given to a new disk after the release, so a script should forget it at
// once rather than go on using it.
AI_Word AI_Function_COL_ReleaseDisk(const AI_Word* args);          // disk
AI_Word AI_Function_COL_SetDiskPosition(const AI_Word* args);      // disk, world position
// A move longer than 50 m counts as a teleport and not as motion: 12 m is a move, 60 m a jump.
// SetDiskMove gives the move, AddDiskMove adds to it.
AI_Word AI_Function_COL_SetDiskMove(const AI_Word* args);          // disk, move (teleport above 50 m)
AI_Word AI_Function_COL_AddDiskMove(const AI_Word* args);          // disk, move (teleport above 50 m)
// The buffer for the vector is args[0], so the disk is args[1], unlike in the other disk natives,
// where it comes first.
AI_Word AI_Function_COL_GetDiskPosition(const AI_Word* args);      // vector result; disk
AI_Word AI_Function_COL_SetDiskSize(const AI_Word* args);          // disk, radius, outer radius
// This value is the disk's mass. The names ValueA, ValueB and ValueC do not show what they hold: B
// is the push-out speed and C the AI parameter.
AI_Word AI_Function_COL_SetDiskValueA(const AI_Word* args);        // disk, mass
// The word is the disk's category, the number that COL_SetPairRule matches in pairs. Changing it
// therefore changes which rule applies between this disk and others.
AI_Word AI_Function_COL_SetDiskWordB(const AI_Word* args);         // disk, category
AI_Word AI_Function_COL_SetDiskValueB(const AI_Word* args);        // disk, push-out speed
AI_Word AI_Function_COL_SetDiskValueC(const AI_Word* args);        // disk, AI parameter
// A slot that is not live leaves the disk without a set, so passing -1 takes it out of its set.
// For the same reason a failed COL_CreateSet, passed on unchecked, silently leaves the disk
// without one.
AI_Word AI_Function_COL_SetDiskSet(const AI_Word* args);           // disk, set slot (no set when not live)
// Asks for contact reports for one disk, with one byte for disks and one for edges.
// COL_SetGlobalFlags asks the same for all disks.
AI_Word AI_Function_COL_SetDiskContactFlags(const AI_Word* args);  // disk, disks byte, edges byte
// The state is 68 bytes, that is 17 words on the value stack. The script has to take off that
// amount, or what it pushed earlier is no longer where it expects it.
AI_Word AI_Function_COL_GetDiskInfo(const AI_Word* args);          // disk: pushed 68-byte state
// The answer is an array or -1. Compare with -1 before using it as an array, since both come back
// as one word.
AI_Word AI_Function_COL_GetDiskContacts(const AI_Word* args);      // disk: array of contacts or -1
AI_Word AI_Function_COL_CreateSet(const AI_Word* args);            // slot, -1 when none
// The second word decides about the disks: if it is set they are destroyed with the set, and their
// slots must not be used afterwards.
AI_Word AI_Function_COL_ReleaseSet(const AI_Word* args);           // set, destroy its disks
// Adds the shape as background walls and takes a mask. COL_AddShapeToSetB adds extra walls without
// one, and it is the extra walls that COL_RemoveShapeFromSet takes away.
AI_Word AI_Function_COL_AddShapeToSet(const AI_Word* args);        // set, element, mask: background walls
AI_Word AI_Function_COL_AddShapeToSetB(const AI_Word* args);       // set, element: extra walls
AI_Word AI_Function_COL_RemoveShapeFromSet(const AI_Word* args);   // set, element: extra walls
// Sets the mode for two categories. COL_SelectRule gives the default mode, the one for pairs
// without a rule of their own.
AI_Word AI_Function_COL_SetPairRule(const AI_Word* args);          // category, category, mode
AI_Word AI_Function_COL_SelectRule(const AI_Word* args);           // default mode
AI_Word AI_Function_COL_Solve(const AI_Word* args);                // iterations, with links
// Works on one set, whose slot comes first, so the iterations are args[1] and the links word
// args[2]. In COL_Solve they are args[0] and args[1].
AI_Word AI_Function_COL_SolveB(const AI_Word* args);               // set slot, iterations, with links
// The ids of the block that do nothing.
AI_Word AI_Function_COL_Nothing41E(const AI_Word* args);
AI_Word AI_Function_COL_Nothing41F(const AI_Word* args);
AI_Word AI_Function_COL_Nothing42A(const AI_Word* args);
AI_Word AI_Function_COL_Nothing42B(const AI_Word* args);
// The byte is the set's active state: 0 rests the set without releasing it or its disks.
AI_Word AI_Function_COL_SetSetByte(const AI_Word* args);           // set, active
AI_Word AI_Function_COL_SetDiskWordA(const AI_Word* args);         // disk, user value
AI_Word AI_Function_COL_GetDiskWordA(const AI_Word* args);         // disk: user value
AI_Word AI_Function_COL_SetGlobalFlags(const AI_Word* args);       // report all disks, all edges
AI_Word AI_Function_COL_GetAllContacts(const AI_Word* args);       // array of contacts or -1
// Flag 0 means fixed, so a value of 1 holds the disk in place rather than enabling it.
AI_Word AI_Function_COL_SetDiskFlag0(const AI_Word* args);         // disk, fixed
AI_Word AI_Function_COL_GetDiskWordB(const AI_Word* args);         // disk: category
// The tag holds the mask for edges, unlike the category of COL_SetDiskWordB, which concerns pairs
// of disks.
AI_Word AI_Function_COL_SetDiskTag(const AI_Word* args);           // disk, edge mask
AI_Word AI_Function_COL_GetDiskTag(const AI_Word* args);           // disk: edge mask
// Five words: the set, start and end by address, the mask and the flags. The result is an array of
// hits or -1, which has to be told apart before the array is read.
AI_Word AI_Function_COL_QuerySet(const AI_Word* args);             // set, start, end, mask, flags: hits or -1

// The current object's joint-controller set and its copy, look-at and twist
// controllers (JOC): the slot first; floats as their bits, vectors by address.
AI_Word AI_Function_JOC_CreateSet(const AI_Word* args);               // slot count
// The word is the object that this object's joint controllers depend on, which the name does not
// show.
AI_Word AI_Function_JOC_SetUserWord(const AI_Word* args);             // prerequisite object
// The weight is a target that is reached over the blend time, both given as float bits. Full
// weight is 0x3F800000, not the integer 1.
AI_Word AI_Function_JOC_SetWeight(const AI_Word* args);               // slot, target weight, blend time
// The flag means disabled: 1 turns the controller off and 0 turns it back on.
AI_Word AI_Function_JOC_SetFlag2(const AI_Word* args);                // slot, disabled
// The last word, by index, tells how the two node words before it are read: as keys when it is 0,
// as node indexes otherwise. The same closing word appears in several of the other JOC natives.
AI_Word AI_Function_JOC_CreateCopyRot(const AI_Word* args);           // slot, source, destination keys, by index
AI_Word AI_Function_JOC_CreateInternalLookAt(const AI_Word* args);    // slot, bone, target keys, selector, by index
AI_Word AI_Function_JOC_CreateLookAt(const AI_Word* args);            // slot, bone key, aimed axis, second axis, by index
// The target index stands before the object here. In JOC_SetLookAtPoint the point is args[1] and
// the index args[2], so the two calls cannot be exchanged by swapping the name.
AI_Word AI_Function_JOC_SetLookAtObject(const AI_Word* args);         // slot, target index, object
// Detach is a fourth word after the slot, the point and the index. The point itself is passed by
// address.
AI_Word AI_Function_JOC_SetLookAtPoint(const AI_Word* args);          // slot, point, target index, detach
AI_Word AI_Function_JOC_SetLookAtOrientation(const AI_Word* args);    // slot, rest angles, cone limit angle
// Has the layout of JOC_SetWeight: slot, target, blend time. That one weights a whole controller,
// this one the look-at's target share.
AI_Word AI_Function_JOC_SetLookAtWeight(const AI_Word* args);         // slot, target share, blend time
// Reports on the last apply, so the answer describes the previous pose and not a target set just
// before the call.
AI_Word AI_Function_JOC_IsLookAtFlag6(const AI_Word* args);           // slot: the last apply was limited
AI_Word AI_Function_JOC_CreateTwist(const AI_Word* args);             // slot, twisted, target, reference keys, by index
AI_Word AI_Function_JOC_SetTwist(const AI_Word* args);                // slot, axis, factor

// Body look-at, anchor and delay joint controllers of the current object
// (JOC): the slot first; floats as their bits, vectors and matrices by address.
AI_Word AI_Function_JOC_CreateBodyLookAt(const AI_Word* args);      // slot, hips, spine, neck node indexes
// The vector is a direction in world space, not a point to look at. To aim at a place, pass the
// difference between it and the body's position.
AI_Word AI_Function_JOC_SetBodyLookAtVector(const AI_Word* args);   // slot, world look direction
AI_Word AI_Function_JOC_SetBodyLookAtFactors(const AI_Word* args);  // slot, hips, spine, neck shares
// The four values are spring stiffnesses, although the name speaks of limits. The limit on turning
// is the hips' maximum yaw, which JOC_SetBodyLookAtAngle sets.
AI_Word AI_Function_JOC_SetBodyLookAtLimits(const AI_Word* args);   // slot, four spring stiffnesses
AI_Word AI_Function_JOC_SetBodyLookAtAngle(const AI_Word* args);    // slot, hips maximum yaw
AI_Word AI_Function_JOC_CreateAnchor(const AI_Word* args);          // slot, bone key, target, by index
// A null target is accepted and means none, so this native also removes a target.
AI_Word AI_Function_JOC_SetTargetObject(const AI_Word* args);       // slot, target (null: none)
AI_Word AI_Function_JOC_SetAnchorNode(const AI_Word* args);         // slot, bone key, by index
AI_Word AI_Function_JOC_SetTargetNode(const AI_Word* args);         // slot, key, by index
AI_Word AI_Function_JOC_ClearTargetNode(const AI_Word* args);       // slot
// When the option is on, the target gives its position only and its rotation is left out.
AI_Word AI_Function_JOC_SetTargetOption(const AI_Word* args);       // slot, position only
AI_Word AI_Function_JOC_SetOffsetMatrix(const AI_Word* args);       // slot, matrix
// Undoes JOC_SetOffsetMatrix. It needs the slot alone.
AI_Word AI_Function_JOC_ClearOffsetMatrix(const AI_Word* args);     // slot
AI_Word AI_Function_JOC_CreateDelay(const AI_Word* args);           // slot, bone key, lag at rest, lag moving, speed range, by index
// The two vectors are the minimum and the maximum corner of a box, so each component of the first
// should not be above that of the second.
AI_Word AI_Function_JOC_SetDelayAxes(const AI_Word* args);          // slot, box minimum, box maximum
// Two-bone, leg and centre-of-mass controllers of the current object's set
// (JOC): the slot first; floats as their bits, vectors and matrices by address.
AI_Word AI_Function_JOC_CreateIk2Bones(const AI_Word* args);        // slot, root, mid, end keys, by index
// The goal can be a matrix in world space, given here, or a bone of another object, given through
// JOC_SetIkTargetObject. The matrix is the script's to renew when the goal moves.
AI_Word AI_Function_JOC_SetIkTargetMatrix(const AI_Word* args);     // slot, world goal matrix
AI_Word AI_Function_JOC_SetIkTargetObject(const AI_Word* args);     // slot, object, its bone key, by index
AI_Word AI_Function_JOC_SetIkOptions(const AI_Word* args);          // slot, bend plane, end flags, axis selector
AI_Word AI_Function_JOC_CreateIkLegs(const AI_Word* args);          // slot, pelvis key, by index
AI_Word AI_Function_JOC_SetLegOptions(const AI_Word* args);         // slot, plant A, plant B, offset A, offset B
// The keys run from the root to the end. JOC_SetLegNodes1 and JOC_SetLegNodes2 expect them from
// the end to the root, after a support key, so a list of nodes cannot be passed on unchanged.
AI_Word AI_Function_JOC_SetLegChain1(const AI_Word* args);          // slot, root, mid, end keys, by index
AI_Word AI_Function_JOC_SetLegChain2(const AI_Word* args);          // slot, root, mid, end keys, by index
AI_Word AI_Function_JOC_SetLegValue(const AI_Word* args);           // slot, plant time
// Sets how long the correction takes to fade, a duration and not the place of a target.
AI_Word AI_Function_JOC_SetLegTarget(const AI_Word* args);          // slot, correction fade duration
AI_Word AI_Function_JOC_CreateCOM(const AI_Word* args);             // slot, pelvis key, factors, neutral distance, mode, by index
// Five keys or indexes in the order support, end, mid, root, the reverse of the leg chains above,
// followed by the by-index word.
AI_Word AI_Function_JOC_SetLegNodes1(const AI_Word* args);          // slot, support, end, mid, root keys, by index
AI_Word AI_Function_JOC_SetLegNodes2(const AI_Word* args);          // slot, support, end, mid, root keys, by index
AI_Word AI_Function_JOC_SetLegFloat1(const AI_Word* args);          // slot, gain
// The nine node ids are read from one address, so the call has two words. JOC_CreateWalkController
// takes its five ids as words of the call instead.
AI_Word AI_Function_JOC_CreateIkLegs2(const AI_Word* args);         // slot, address of nine node ids
AI_Word AI_Function_JOC_CreateComputeCOM(const AI_Word* args);      // slot
AI_Word AI_Function_JOC_CreateWalkController(const AI_Word* args);  // slot, five node ids
AI_Word AI_Function_JOC_SetWalkVectors(const AI_Word* args);        // slot, two vectors
AI_Word AI_Function_JOC_SetWalkRotation(const AI_Word* args);       // slot, axis, angle

// Sorts (ARR): values at an address or the elements of an AI array, by value,
// by one vector axis or by one record field (AI_NativeHelpers.h).
AI_Word AI_Function_ARR_SortValues(const AI_Word* args);        // address, type, count, descending
// The axis is 0, 1 or 2 for x, y or z. AI_fn_pfnVectorSortKey has no key for other values. The
// count is in vectors, not in floats.
AI_Word AI_Function_ARR_SortVectors(const AI_Word* args);       // address, axis, count, descending
// An array knows its own length, so the count of ARR_SortValues drops out and the type moves to
// args[1]. The types with a sort key are 2 to 8.
AI_Word AI_Function_ARR_SortArray(const AI_Word* args);         // handle, type, descending
AI_Word AI_Function_ARR_SortVectorArray(const AI_Word* args);   // handle, axis, descending
// The field is an index that AI_fn_bRecordFieldOffset resolves in order of offset, and the type
// tells how the bytes found there are compared. The helpers keep that offset in one global while a
// sort runs.
AI_Word AI_Function_ARR_SortRecordArray(const AI_Word* args);   // handle, record type, field, type, descending

// Texts (STR): 8-bit and wide texts, numbers as text, the wide formats.
AI_Word AI_Function_STR_IntToString(const AI_Word* args);
// Twelve of these natives have a wide twin, from IntToString and IntToWide to CharToString and
// CharToWide. STR_WideToString and STR_StringToWide lead from one kind to the other.
AI_Word AI_Function_STR_IntToHex(const AI_Word* args);
AI_Word AI_Function_STR_FloatToString(const AI_Word* args);
AI_Word AI_Function_STR_StringToInt(const AI_Word* args);
AI_Word AI_Function_STR_StringToFloat(const AI_Word* args);
AI_Word AI_Function_STR_Pad(const AI_Word* args);
AI_Word AI_Function_STR_Length(const AI_Word* args);
AI_Word AI_Function_STR_Left(const AI_Word* args);
AI_Word AI_Function_STR_Right(const AI_Word* args);
AI_Word AI_Function_STR_Mid(const AI_Word* args);
AI_Word AI_Function_STR_CharAt(const AI_Word* args);
AI_Word AI_Function_STR_CharToString(const AI_Word* args);
// The two text kinds have different character sizes and an argument word does not say which one it
// names, so a wide text must be converted here before it goes to an 8-bit native.
AI_Word AI_Function_STR_WideToString(const AI_Word* args);
AI_Word AI_Function_STR_IntToWide(const AI_Word* args);
AI_Word AI_Function_STR_IntToWideHex(const AI_Word* args);
AI_Word AI_Function_STR_FloatToWide(const AI_Word* args);
AI_Word AI_Function_STR_WideToInt(const AI_Word* args);
AI_Word AI_Function_STR_WideToFloat(const AI_Word* args);
AI_Word AI_Function_STR_PadWide(const AI_Word* args);
AI_Word AI_Function_STR_WideLength(const AI_Word* args);
AI_Word AI_Function_STR_WideLeft(const AI_Word* args);
AI_Word AI_Function_STR_WideRight(const AI_Word* args);
AI_Word AI_Function_STR_WideMid(const AI_Word* args);
AI_Word AI_Function_STR_WideCharAt(const AI_Word* args);
AI_Word AI_Function_STR_CharToWide(const AI_Word* args);
AI_Word AI_Function_STR_StringToWide(const AI_Word* args);
AI_Word AI_Function_STR_FormatS(const AI_Word* args);
AI_Word AI_Function_STR_FormatN(const AI_Word* args);
AI_Word AI_Function_STR_FormatSS(const AI_Word* args);
AI_Word AI_Function_STR_FormatNN(const AI_Word* args);
AI_Word AI_Function_STR_FormatSN(const AI_Word* args);
AI_Word AI_Function_STR_FormatNS(const AI_Word* args);

// Platform services this platform lacks (SYS), with their fixed records and
// stored value, and the game-state block's message send.
AI_Word AI_Function_SYS_GetRecord0A95(const AI_Word* args);
AI_Word AI_Function_SYS_GetRecord0AA0(const AI_Word* args);
AI_Word AI_Function_SYS_GetRecord0AAF(const AI_Word* args);
AI_Word AI_Function_SYS_GetRecord0AB6(const AI_Word* args);     // word, 16-bit value
AI_Word AI_Function_SYS_PushZero(const AI_Word* args);
// Stores the value that SYS_GetValue0AA3 gives back. The suffixes differ, although both natives
// concern the same value.
AI_Word AI_Function_SYS_SetValue0AA2(const AI_Word* args);      // value
AI_Word AI_Function_SYS_GetValue0AA3(const AI_Word* args);
// The object list is args[2] and the count args[3], because the send word comes after the message.
// In MSG_Send they are args[1] and args[2].
AI_Word AI_Function_SYS_SendMessage(const AI_Word* args);       // message, send, object list, count

// Particle and effect natives of the current object (PAR): its particle
// system tree, view dust and the spawn light (AI_NativesPAR.cpp), its effect
// set's components (AI_NativesPAR_Components.cpp).
const AI_st_NativePair* AI_fn_pNativesPAR_Components(size_t* pCount);
AI_Word AI_Function_PAR_EmitBurst(const AI_Word* args);
AI_Word AI_Function_PAR_EmitSubBurst(const AI_Word* args);
AI_Word AI_Function_PAR_EmitBurstAt(const AI_Word* args);
AI_Word AI_Function_PAR_EmitChildBurst(const AI_Word* args);
AI_Word AI_Function_PAR_GetChildCount(const AI_Word* args);
AI_Word AI_Function_PAR_IsChildDead(const AI_Word* args);
AI_Word AI_Function_PAR_IsDead(const AI_Word* args);
AI_Word AI_Function_PAR_IsDeadAt(const AI_Word* args);
AI_Word AI_Function_PAR_KillParticlesAt(const AI_Word* args);
AI_Word AI_Function_PAR_SampleLifetime(const AI_Word* args);
AI_Word AI_Function_PAR_SampleChildLifetime(const AI_Word* args);
AI_Word AI_Function_PAR_SetBurstCount(const AI_Word* args);
AI_Word AI_Function_PAR_SetSystemValue1(const AI_Word* args);
AI_Word AI_Function_PAR_SetSystemValue2(const AI_Word* args);
AI_Word AI_Function_PAR_SetSystemValue3(const AI_Word* args);
AI_Word AI_Function_PAR_SetVectorsA(const AI_Word* args);
AI_Word AI_Function_PAR_SetVectorsC(const AI_Word* args);
AI_Word AI_Function_PAR_SetOffset(const AI_Word* args);
// The four emission modes have a native each, with the mode in the name, so a script switches
// modes by calling another native and not by changing an argument.
AI_Word AI_Function_PAR_SetEmissionMode0(const AI_Word* args);
AI_Word AI_Function_PAR_SetEmissionMode1(const AI_Word* args);
AI_Word AI_Function_PAR_SetEmissionMode2(const AI_Word* args);
AI_Word AI_Function_PAR_SetEmissionMode3(const AI_Word* args);
AI_Word AI_Function_PAR_SetColors(const AI_Word* args);
AI_Word AI_Function_PAR_SetViewDustWord(const AI_Word* args);
AI_Word AI_Function_PAR_SetViewDustFlag(const AI_Word* args);
AI_Word AI_Function_PAR_SetViewDustVector(const AI_Word* args);
AI_Word AI_Function_PAR_ResetViewDust(const AI_Word* args);
AI_Word AI_Function_PAR_SetSpawnLight(const AI_Word* args);
// Fills AI_g_stDustSettings. Nothing reads that record, so a call has no visible effect on the
// dust.
AI_Word AI_Function_PAR_SetDustSettings(const AI_Word* args);
AI_Word AI_Function_PAR_Reserved(const AI_Word* args);
AI_Word AI_Function_PAR_GetComponentCount(const AI_Word* args);
AI_Word AI_Function_PAR_HasNoComponent(const AI_Word* args);
AI_Word AI_Function_PAR_IsTrail(const AI_Word* args);
// Starting, stopping and killing exist for the whole effect set and for one component, and so do
// the questions about finished, done and clear model flags. The single forms have to be told which
// component is meant.
AI_Word AI_Function_PAR_StartAll(const AI_Word* args);
AI_Word AI_Function_PAR_Start(const AI_Word* args);
AI_Word AI_Function_PAR_StopAll(const AI_Word* args);
AI_Word AI_Function_PAR_Stop(const AI_Word* args);
AI_Word AI_Function_PAR_KillAll(const AI_Word* args);
AI_Word AI_Function_PAR_Kill(const AI_Word* args);
AI_Word AI_Function_PAR_SignalEvent(const AI_Word* args);
AI_Word AI_Function_PAR_SetSetFlag(const AI_Word* args);
AI_Word AI_Function_PAR_GetSetFlag(const AI_Word* args);
AI_Word AI_Function_PAR_SetComponentFlag4(const AI_Word* args);
AI_Word AI_Function_PAR_GetComponentFlag4(const AI_Word* args);
AI_Word AI_Function_PAR_SetComponentFlag10(const AI_Word* args);
AI_Word AI_Function_PAR_IsFinished(const AI_Word* args);
AI_Word AI_Function_PAR_AreAllFinished(const AI_Word* args);
AI_Word AI_Function_PAR_AreAllDone(const AI_Word* args);
AI_Word AI_Function_PAR_IsDone(const AI_Word* args);
AI_Word AI_Function_PAR_AreAllModelFlagsClear(const AI_Word* args);
AI_Word AI_Function_PAR_IsModelFlagClear(const AI_Word* args);
AI_Word AI_Function_PAR_GetLoopFlag(const AI_Word* args);
AI_Word AI_Function_PAR_SetPosition(const AI_Word* args);
AI_Word AI_Function_PAR_GetPosition(const AI_Word* args);
AI_Word AI_Function_PAR_SetDirection(const AI_Word* args);
AI_Word AI_Function_PAR_GetDirection(const AI_Word* args);
AI_Word AI_Function_PAR_SetMatrix(const AI_Word* args);
AI_Word AI_Function_PAR_GetMatrix(const AI_Word* args);
AI_Word AI_Function_PAR_SetSetValue(const AI_Word* args);
AI_Word AI_Function_PAR_GetSetValue(const AI_Word* args);
AI_Word AI_Function_PAR_SetValue1(const AI_Word* args);
AI_Word AI_Function_PAR_GetValue1(const AI_Word* args);
AI_Word AI_Function_PAR_SetValue2(const AI_Word* args);
AI_Word AI_Function_PAR_GetValue2(const AI_Word* args);
AI_Word AI_Function_PAR_SetValue3(const AI_Word* args);
AI_Word AI_Function_PAR_GetValue3(const AI_Word* args);
AI_Word AI_Function_PAR_SetScale(const AI_Word* args);
AI_Word AI_Function_PAR_SetScaleX(const AI_Word* args);
AI_Word AI_Function_PAR_GetScale(const AI_Word* args);
AI_Word AI_Function_PAR_GetScaleX(const AI_Word* args);
AI_Word AI_Function_PAR_SetValue8(const AI_Word* args);
AI_Word AI_Function_PAR_SetValue8B(const AI_Word* args);
AI_Word AI_Function_PAR_GetValue8(const AI_Word* args);
AI_Word AI_Function_PAR_GetValue8Or1(const AI_Word* args);
AI_Word AI_Function_PAR_SetValue7(const AI_Word* args);
AI_Word AI_Function_PAR_GetValue7(const AI_Word* args);
// The object whose system a native burst last (null before the first).
extern std::atomic<OBJ_cl_GameObject*> PAR_g_poBurstingObject;
// The dust settings a script recorded last (0xA6D); nothing reads them.
struct AI_st_DustSettings {
    // The word after this byte is aligned to 4, so three unused bytes follow it and the record
    // takes 8 bytes, not 5.
    uint8_t m_ucByte;
    AI_Word m_ulWord;
};
// One record for the whole program: the latest call replaces what an earlier one stored, whichever
// object made it.
extern AI_st_DustSettings AI_g_stDustSettings;

// The UI pages and their objects (UI).
const AI_st_NativePair* AI_fn_pNativesUI(size_t* pCount);
AI_Word AI_Function_UI_GetPackageSlot(const AI_Word* args);
AI_Word AI_Function_UI_GetAreaId(const AI_Word* args);
AI_Word AI_Function_UI_ClearStack(const AI_Word* args);
// Adds to the page stack. Further down are separate natives for the display stack and the input
// stack, with a matching pop for each form.
AI_Word AI_Function_UI_PushPage(const AI_Word* args);
// Saves, profiles and the language of the sound data (SAL, continued); raw devices (HID).
const AI_st_NativePair* AI_fn_pNativesSAL_Profiles(size_t* pCount);
AI_Word AI_Function_SAL_GetSaveDate(const AI_Word* args);
AI_Word AI_Function_SAL_GetSaveTime(const AI_Word* args);
AI_Word AI_Function_SAL_GetDateText(const AI_Word* args);
AI_Word AI_Function_SAL_GetTimeText(const AI_Word* args);
AI_Word AI_Function_SAL_FormatCount(const AI_Word* args);
AI_Word AI_Function_SAL_SetMinimalSaveSize(const AI_Word* args);
AI_Word AI_Function_SAL_GetSaveFileSize(const AI_Word* args);
AI_Word AI_Function_SAL_SetSaveTexts(const AI_Word* args);
AI_Word AI_Function_SAL_Query061E(const AI_Word* args);
AI_Word AI_Function_SAL_Query061F(const AI_Word* args);
AI_Word AI_Function_SAL_GetLimit0621(const AI_Word* args);
AI_Word AI_Function_SAL_GetLimit0622(const AI_Word* args);
AI_Word AI_Function_SAL_GetLimit0625(const AI_Word* args);
AI_Word AI_Function_SAL_GetLimit0623(const AI_Word* args);
AI_Word AI_Function_SAL_Query0626(const AI_Word* args);
AI_Word AI_Function_SAL_GetText0612(const AI_Word* args);
AI_Word AI_Function_SAL_Query0613(const AI_Word* args);
AI_Word AI_Function_SAL_Query062A(const AI_Word* args);
AI_Word AI_Function_SAL_Query062B(const AI_Word* args);
AI_Word AI_Function_SAL_Stub0614(const AI_Word* args);
AI_Word AI_Function_SAL_Stub0628(const AI_Word* args);
AI_Word AI_Function_SAL_Stub0615(const AI_Word* args);
AI_Word AI_Function_SAL_Stub0620(const AI_Word* args);
AI_Word AI_Function_SAL_Stub0627(const AI_Word* args);
AI_Word AI_Function_SAL_Stub0629(const AI_Word* args);
AI_Word AI_Function_SAL_Stub0632(const AI_Word* args);
AI_Word AI_Function_SAL_Stub063E(const AI_Word* args);
AI_Word AI_Function_SAL_Stub063F(const AI_Word* args);
AI_Word AI_Function_SAL_GetStartupSaveName(const AI_Word* args);
AI_Word AI_Function_SAL_SetCurrentProfile(const AI_Word* args);
AI_Word AI_Function_SAL_GetCurrentProfile(const AI_Word* args);
AI_Word AI_Function_SAL_GetProfileName(const AI_Word* args);
AI_Word AI_Function_SAL_IsProfileReady(const AI_Word* args);
AI_Word AI_Function_SAL_IsProfileIdle(const AI_Word* args);
AI_Word AI_Function_SAL_SetAchievement(const AI_Word* args);
AI_Word AI_Function_SAL_GetAchievement(const AI_Word* args);
AI_Word AI_Function_SAL_GetAchievementText(const AI_Word* args);
AI_Word AI_Function_SAL_SetProfileData(const AI_Word* args);
AI_Word AI_Function_SAL_HasProfileData(const AI_Word* args);
AI_Word AI_Function_SAL_PushProfileData(const AI_Word* args);
AI_Word AI_Function_SAL_GetLanguageCode(const AI_Word* args);
AI_Word AI_Function_SAL_GetLanguageName(const AI_Word* args);
AI_Word AI_Function_SAL_Stub0B38(const AI_Word* args);
AI_Word AI_Function_SAL_Stub0B39(const AI_Word* args);
AI_Word AI_Function_SAL_Stub0B3A(const AI_Word* args);
const AI_st_NativePair* AI_fn_pNativesHID(size_t* pCount);
// The HID natives look at raw devices, while the INP natives above deal with pads and key
// bindings. A device number of one family should not be taken for one of the other.
AI_Word AI_Function_HID_GetDeviceCount(const AI_Word* args);
AI_Word AI_Function_HID_GetDevice(const AI_Word* args);
AI_Word AI_Function_HID_GetPortDevice(const AI_Word* args);
AI_Word AI_Function_HID_FindDevice(const AI_Word* args);
AI_Word AI_Function_HID_GetDeviceGuid(const AI_Word* args);
AI_Word AI_Function_HID_GetDeviceType(const AI_Word* args);
AI_Word AI_Function_HID_GetDeviceSubtype(const AI_Word* args);
AI_Word AI_Function_HID_GetDeviceValue(const AI_Word* args);
AI_Word AI_Function_HID_GetSmallestValue(const AI_Word* args);
AI_Word AI_Function_HID_GetInputCount(const AI_Word* args);
AI_Word AI_Function_HID_GetInputKind(const AI_Word* args);
AI_Word AI_Function_HID_GetInputValue(const AI_Word* args);
AI_Word AI_Function_HID_IsInputOn(const AI_Word* args);
AI_Word AI_Function_HID_IsInputPressed(const AI_Word* args);
AI_Word AI_Function_HID_IsInputReleased(const AI_Word* args);
AI_Word AI_Function_HID_ResetDevice(const AI_Word* args);
AI_Word AI_Function_HID_ResetAllDevices(const AI_Word* args);
const AI_st_NativePair* AI_fn_pNativesUI_Pages(size_t* pCount);
// Display and input have a stack each. A page pushed with this native is taken off by
// UI_PopDisplayPage, and one from UI_PushInputPage by UI_PopInputPage.
AI_Word AI_Function_UI_PushDisplayPage(const AI_Word* args);
AI_Word AI_Function_UI_PushInputPage(const AI_Word* args);
AI_Word AI_Function_UI_PopPage(const AI_Word* args);
AI_Word AI_Function_UI_PopDisplayPage(const AI_Word* args);
AI_Word AI_Function_UI_PopInputPage(const AI_Word* args);
AI_Word AI_Function_UI_PreserveStackDisplay(const AI_Word* args);
AI_Word AI_Function_UI_PreserveStackInput(const AI_Word* args);
AI_Word AI_Function_UI_IsPageInDisplayStack(const AI_Word* args);
AI_Word AI_Function_UI_ResetPageFocus(const AI_Word* args);
AI_Word AI_Function_UI_PushPageArea(const AI_Word* args);
AI_Word AI_Function_UI_PopPageArea(const AI_Word* args);
AI_Word AI_Function_UI_GetFocusedElementId(const AI_Word* args);
AI_Word AI_Function_UI_SetFocusedElement(const AI_Word* args);
AI_Word AI_Function_UI_GetRememberedElementId(const AI_Word* args);
AI_Word AI_Function_UI_SetButtonFocus(const AI_Word* args);
AI_Word AI_Function_UI_SetFocusableSelectable(const AI_Word* args);
AI_Word AI_Function_UI_SetAreaFrame(const AI_Word* args);
AI_Word AI_Function_UI_SetAreaFrameAt(const AI_Word* args);
AI_Word AI_Function_UI_GotoAreaFrame(const AI_Word* args);
AI_Word AI_Function_UI_SetInstanceFrame(const AI_Word* args);
AI_Word AI_Function_UI_GetAreaFrame(const AI_Word* args);
AI_Word AI_Function_UI_GetInstanceFrame(const AI_Word* args);
AI_Word AI_Function_UI_SetInstancePlaying(const AI_Word* args);
AI_Word AI_Function_UI_IsAreaPlaying(const AI_Word* args);
AI_Word AI_Function_UI_SetAreaVisible(const AI_Word* args);
AI_Word AI_Function_UI_SetAreaPlaying(const AI_Word* args);
AI_Word AI_Function_UI_GetElementPosition(const AI_Word* args);
AI_Word AI_Function_UI_GetElementSize(const AI_Word* args);
AI_Word AI_Function_UI_SetElementVisible(const AI_Word* args);
AI_Word AI_Function_UI_IsElementVisible(const AI_Word* args);
AI_Word AI_Function_UI_SetElementBlendingMode(const AI_Word* args);
AI_Word AI_Function_UI_GetElementBlendingMode(const AI_Word* args);
AI_Word AI_Function_UI_SetElementColor(const AI_Word* args);
AI_Word AI_Function_UI_SetKeyframePosition(const AI_Word* args);
// Width, height, x and y of the region are set by four natives, so changing a whole region takes
// four calls.
AI_Word AI_Function_UI_SetImageRegionWidth(const AI_Word* args);
AI_Word AI_Function_UI_SetImageRegionHeight(const AI_Word* args);
AI_Word AI_Function_UI_SetImageRegionX(const AI_Word* args);
AI_Word AI_Function_UI_SetImageRegionY(const AI_Word* args);
AI_Word AI_Function_UI_SetImageRotation(const AI_Word* args);
AI_Word AI_Function_UI_SetImagePosition(const AI_Word* args);
AI_Word AI_Function_UI_SetImageSize(const AI_Word* args);
AI_Word AI_Function_UI_SetImageRenderTarget(const AI_Word* args);
AI_Word AI_Function_UI_SetImageEngineMaterial(const AI_Word* args);
AI_Word AI_Function_UI_SaveImageMaterial(const AI_Word* args);
AI_Word AI_Function_UI_ReplaceInstanceMaterial(const AI_Word* args);
AI_Word AI_Function_UI_SetTextIcon(const AI_Word* args);
AI_Word AI_Function_UI_SetTextPosition(const AI_Word* args);
AI_Word AI_Function_UI_SetTextBold(const AI_Word* args);
AI_Word AI_Function_UI_SetTextUnderline(const AI_Word* args);
AI_Word AI_Function_UI_SetTextItalic(const AI_Word* args);
AI_Word AI_Function_UI_SetButtonLabel(const AI_Word* args);
AI_Word AI_Function_UI_SetButtonLabelW(const AI_Word* args);
AI_Word AI_Function_UI_SetInstanceLabel(const AI_Word* args);
// The form without the W, UI_ListBoxAddRow, is declared at the end of the events block. The cell
// text and button label natives have both forms side by side.
AI_Word AI_Function_UI_ListBoxAddRowW(const AI_Word* args);
AI_Word AI_Function_UI_ListBoxClear(const AI_Word* args);
AI_Word AI_Function_UI_ListBoxGetSelection(const AI_Word* args);
AI_Word AI_Function_UI_ListBoxSetSelection(const AI_Word* args);
AI_Word AI_Function_UI_ListBoxSetCellText(const AI_Word* args);
AI_Word AI_Function_UI_ListBoxSetCellTextW(const AI_Word* args);
AI_Word AI_Function_UI_ListBoxAddColumn(const AI_Word* args);
AI_Word AI_Function_UI_SetSlider(const AI_Word* args);
const AI_st_NativePair* AI_fn_pNativesUI_Events(size_t* pCount);
AI_Word AI_Function_UI_HashName(const AI_Word* args);
AI_Word AI_Function_UI_GetAreaIdInPackage(const AI_Word* args);
AI_Word AI_Function_UI_GetInstanceAreaId(const AI_Word* args);
AI_Word AI_Function_UI_CheckId(const AI_Word* args);
AI_Word AI_Function_UI_CheckArea(const AI_Word* args);
// User data exists for elements and for areas, as int and as float. Each side has one remove
// native that does not name a kind.
AI_Word AI_Function_UI_RemoveElementUserData(const AI_Word* args);
AI_Word AI_Function_UI_GetElementUserDataInt(const AI_Word* args);
AI_Word AI_Function_UI_SetElementUserDataInt(const AI_Word* args);
// A float comes back as its bits and an int as itself, so read a value with the kind it was stored
// with: 1.0 stored as a float would read as 1065353216 through the int native.
AI_Word AI_Function_UI_GetElementUserDataFloat(const AI_Word* args);
AI_Word AI_Function_UI_SetElementUserDataFloat(const AI_Word* args);
AI_Word AI_Function_UI_RemoveAreaUserData(const AI_Word* args);
AI_Word AI_Function_UI_GetAreaUserDataInt(const AI_Word* args);
AI_Word AI_Function_UI_SetAreaUserDataInt(const AI_Word* args);
AI_Word AI_Function_UI_GetAreaUserDataFloat(const AI_Word* args);
AI_Word AI_Function_UI_SetAreaUserDataFloat(const AI_Word* args);
// Handlers for events and for drawing have an attach and a detach native. The page handler has an
// attach native here and nothing to undo it.
AI_Word AI_Function_UI_AttachEventHandler(const AI_Word* args);
AI_Word AI_Function_UI_DetachEventHandlers(const AI_Word* args);
AI_Word AI_Function_UI_AttachDrawHandler(const AI_Word* args);
AI_Word AI_Function_UI_DetachDrawHandlers(const AI_Word* args);
AI_Word AI_Function_UI_AttachPageHandler(const AI_Word* args);
AI_Word AI_Function_UI_GetEventCount(const AI_Word* args);
AI_Word AI_Function_UI_GetEventKind(const AI_Word* args);
AI_Word AI_Function_UI_GetEventValue(const AI_Word* args);
AI_Word AI_Function_UI_GetEventElementId(const AI_Word* args);
AI_Word AI_Function_UI_GetEventKindCount(const AI_Word* args);
AI_Word AI_Function_UI_SetOffset(const AI_Word* args);
AI_Word AI_Function_UI_EnableJitter(const AI_Word* args);
AI_Word AI_Function_UI_SetJitterAmplitude(const AI_Word* args);
AI_Word AI_Function_UI_SetStickNavigation(const AI_Word* args);
AI_Word AI_Function_UI_SetStickNavigationB(const AI_Word* args);
AI_Word AI_Function_UI_SetPollAllPads(const AI_Word* args);
AI_Word AI_Function_UI_SetInputStackRouting(const AI_Word* args);
AI_Word AI_Function_UI_SetIconScale(const AI_Word* args);
AI_Word AI_Function_UI_SetSkipScene(const AI_Word* args);
AI_Word AI_Function_UI_Stub05AA(const AI_Word* args);
AI_Word AI_Function_UI_Stub05AB(const AI_Word* args);
AI_Word AI_Function_UI_Stub05B1(const AI_Word* args);
AI_Word AI_Function_UI_Stub05BD(const AI_Word* args);
AI_Word AI_Function_UI_Stub0932(const AI_Word* args);
AI_Word AI_Function_UI_Stub0943(const AI_Word* args);
AI_Word AI_Function_UI_Stub0945(const AI_Word* args);
AI_Word AI_Function_UI_Stub0CE1(const AI_Word* args);
AI_Word AI_Function_UI_Stub0CE2(const AI_Word* args);
AI_Word AI_Function_UI_Stub0D22(const AI_Word* args);
AI_Word AI_Function_UI_Stub0D23(const AI_Word* args);
AI_Word AI_Function_UI_SetTextString(const AI_Word* args);
AI_Word AI_Function_UI_GetElementId(const AI_Word* args);
AI_Word AI_Function_UI_ListBoxAddRow(const AI_Word* args);
// Condition watches (UI_Watch): staging, registering and reading the
// menu context's watches.
const AI_st_NativePair* AI_fn_pNativesUI_Watch(size_t* pCount);
// Registers a watch. The values it works with come from the UI_Stage natives, so those calls
// belong before this one.
AI_Word AI_Function_UI_AddWatch(const AI_Word* args);
AI_Word AI_Function_UI_StageFloats2(const AI_Word* args);
AI_Word AI_Function_UI_GetWatchId(const AI_Word* args);
// The number in the name is the count of values in one call: 2, 4 or 6 for ints, floats and
// pointers, and 1 to 4 for vectors.
AI_Word AI_Function_UI_StageInts2(const AI_Word* args);
AI_Word AI_Function_UI_StageInts4(const AI_Word* args);
AI_Word AI_Function_UI_StageInts6(const AI_Word* args);
AI_Word AI_Function_UI_StageFloats4(const AI_Word* args);
AI_Word AI_Function_UI_StageFloats6(const AI_Word* args);
AI_Word AI_Function_UI_StagePointers2(const AI_Word* args);
AI_Word AI_Function_UI_StagePointers4(const AI_Word* args);
AI_Word AI_Function_UI_StagePointers6(const AI_Word* args);
AI_Word AI_Function_UI_StageVector(const AI_Word* args);
AI_Word AI_Function_UI_StageVectors2(const AI_Word* args);
AI_Word AI_Function_UI_StageVectors3(const AI_Word* args);
AI_Word AI_Function_UI_StageVectors4(const AI_Word* args);
AI_Word AI_Function_UI_StageExtras(const AI_Word* args);
// Takes away one watch; UI_RemoveObjectWatches takes away those of an object.
AI_Word AI_Function_UI_RemoveWatch(const AI_Word* args);
AI_Word AI_Function_UI_RemoveObjectWatches(const AI_Word* args);
AI_Word AI_Function_UI_GetWatchCondition(const AI_Word* args);
AI_Word AI_Function_UI_GetInterruptedProcedure(const AI_Word* args);
// Ints, floats, pointers, vectors and extras each have a count and a native that reads one value.
// Ask for the count first: with a count of 4 the values are 0 to 3.
AI_Word AI_Function_UI_GetWatchIntCount(const AI_Word* args);
AI_Word AI_Function_UI_GetWatchFloatCount(const AI_Word* args);
AI_Word AI_Function_UI_GetWatchPointerCount(const AI_Word* args);
AI_Word AI_Function_UI_GetWatchVectorCount(const AI_Word* args);
AI_Word AI_Function_UI_GetWatchExtraCount(const AI_Word* args);
AI_Word AI_Function_UI_GetWatchInt(const AI_Word* args);
AI_Word AI_Function_UI_GetWatchFloat(const AI_Word* args);
AI_Word AI_Function_UI_GetWatchPointer(const AI_Word* args);
AI_Word AI_Function_UI_GetWatchVector(const AI_Word* args);
AI_Word AI_Function_UI_GetWatchExtra(const AI_Word* args);
// The results are counted and read like the watch's own values, in four kinds: ints, floats,
// pointers and vectors. Extras exist on the watch's side alone.
AI_Word AI_Function_UI_GetResultIntCount(const AI_Word* args);
AI_Word AI_Function_UI_GetResultFloatCount(const AI_Word* args);
AI_Word AI_Function_UI_GetResultPointerCount(const AI_Word* args);
AI_Word AI_Function_UI_GetResultVectorCount(const AI_Word* args);
AI_Word AI_Function_UI_GetResultInt(const AI_Word* args);
AI_Word AI_Function_UI_GetResultFloat(const AI_Word* args);
AI_Word AI_Function_UI_GetResultPointer(const AI_Word* args);
AI_Word AI_Function_UI_GetResultVector(const AI_Word* args);
// Math natives: scalars, integers, random numbers and running means (MATH),
// vectors and the current object's frame (MATH_B), matrices, key curves,
// parameters and 3D tests (MATH_C), 2D outlines (MATH_D).
const AI_st_NativePair* AI_fn_pNativesMATH(size_t* pCount);
const AI_st_NativePair* AI_fn_pNativesMATH_Vectors(size_t* pCount);
const AI_st_NativePair* AI_fn_pNativesMATH_Matrices(size_t* pCount);
const AI_st_NativePair* AI_fn_pNativesMATH_Outlines(size_t* pCount);
// Scalars travel as float bits in these natives: 2.0 is the word 0x40000000. Passing the integer 2
// would be read as a number close to zero, about 2.8e-45, without an error.
AI_Word AI_Function_MATH_Sin(const AI_Word* args);
AI_Word AI_Function_MATH_Cos(const AI_Word* args);
AI_Word AI_Function_MATH_Tan(const AI_Word* args);
AI_Word AI_Function_MATH_ACos(const AI_Word* args);
AI_Word AI_Function_MATH_ASin(const AI_Word* args);
AI_Word AI_Function_MATH_ATan(const AI_Word* args);
AI_Word AI_Function_MATH_ATan2(const AI_Word* args);
AI_Word AI_Function_MATH_Sqrt(const AI_Word* args);
AI_Word AI_Function_MATH_CubeRoot(const AI_Word* args);
AI_Word AI_Function_MATH_Square(const AI_Word* args);
AI_Word AI_Function_MATH_Cube(const AI_Word* args);
AI_Word AI_Function_MATH_Exp(const AI_Word* args);
AI_Word AI_Function_MATH_Ln(const AI_Word* args);
AI_Word AI_Function_MATH_Log10(const AI_Word* args);
AI_Word AI_Function_MATH_Pow(const AI_Word* args);
AI_Word AI_Function_MATH_IsNear(const AI_Word* args);
AI_Word AI_Function_MATH_IsSmall(const AI_Word* args);
AI_Word AI_Function_MATH_Min(const AI_Word* args);
AI_Word AI_Function_MATH_Max(const AI_Word* args);
AI_Word AI_Function_MATH_Min3(const AI_Word* args);
AI_Word AI_Function_MATH_Max3(const AI_Word* args);
AI_Word AI_Function_MATH_Clamp(const AI_Word* args);
AI_Word AI_Function_MATH_Snap(const AI_Word* args);
AI_Word AI_Function_MATH_Inverse(const AI_Word* args);
AI_Word AI_Function_MATH_Abs(const AI_Word* args);
AI_Word AI_Function_MATH_Sign(const AI_Word* args);
AI_Word AI_Function_MATH_Mean(const AI_Word* args);
AI_Word AI_Function_MATH_GeometricMean(const AI_Word* args);
AI_Word AI_Function_MATH_Difference(const AI_Word* args);
AI_Word AI_Function_MATH_RoundToMultiple(const AI_Word* args);
AI_Word AI_Function_MATH_Round(const AI_Word* args);
AI_Word AI_Function_MATH_RandomFloat(const AI_Word* args);
AI_Word AI_Function_MATH_Lerp(const AI_Word* args);
AI_Word AI_Function_MATH_Half(const AI_Word* args);
AI_Word AI_Function_MATH_Double(const AI_Word* args);
AI_Word AI_Function_MATH_RunningMean(const AI_Word* args);
AI_Word AI_Function_MATH_RunningMeanSimpson(const AI_Word* args);
AI_Word AI_Function_MATH_InitRunningMean(const AI_Word* args);
// The natives ending in Int take and return plain integers, where the ones above use float bits.
// MATH_Min on integer words would compare them as floats and misread them.
AI_Word AI_Function_MATH_SquareInt(const AI_Word* args);
AI_Word AI_Function_MATH_CubeInt(const AI_Word* args);
AI_Word AI_Function_MATH_PowInt(const AI_Word* args);
AI_Word AI_Function_MATH_MinInt(const AI_Word* args);
AI_Word AI_Function_MATH_MaxInt(const AI_Word* args);
AI_Word AI_Function_MATH_Min3Int(const AI_Word* args);
AI_Word AI_Function_MATH_Max3Int(const AI_Word* args);
AI_Word AI_Function_MATH_ClampInt(const AI_Word* args);
AI_Word AI_Function_MATH_AbsInt(const AI_Word* args);
AI_Word AI_Function_MATH_SignInt(const AI_Word* args);
AI_Word AI_Function_MATH_MeanInt(const AI_Word* args);
AI_Word AI_Function_MATH_DifferenceInt(const AI_Word* args);
AI_Word AI_Function_MATH_RandomInt(const AI_Word* args);
AI_Word AI_Function_MATH_HalfInt(const AI_Word* args);
AI_Word AI_Function_MATH_DoubleInt(const AI_Word* args);
// With a vector as its result, the buffer is args[0] and the three components follow as args[1] to
// args[3].
AI_Word AI_Function_MATH_MakeVector(const AI_Word* args);
AI_Word AI_Function_MATH_SignedSinAngle(const AI_Word* args);
AI_Word AI_Function_MATH_CosAngle(const AI_Word* args);
AI_Word AI_Function_MATH_SignedAngle(const AI_Word* args);
AI_Word AI_Function_MATH_Dot(const AI_Word* args);
AI_Word AI_Function_MATH_Cross(const AI_Word* args);
AI_Word AI_Function_MATH_LengthSquared(const AI_Word* args);
AI_Word AI_Function_MATH_Length(const AI_Word* args);
AI_Word AI_Function_MATH_Distance(const AI_Word* args);
// Compares distances without a square root. Offsets of 3 and 4 give 25 and not 5, so a limit has
// to be squared as well.
AI_Word AI_Function_MATH_DistanceSquared(const AI_Word* args);
AI_Word AI_Function_MATH_Normalize(const AI_Word* args);
AI_Word AI_Function_MATH_SetLength(const AI_Word* args);
AI_Word AI_Function_MATH_IsNearVector(const AI_Word* args);
AI_Word AI_Function_MATH_IsSmallVector(const AI_Word* args);
AI_Word AI_Function_MATH_IsParallel(const AI_Word* args);
AI_Word AI_Function_MATH_Shorter(const AI_Word* args);
AI_Word AI_Function_MATH_Longer(const AI_Word* args);
AI_Word AI_Function_MATH_ClampLength(const AI_Word* args);
AI_Word AI_Function_MATH_InverseVector(const AI_Word* args);
AI_Word AI_Function_MATH_Negate(const AI_Word* args);
AI_Word AI_Function_MATH_AbsVector(const AI_Word* args);
AI_Word AI_Function_MATH_Midpoint(const AI_Word* args);
AI_Word AI_Function_MATH_LerpVector(const AI_Word* args);
AI_Word AI_Function_MATH_RoundToStep(const AI_Word* args);
AI_Word AI_Function_MATH_DistanceToLine(const AI_Word* args);
AI_Word AI_Function_MATH_DistanceToSegment(const AI_Word* args);
AI_Word AI_Function_MATH_ClosestPointOnLine(const AI_Word* args);
AI_Word AI_Function_MATH_ClosestPointOnSegment(const AI_Word* args);
AI_Word AI_Function_MATH_Scale(const AI_Word* args);
AI_Word AI_Function_MATH_RotateByMatrix(const AI_Word* args);
AI_Word AI_Function_MATH_InverseRotateByMatrix(const AI_Word* args);
AI_Word AI_Function_MATH_BoxToWorldDirection(const AI_Word* args);
AI_Word AI_Function_MATH_WorldToBoxDirection(const AI_Word* args);
AI_Word AI_Function_MATH_ProjectOnPlane(const AI_Word* args);
AI_Word AI_Function_MATH_DistanceToPlane(const AI_Word* args);
AI_Word AI_Function_MATH_SignedDistanceToPlane(const AI_Word* args);
AI_Word AI_Function_MATH_Bezier(const AI_Word* args);
// Converts the value, where a plain reuse of the word would keep the bits: 2.0 becomes the integer
// 2, while its word read as an integer is 1073741824. MATH_IntToFloat goes the other way.
AI_Word AI_Function_MATH_FloatToInt(const AI_Word* args);
AI_Word AI_Function_MATH_IntToFloat(const AI_Word* args);
AI_Word AI_Function_MATH_ToSpherical(const AI_Word* args);
AI_Word AI_Function_MATH_FromSpherical(const AI_Word* args);
AI_Word AI_Function_MATH_RotateAboutObjectX(const AI_Word* args);
AI_Word AI_Function_MATH_RotateAboutObjectY(const AI_Word* args);
AI_Word AI_Function_MATH_RotateAboutObjectZ(const AI_Word* args);
AI_Word AI_Function_MATH_RotateX(const AI_Word* args);
AI_Word AI_Function_MATH_RotateY(const AI_Word* args);
AI_Word AI_Function_MATH_RotateZ(const AI_Word* args);
AI_Word AI_Function_MATH_SolveQuadratic(const AI_Word* args);
AI_Word AI_Function_MATH_SetRandomSeed(const AI_Word* args);
AI_Word AI_Function_MATH_FMod(const AI_Word* args);
AI_Word AI_Function_MATH_RotateAxisAt(const AI_Word* args);
AI_Word AI_Function_MATH_RotateAxis(const AI_Word* args);
// A curve made here has to be given back with MATH_ReleaseCurve. The natives in between work on
// it, so the release comes last.
AI_Word AI_Function_MATH_CreateCurve(const AI_Word* args);
AI_Word AI_Function_MATH_MoveCurve(const AI_Word* args);
AI_Word AI_Function_MATH_GetCurveSegmentLength(const AI_Word* args);
AI_Word AI_Function_MATH_CurvePoint(const AI_Word* args);
AI_Word AI_Function_MATH_ReleaseCurve(const AI_Word* args);
AI_Word AI_Function_MATH_RayHitsSphere(const AI_Word* args);
AI_Word AI_Function_MATH_SegmentHitsPolygon(const AI_Word* args);
AI_Word AI_Function_MATH_EvaluateParameter(const AI_Word* args);
AI_Word AI_Function_MATH_BlendParameters(const AI_Word* args);
AI_Word AI_Function_MATH_SolveParameter(const AI_Word* args);
AI_Word AI_Function_MATH_PointInOutline(const AI_Word* args);
AI_Word AI_Function_MATH_ClipCircleByOutline(const AI_Word* args);
AI_Word AI_Function_MATH_SegmentHitsOutline(const AI_Word* args);
AI_Word AI_Function_MATH_OutlineArea(const AI_Word* args);
AI_Word AI_Function_MATH_Orthonormalize(const AI_Word* args);
AI_Word AI_Function_MATH_GetTranslation(const AI_Word* args);
AI_Word AI_Function_MATH_Compose(const AI_Word* args);
AI_Word AI_Function_MATH_Relative(const AI_Word* args);
AI_Word AI_Function_MATH_FromAxisAngle(const AI_Word* args);
AI_Word AI_Function_MATH_SetTranslation(const AI_Word* args);
AI_Word AI_Function_MATH_Interpolate(const AI_Word* args);
AI_Word AI_Function_MATH_ComposeAffine(const AI_Word* args);
AI_Word AI_Function_MATH_GetAxisX(const AI_Word* args);
AI_Word AI_Function_MATH_GetAxisY(const AI_Word* args);
AI_Word AI_Function_MATH_Cross2D(const AI_Word* args);
AI_Word AI_Function_MATH_Dot2D(const AI_Word* args);
AI_Word AI_Function_MATH_Distance2D(const AI_Word* args);
AI_Word AI_Function_MATH_Length2D(const AI_Word* args);
AI_Word AI_Function_MATH_Normalize2D(const AI_Word* args);
AI_Word AI_Function_MATH_Direction2D(const AI_Word* args);
AI_Word AI_Function_MATH_GetAxisZ(const AI_Word* args);
AI_Word AI_Function_MATH_GetAxisX2(const AI_Word* args);
AI_Word AI_Function_MATH_SetAxisY(const AI_Word* args);
AI_Word AI_Function_MATH_SetAxisZ(const AI_Word* args);
AI_Word AI_Function_MATH_Identity(const AI_Word* args);
AI_Word AI_Function_MATH_RunningMeanVector(const AI_Word* args);
AI_Word AI_Function_MATH_InitRunningMeanVector(const AI_Word* args);
AI_Word AI_Function_MATH_InverseLerp(const AI_Word* args);
AI_Word AI_Function_MATH_InverseLerpClamped(const AI_Word* args);
AI_Word AI_Function_MATH_InverseLerpWrapped(const AI_Word* args);
AI_Word AI_Function_MATH_IsOutlineClockwise(const AI_Word* args);
// Five outline natives have a form ending in Arrays: the point, segment and circle tests, the area
// and the winding. Their names match the plain forms, but their arguments are arrays.
AI_Word AI_Function_MATH_PointInOutlineArrays(const AI_Word* args);
AI_Word AI_Function_MATH_SegmentHitsOutlineArrays(const AI_Word* args);
AI_Word AI_Function_MATH_ClipCircleByOutlineArrays(const AI_Word* args);
AI_Word AI_Function_MATH_OutlineAreaArrays(const AI_Word* args);
AI_Word AI_Function_MATH_IsOutlineClockwiseArrays(const AI_Word* args);
AI_Word AI_Function_MATH_LocalToWorldDirection(const AI_Word* args);
AI_Word AI_Function_MATH_WorldToLocalDirection(const AI_Word* args);
AI_Word AI_Function_MATH_FromDirection(const AI_Word* args);
AI_Word AI_Function_MATH_ToEulerAngles(const AI_Word* args);
AI_Word AI_Function_MATH_FromEulerAngles(const AI_Word* args);
AI_Word AI_Function_MATH_TransformPoint(const AI_Word* args);
AI_Word AI_Function_MATH_InverseTransformPoint(const AI_Word* args);
AI_Word AI_Function_MATH_LocalToWorldPoint(const AI_Word* args);
AI_Word AI_Function_MATH_WorldToLocalPoint(const AI_Word* args);
AI_Word AI_Function_MATH_NormalizeOrX(const AI_Word* args);
AI_Word AI_Function_MATH_NormalizeOr(const AI_Word* args);
AI_Word AI_Function_MATH_NormalizeInPlace(const AI_Word* args);
AI_Word AI_Function_MATH_RotateByMatrix2(const AI_Word* args);
AI_Word AI_Function_MATH_RotateMatrixEuler(const AI_Word* args);

// Sequences by handle, keyed sequences, actor slots and atoms (SEQ).
const AI_st_NativePair* AI_fn_pNativesSEQ(size_t* pCount);
// Takes a sequence. Most natives below take the handle of one that plays, and both are single
// words, so a mix-up is not caught by the type.
AI_Word AI_Function_SEQ_GetActorCount(const AI_Word* args);      // sequence
// An empty answer is 0xFFFF, that is 65535 and not -1. Comparing with -1 would fail, since the
// result is not extended to 32 bits.
AI_Word AI_Function_SEQ_GetActorId(const AI_Word* args);         // sequence, slot: id or 0xFFFF
// Turns a sequence into the handle that stopping, pausing, timing and skipping need. Test for -1
// and keep the handle; SEQ_GetSequence leads back from it to the sequence.
AI_Word AI_Function_SEQ_PlaySequence(const AI_Word* args);       // sequence: handle or -1
AI_Word AI_Function_SEQ_StopSequence(const AI_Word* args);       // handle
AI_Word AI_Function_SEQ_GetSequence(const AI_Word* args);        // handle
AI_Word AI_Function_SEQ_GetActor(const AI_Word* args);           // handle, slot
AI_Word AI_Function_SEQ_IsPlaying(const AI_Word* args);          // handle
// Normalised time is a share of the whole: 0.5 is the middle, however long the sequence is.
// SEQ_GetSeconds answers the same question in seconds.
AI_Word AI_Function_SEQ_GetTime(const AI_Word* args);            // handle: normalised time
AI_Word AI_Function_SEQ_GetSeconds(const AI_Word* args);         // handle
// The default length, as opposed to the play length that SEQ_GetLength and SEQ_SetLength deal
// with. The two may differ once a script has set a length.
AI_Word AI_Function_SEQ_GetDefaultLength(const AI_Word* args);   // handle
AI_Word AI_Function_SEQ_GetSpeed(const AI_Word* args);           // handle
AI_Word AI_Function_SEQ_SetSpeed(const AI_Word* args);           // handle, speed
AI_Word AI_Function_SEQ_GetLength(const AI_Word* args);          // handle: play length
AI_Word AI_Function_SEQ_SetLength(const AI_Word* args);          // handle, play length
AI_Word AI_Function_SEQ_TestActorFlag(const AI_Word* args);      // bit
// With the third word set, the instance is freed when it ends. The script should then not keep the
// handle beyond that point.
AI_Word AI_Function_SEQ_StartInstance(const AI_Word* args);      // handle, mode, free when ended
AI_Word AI_Function_SEQ_Pause(const AI_Word* args);              // handle
AI_Word AI_Function_SEQ_Resume(const AI_Word* args);             // handle
AI_Word AI_Function_SEQ_SkipToEnd(const AI_Word* args);          // handle
// Expects normalised time; SEQ_SkipToSeconds is the one for seconds. Passing 3 seconds here would
// lie far beyond the end, which is 1.
AI_Word AI_Function_SEQ_SkipToTime(const AI_Word* args);         // handle, time
AI_Word AI_Function_SEQ_SkipToSeconds(const AI_Word* args);      // handle, seconds
// Plays on up to the given time, in contrast to the skip natives that go there directly. Here too
// the plain form is normalised and the other one takes seconds.
AI_Word AI_Function_SEQ_PlayToTime(const AI_Word* args);         // handle, time
AI_Word AI_Function_SEQ_PlayToSeconds(const AI_Word* args);      // handle, seconds
// Binds a sequence to a key, and 0 is accepted in place of a sequence. The result is the index of
// the entry, not the sequence bound before.
AI_Word AI_Function_SEQ_SetKeyedSequence(const AI_Word* args);   // key, sequence or 0: entry index
AI_Word AI_Function_SEQ_GetKeyedSequence(const AI_Word* args);   // key
// The record is pushed on the value stack: 32 bytes, which are 8 words for the script to take off.
AI_Word AI_Function_SEQ_GetCurrentAtom(const AI_Word* args);     // pushed 32-byte record
// The array passed in must have elements of 36 bytes. That is one word more than the record of
// SEQ_GetCurrentAtom, so the two layouts are not interchangeable.
AI_Word AI_Function_SEQ_ListAtoms(const AI_Word* args);          // sequence, array of 36-byte elements
AI_Word AI_Function_SEQ_IsActorEmpty(const AI_Word* args);       // sequence, slot
// Takes the sequence and a slot, where SEQ_GetActor takes the handle of a playing one and a slot.
AI_Word AI_Function_SEQ_GetActorObject(const AI_Word* args);     // sequence, slot
// The returned number is how many bytes went on the value stack, so a script can take off exactly
// that much: 12 means three words.
AI_Word AI_Function_SEQ_PushAtomArguments(const AI_Word* args);  // sequence, atom index: bytes pushed
// The start index lets a search continue behind an earlier match instead of finding the same atom
// again.
AI_Word AI_Function_SEQ_FindMessageAtom(const AI_Word* args);    // sequence, key, start index
AI_Word AI_Function_SEQ_IsAtomTarget(const AI_Word* args);

// Events (EVT), beside the first five above.
AI_Word AI_Function_EVT_PushFloat(const AI_Word* args);          // word
// The vector is passed by address. Each kind of push has a read native of the same name ending,
// and an event is read correctly only with the same kinds in the same order.
AI_Word AI_Function_EVT_PushVector(const AI_Word* args);         // vector
AI_Word AI_Function_EVT_PushWord2(const AI_Word* args);          // word
AI_Word AI_Function_EVT_PushWord3(const AI_Word* args);          // word
// Takes an address and a size, because the record's layout is not known here. The receiver gets
// that size back from EVT_ReadRecord.
AI_Word AI_Function_EVT_PushRecord(const AI_Word* args);         // record, size
// With a list and its count in front, the key is args[2] and the delay args[3]. In EVT_PostToArray
// they are args[1] and args[2].
AI_Word AI_Function_EVT_PostToObjects(const AI_Word* args);      // object list, count, key, delay
AI_Word AI_Function_EVT_PostToArray(const AI_Word* args);        // object array, key, delay
AI_Word AI_Function_EVT_GetSender(const AI_Word* args);
AI_Word AI_Function_EVT_ReadFloat(const AI_Word* args);
// The vector goes into the buffer whose address is args[0].
AI_Word AI_Function_EVT_ReadVector(const AI_Word* args);         // result vector
AI_Word AI_Function_EVT_ReadWord2(const AI_Word* args);
AI_Word AI_Function_EVT_ReadWord3(const AI_Word* args);
// The record is left on the value stack and the result is its size in bytes, which the script
// needs to take it off again.
AI_Word AI_Function_EVT_ReadRecord(const AI_Word* args);         // record pushed: its size

// Constant answers and the command line of the joint-controller block (JOC).
AI_Word AI_Function_JOC_ReturnTrue(const AI_Word* args);
AI_Word AI_Function_JOC_ReturnFalse(const AI_Word* args);
AI_Word AI_Function_JOC_GetCommandLine(const AI_Word* args);
// Object groups (GRP).
const AI_st_NativePair* AI_fn_pNativesGRP(size_t* pCount);
AI_Word AI_Function_GRP_GetMemberIndex(const AI_Word* args);
AI_Word AI_Function_GRP_GetNearestMember(const AI_Word* args);
AI_Word AI_Function_GRP_GetNextMember(const AI_Word* args);
AI_Word AI_Function_GRP_GetPreviousMember(const AI_Word* args);
// A group or member word can be checked with AI_fn_pstWordGroup and AI_fn_pstWordGroupMember. They
// accept the groups of the current world and their sub-groups, so a word kept across a change of
// world is refused.
AI_Word AI_Function_GRP_GetGroup(const AI_Word* args);
AI_Word AI_Function_GRP_IsGroupMember(const AI_Word* args);
AI_Word AI_Function_GRP_TestGroupFlags(const AI_Word* args);
AI_Word AI_Function_GRP_TestMemberFlags(const AI_Word* args);
AI_Word AI_Function_GRP_ChangeMemberFlags(const AI_Word* args);
AI_Word AI_Function_GRP_GetMemberCount(const AI_Word* args);
AI_Word AI_Function_GRP_IsLinkStart(const AI_Word* args);
AI_Word AI_Function_GRP_IsLinkEnd(const AI_Word* args);
AI_Word AI_Function_GRP_GetLinkedObject(const AI_Word* args);
AI_Word AI_Function_GRP_GetPlace(const AI_Word* args);
AI_Word AI_Function_GRP_GetNearestGroup(const AI_Word* args);
AI_Word AI_Function_GRP_GetMember(const AI_Word* args);
AI_Word AI_Function_GRP_GetMemberWord(const AI_Word* args);
// Searches into arrays and the zones of the current object (COL).
const AI_st_NativePair* AI_fn_pNativesCOL_Searches(size_t* pCount);
AI_Word AI_Function_COL_SearchCone(const AI_Word* args);
// The cone and the range search both have a form ending in InSight. The plain and the InSight form
// are separate natives, not one with an option.
AI_Word AI_Function_COL_SearchConeInSight(const AI_Word* args);
AI_Word AI_Function_COL_SearchRange(const AI_Word* args);
AI_Word AI_Function_COL_SearchRangeInSight(const AI_Word* args);
AI_Word AI_Function_COL_GetZoneCount(const AI_Word* args);
AI_Word AI_Function_COL_IsZoneIndex(const AI_Word* args);
AI_Word AI_Function_COL_FindZoneById(const AI_Word* args);
AI_Word AI_Function_COL_FindZoneByBone(const AI_Word* args);
AI_Word AI_Function_COL_GetZoneKind(const AI_Word* args);
AI_Word AI_Function_COL_GetZoneId(const AI_Word* args);
AI_Word AI_Function_COL_GetZoneBone(const AI_Word* args);
AI_Word AI_Function_COL_GetZoneSecondId(const AI_Word* args);
AI_Word AI_Function_COL_GetZoneSurfaceWord(const AI_Word* args);
AI_Word AI_Function_COL_GetZoneRadius(const AI_Word* args);
AI_Word AI_Function_COL_GetZoneLength(const AI_Word* args);
AI_Word AI_Function_COL_GetZoneSize(const AI_Word* args);
AI_Word AI_Function_COL_GetZoneCentre(const AI_Word* args);
AI_Word AI_Function_COL_GetZoneMatrix(const AI_Word* args);
AI_Word AI_Function_COL_FindZoneAtPoint(const AI_Word* args);
// Lights and the environment (LIG), materials (MAT) and view cameras (CAM).
AI_Word AI_Function_LIG_SetColor(const AI_Word* args);
AI_Word AI_Function_LIG_GetColor(const AI_Word* args);
AI_Word AI_Function_LIG_SetIntensity(const AI_Word* args);
AI_Word AI_Function_LIG_GetIntensity(const AI_Word* args);
AI_Word AI_Function_LIG_SetNearRange(const AI_Word* args);
AI_Word AI_Function_LIG_SetFarRange(const AI_Word* args);
AI_Word AI_Function_LIG_SetValues(const AI_Word* args);
AI_Word AI_Function_LIG_SetBytes(const AI_Word* args);
AI_Word AI_Function_LIG_SetEnvironmentColor(const AI_Word* args);
AI_Word AI_Function_LIG_GetEnvironmentColor(const AI_Word* args);
AI_Word AI_Function_LIG_BlendEnvironment(const AI_Word* args);
AI_Word AI_Function_LIG_CopyEnvironment(const AI_Word* args);
AI_Word AI_Function_LIG_GetWorldEnvironmentKey(const AI_Word* args);
AI_Word AI_Function_LIG_GetWorldEnvironmentKeyOf(const AI_Word* args);
AI_Word AI_Function_LIG_Reserved4FC(const AI_Word* args);
AI_Word AI_Function_LIG_Reserved4FF(const AI_Word* args);
const AI_st_NativePair* AI_fn_pNativesMAT(size_t* pCount);
// AI_fn_pstWordMaterial is the check for words that name a material: it accepts live ones, gives
// null silently for 0 and reports others.
AI_Word AI_Function_MAT_SetAlpha(const AI_Word* args);
AI_Word AI_Function_MAT_SetColor(const AI_Word* args);
AI_Word AI_Function_MAT_SetColor2(const AI_Word* args);
AI_Word AI_Function_MAT_Release(const AI_Word* args);
AI_Word AI_Function_MAT_SetRenderTargetTexture(const AI_Word* args);
AI_Word AI_Function_MAT_SetParam7(const AI_Word* args);
AI_Word AI_Function_MAT_SetParam8(const AI_Word* args);
AI_Word AI_Function_MAT_SetParam9(const AI_Word* args);
AI_Word AI_Function_MAT_CreateCopy(const AI_Word* args);
AI_Word AI_Function_MAT_SetVector(const AI_Word* args);
AI_Word AI_Function_MAT_SetProjection(const AI_Word* args);
const AI_st_NativePair* AI_fn_pNativesCAM(size_t* pCount);
AI_Word AI_Function_CAM_SetCameraObject(const AI_Word* args);
AI_Word AI_Function_CAM_SetMaxDistance(const AI_Word* args);
AI_Word AI_Function_CAM_GetMaxDistance(const AI_Word* args);
// The view angle and the clip distances have a form with Object in the name and one without, so an
// object's camera and the view are set apart from each other.
AI_Word AI_Function_CAM_SetObjectFov(const AI_Word* args);
AI_Word AI_Function_CAM_SetObjectClip(const AI_Word* args);
AI_Word AI_Function_CAM_SetFov(const AI_Word* args);
AI_Word AI_Function_CAM_GetFov(const AI_Word* args);
AI_Word AI_Function_CAM_SetClip(const AI_Word* args);
// The current object's visual: flags, model elements and materials, instance
// entries and requests, skeleton nodes (GRO).
const AI_st_NativePair* AI_fn_pNativesGRO(size_t* pCount);
// True as soon as one bit is shared: flags of 4 tested with mask 6 pass. To require both bits, a
// script has to test them one by one.
AI_Word AI_Function_GRO_TestFlags(const AI_Word* args);               // mask: shares a bit
// The first word gives the new bits and the second the ones to change: 4 and 4 switch bit 2 on, 0
// and 4 switch it off. ACT_ChangeRequestFlags differs, as it takes a set mask and a clear mask.
AI_Word AI_Function_GRO_SetFlags(const AI_Word* args);                // bits, mask
// Three result addresses come first, so the node is args[3].
AI_Word AI_Function_GRO_GetNodeAxes(const AI_Word* args);             // 3 results, node
// No node is 255 here and in GRO_GetNodeParent, so 255 must be tested before it is used as an
// index. GRO_GetNodeId answers -1 instead.
AI_Word AI_Function_GRO_FindNode(const AI_Word* args);                // node id: index, 255
// The start is a signed 16-bit number, unlike the node results, which use 255 for none.
AI_Word AI_Function_GRO_GetNextChild(const AI_Word* args);            // parent, start (signed 16-bit)
AI_Word AI_Function_GRO_GetNodeCount(const AI_Word* args);
AI_Word AI_Function_GRO_GetNodeParent(const AI_Word* args);           // node: parent, 255
// The results are in the middle: args[2] is the address of the point and args[3] that of a byte,
// after the plane's point and normal. The rule of the result buffer in front does not help here.
AI_Word AI_Function_GRO_FindBoneCrossingPlane(const AI_Word* args);   // point, normal, result point, byte address, own
// The row applies to the element at the current level of detail.
AI_Word AI_Function_GRO_SetElementVariant(const AI_Word* args);       // element, row (current LOD)
AI_Word AI_Function_GRO_SetElementFade(const AI_Word* args);          // element, float
// The index runs on over the levels of detail. With 5 elements in the first level, the second
// element of the next level is 6. GRO_FindElement2 stays within the first level.
AI_Word AI_Function_GRO_FindElement(const AI_Word* args);             // key: index over every LOD level
AI_Word AI_Function_GRO_SetVariantByte(const AI_Word* args);          // element, row, slot, float
AI_Word AI_Function_GRO_GetNodeId(const AI_Word* args);               // node: id, -1
AI_Word AI_Function_GRO_AddInstanceEntry(const AI_Word* args);        // element, value
// Not the entry above with a scale added: it takes two bytes and a weight, where
// GRO_AddInstanceEntry takes an element and a value.
AI_Word AI_Function_GRO_AddInstanceEntryScaled(const AI_Word* args);  // byte, byte, weight
AI_Word AI_Function_GRO_FindElement2(const AI_Word* args);            // key: index in the first level
// Gives the slot of the material in the element, or 255. Test for that before passing the slot on
// to GRO_GetElementMaterial or GRO_MakeMaterialUnique.
AI_Word AI_Function_GRO_FindElementMaterial(const AI_Word* args);     // element, material key: slot, 255
AI_Word AI_Function_GRO_ClearInstanceEntries(const AI_Word* args);
// Changes the bits chosen by the mask, whereas GRO_SetMode takes a value.
AI_Word AI_Function_GRO_SetModeBits(const AI_Word* args);             // bits, mask
AI_Word AI_Function_GRO_SetValue2(const AI_Word* args);               // float
// The size is expressed as a fraction of 255, so a stored 51 stands for 0.2.
AI_Word AI_Function_GRO_GetScreenSize(const AI_Word* args);           // fraction of 255
AI_Word AI_Function_GRO_IsOpaque(const AI_Word* args);
AI_Word AI_Function_GRO_GetStateFlag13(const AI_Word* args);
AI_Word AI_Function_GRO_SetFlagByte(const AI_Word* args);             // byte
// The node comes first and the two result addresses follow, so the results start at args[1].
AI_Word AI_Function_GRO_GetNodeVolume(const AI_Word* args);           // node, 2 results
// The form and the space share the word after the node, and four result addresses follow from
// args[2] on.
AI_Word AI_Function_GRO_GetNodeTransform(const AI_Word* args);        // node, form and space, 4 results
// Follows the general rule again: the matrix buffer is args[0], the node args[1], and form and
// space are args[2].
AI_Word AI_Function_GRO_GetNodeMatrix(const AI_Word* args);           // result matrix, node, form and space
AI_Word AI_Function_GRO_GetNodePosition(const AI_Word* args);         // result vector, node, space
AI_Word AI_Function_GRO_Reserved3C2(const AI_Word* args);
AI_Word AI_Function_GRO_MakeModelUnique(const AI_Word* args);
AI_Word AI_Function_GRO_MakeMaterialUnique(const AI_Word* args);      // element, slot
// Zero means that there is no such material. The helpers treat 0 as none without a report, so test
// it here if that matters.
AI_Word AI_Function_GRO_GetElementMaterial(const AI_Word* args);      // element, slot: material, 0
AI_Word AI_Function_GRO_QueueVisualRequest(const AI_Word* args);      // word, word, counter address
AI_Word AI_Function_GRO_GetElementBox(const AI_Word* args);           // element, 2 results
AI_Word AI_Function_GRO_GetElementCount(const AI_Word* args);
// Uses the low two bits of the value: 5 counts as 1. Values from 0 to 3 are therefore the useful
// ones.
AI_Word AI_Function_GRO_SetMode(const AI_Word* args);                 // value (low 2 bits)
AI_Word AI_Function_GRO_GetElementSlotCount(const AI_Word* args);     // element
AI_Word AI_Function_GRO_SetValue1(const AI_Word* args);               // float
// Graphics natives (GFX): views and viewports, projections, draw commands and
// render targets; video settings, gamma and fades, the renderer's slots,
// vectors and waves, post-processing of the first active view. Texture
// streaming settings (TEX).
const AI_st_NativePair* AI_fn_pNativesGFX(size_t* pCount);
// The graphics natives have two lists, and the texture natives a list of their own. The prototypes
// below are in one block for the three.
const AI_st_NativePair* AI_fn_pNativesGFX_Settings(size_t* pCount);
const AI_st_NativePair* AI_fn_pNativesTEX(size_t* pCount);
AI_Word AI_Function_GFX_CreateViewport(const AI_Word* args);
AI_Word AI_Function_GFX_DeleteViewport(const AI_Word* args);
AI_Word AI_Function_GFX_GetFirstActiveView(const AI_Word* args);
AI_Word AI_Function_GFX_GetFirstActiveViewIndex(const AI_Word* args);
AI_Word AI_Function_GFX_SetViewRect(const AI_Word* args);
AI_Word AI_Function_GFX_GetViewRect(const AI_Word* args);
AI_Word AI_Function_GFX_SetViewMode(const AI_Word* args);
AI_Word AI_Function_GFX_GetViewMode(const AI_Word* args);
AI_Word AI_Function_GFX_SetViewMask(const AI_Word* args);
AI_Word AI_Function_GFX_GetViewAspect(const AI_Word* args);
AI_Word AI_Function_GFX_GetViewPixelWidth(const AI_Word* args);
AI_Word AI_Function_GFX_GetViewPixelHeight(const AI_Word* args);
AI_Word AI_Function_GFX_GetViewCameraMatrix(const AI_Word* args);
AI_Word AI_Function_GFX_GetViewEntryValue(const AI_Word* args);
// A view has two viewports, with a get and a set native for each.
AI_Word AI_Function_GFX_GetViewViewport(const AI_Word* args);
AI_Word AI_Function_GFX_GetViewSecondViewport(const AI_Word* args);
AI_Word AI_Function_GFX_SetViewViewport(const AI_Word* args);
AI_Word AI_Function_GFX_SetViewSecondViewport(const AI_Word* args);
AI_Word AI_Function_GFX_SetViewValue(const AI_Word* args);
AI_Word AI_Function_GFX_SetViewFlag80(const AI_Word* args);
AI_Word AI_Function_GFX_SetViewFlag100(const AI_Word* args);
AI_Word AI_Function_GFX_SetViewDrawn(const AI_Word* args);
AI_Word AI_Function_GFX_SetViewParamA(const AI_Word* args);
AI_Word AI_Function_GFX_SetViewParamB(const AI_Word* args);
AI_Word AI_Function_GFX_SetViewParamC(const AI_Word* args);
AI_Word AI_Function_GFX_SetViewParamD(const AI_Word* args);
AI_Word AI_Function_GFX_SetViewParamBlock(const AI_Word* args);
AI_Word AI_Function_GFX_SetViewCurvePoint(const AI_Word* args);
AI_Word AI_Function_GFX_SetViewCurve(const AI_Word* args);
AI_Word AI_Function_GFX_ProjectPoint(const AI_Word* args);
AI_Word AI_Function_GFX_ProjectPointAlt(const AI_Word* args);
AI_Word AI_Function_GFX_UnprojectPoint(const AI_Word* args);
AI_Word AI_Function_GFX_Stub0551(const AI_Word* args);
AI_Word AI_Function_GFX_Stub0552(const AI_Word* args);
AI_Word AI_Function_GFX_Stub0553(const AI_Word* args);
AI_Word AI_Function_GFX_Stub07CD(const AI_Word* args);
AI_Word AI_Function_GFX_DrawCommandA(const AI_Word* args);
AI_Word AI_Function_GFX_DrawCommandB(const AI_Word* args);
AI_Word AI_Function_GFX_DrawViewCommandA(const AI_Word* args);
AI_Word AI_Function_GFX_DrawViewCommandB(const AI_Word* args);
AI_Word AI_Function_GFX_DrawViewCommandC(const AI_Word* args);
AI_Word AI_Function_GFX_DrawViewValueA(const AI_Word* args);
AI_Word AI_Function_GFX_DrawViewValueB(const AI_Word* args);
AI_Word AI_Function_GFX_DrawViewFlags(const AI_Word* args);
AI_Word AI_Function_GFX_DrawRectangle(const AI_Word* args);
AI_Word AI_Function_GFX_DrawMaterialQuad(const AI_Word* args);
AI_Word AI_Function_GFX_ClearDrawCommands(const AI_Word* args);
AI_Word AI_Function_GFX_RebuildDrawLists(const AI_Word* args);
AI_Word AI_Function_GFX_AcquireRenderTarget(const AI_Word* args);
AI_Word AI_Function_GFX_ShareDepthSurface(const AI_Word* args);
AI_Word AI_Function_GFX_CheckRenderTarget(const AI_Word* args);
AI_Word AI_Function_GFX_QueueRenderTarget(const AI_Word* args);
AI_Word AI_Function_GFX_AcquireTarget(const AI_Word* args);
AI_Word AI_Function_GFX_GetDisplayModes(const AI_Word* args);
AI_Word AI_Function_GFX_GetSecondModes(const AI_Word* args);
AI_Word AI_Function_GFX_SetSecondModeIndex(const AI_Word* args);
AI_Word AI_Function_GFX_SetResolution(const AI_Word* args);
AI_Word AI_Function_GFX_SetFsaaMode(const AI_Word* args);
AI_Word AI_Function_GFX_SetFullScreen(const AI_Word* args);
AI_Word AI_Function_GFX_IsFullScreen(const AI_Word* args);
AI_Word AI_Function_GFX_SetHDR(const AI_Word* args);
AI_Word AI_Function_GFX_SetHDRB(const AI_Word* args);
// Two questions about HDR are kept apart: whether it is applied and whether it is set. A script
// that wants the current picture should ask this one.
AI_Word AI_Function_GFX_IsHDRApplied(const AI_Word* args);
AI_Word AI_Function_GFX_IsHDR(const AI_Word* args);
AI_Word AI_Function_GFX_SetShadows(const AI_Word* args);
AI_Word AI_Function_GFX_AreShadowsOn(const AI_Word* args);
// DBG has a native with the same ending, DBG_SetLowerTextureRes. The state is read through
// GFX_IsLowerTextureRes.
AI_Word AI_Function_GFX_SetLowerTextureRes(const AI_Word* args);
AI_Word AI_Function_GFX_IsLowerTextureRes(const AI_Word* args);
AI_Word AI_Function_GFX_SetFarClipCoef(const AI_Word* args);
AI_Word AI_Function_GFX_GetFarClipCoef(const AI_Word* args);
AI_Word AI_Function_GFX_GetGamma(const AI_Word* args);
AI_Word AI_Function_GFX_GetContrast(const AI_Word* args);
AI_Word AI_Function_GFX_GetLuminance(const AI_Word* args);
AI_Word AI_Function_GFX_GetVendor(const AI_Word* args);
AI_Word AI_Function_GFX_SaveVideoSettings(const AI_Word* args);
AI_Word AI_Function_GFX_LoadDefaultVideoSettings(const AI_Word* args);
AI_Word AI_Function_GFX_SetGamma(const AI_Word* args);
AI_Word AI_Function_GFX_SetGammaRamp(const AI_Word* args);
AI_Word AI_Function_GFX_GetEmptyStringA(const AI_Word* args);
AI_Word AI_Function_GFX_GetEmptyStringB(const AI_Word* args);
AI_Word AI_Function_GFX_Stub0BFE(const AI_Word* args);
AI_Word AI_Function_GFX_Stub0BFF(const AI_Word* args);
AI_Word AI_Function_GFX_Stub0C00(const AI_Word* args);
AI_Word AI_Function_GFX_Stub0C03(const AI_Word* args);
AI_Word AI_Function_GFX_Stub0C04(const AI_Word* args);
AI_Word AI_Function_GFX_StartScreenFade(const AI_Word* args);
AI_Word AI_Function_GFX_ShortenScreenFade(const AI_Word* args);
AI_Word AI_Function_GFX_IsScreenFading(const AI_Word* args);
AI_Word AI_Function_GFX_SetColorSlot(const AI_Word* args);
AI_Word AI_Function_GFX_SetGlobalVectorA(const AI_Word* args);
AI_Word AI_Function_GFX_SetGlobalVectorB(const AI_Word* args);
// Waves are given between this call and GFX_EndWaves, with GFX_AddWave for each one. The three
// belong together in that order.
AI_Word AI_Function_GFX_BeginWaves(const AI_Word* args);
AI_Word AI_Function_GFX_AddWave(const AI_Word* args);
AI_Word AI_Function_GFX_EndWaves(const AI_Word* args);
AI_Word AI_Function_GFX_GetWaveOffset(const AI_Word* args);
AI_Word AI_Function_GFX_GetWaveMatrix(const AI_Word* args);
AI_Word AI_Function_GFX_Stub0C1C(const AI_Word* args);
AI_Word AI_Function_GFX_Stub0C1D(const AI_Word* args);
AI_Word AI_Function_GFX_StartPostProcessing(const AI_Word* args);
AI_Word AI_Function_GFX_AddPostProcessParams(const AI_Word* args);
AI_Word AI_Function_GFX_StopPostProcessing(const AI_Word* args);
AI_Word AI_Function_GFX_ResetPostProcessParams(const AI_Word* args);
// Parameters are written as float or as int through separate natives, and read the same way. Use
// the same kind on both sides, because a float's bits do not read as its value in the int form.
AI_Word AI_Function_GFX_SetPostProcessParam(const AI_Word* args);
AI_Word AI_Function_GFX_SetPostProcessIntParam(const AI_Word* args);
AI_Word AI_Function_GFX_FindPostProcess(const AI_Word* args);
AI_Word AI_Function_GFX_GetPostProcessParam(const AI_Word* args);
AI_Word AI_Function_GFX_GetPostProcessIntParam(const AI_Word* args);
AI_Word AI_Function_GFX_GetPostProcessVector(const AI_Word* args);
AI_Word AI_Function_GFX_GetBlockVector(const AI_Word* args);
// The Block natives mirror the parameter natives above, with float and int forms for setting and
// getting.
AI_Word AI_Function_GFX_SetBlockParam(const AI_Word* args);
AI_Word AI_Function_GFX_SetBlockIntParam(const AI_Word* args);
AI_Word AI_Function_GFX_GetBlockParam(const AI_Word* args);
AI_Word AI_Function_GFX_GetBlockIntParam(const AI_Word* args);
AI_Word AI_Function_GFX_GetGroupRemaining(const AI_Word* args);
AI_Word AI_Function_GFX_SetGroupTime(const AI_Word* args);
AI_Word AI_Function_GFX_GetGroupProgress(const AI_Word* args);
AI_Word AI_Function_GFX_GetGroupValue(const AI_Word* args);
AI_Word AI_Function_GFX_SetPostProcessStep(const AI_Word* args);
AI_Word AI_Function_TEX_SetMode(const AI_Word* args);
// The eviction age, the settings A, B and C and the resolve mode each have a set and a get native.
// TEX_SetMode stands without a getter here.
AI_Word AI_Function_TEX_SetEvictionAge(const AI_Word* args);
AI_Word AI_Function_TEX_GetEvictionAge(const AI_Word* args);
AI_Word AI_Function_TEX_SetSettingA(const AI_Word* args);
AI_Word AI_Function_TEX_GetSettingA(const AI_Word* args);
AI_Word AI_Function_TEX_SetSettingB(const AI_Word* args);
AI_Word AI_Function_TEX_GetSettingB(const AI_Word* args);
AI_Word AI_Function_TEX_SetSettingC(const AI_Word* args);
AI_Word AI_Function_TEX_GetSettingC(const AI_Word* args);
AI_Word AI_Function_TEX_SetResolveMode(const AI_Word* args);
AI_Word AI_Function_TEX_GetResolveMode(const AI_Word* args);
AI_Word AI_Function_TEX_EvictOldTextures(const AI_Word* args);
AI_Word AI_Function_TEX_Stub0A12(const AI_Word* args);
AI_Word AI_Function_TEX_Stub0A13(const AI_Word* args);
AI_Word AI_Function_TEX_Stub0A16(const AI_Word* args);
AI_Word AI_Function_TEX_Stub0A18(const AI_Word* args);
AI_Word AI_Function_TEX_Stub0A19(const AI_Word* args);
AI_Word AI_Function_TEX_Stub0A1A(const AI_Word* args);
AI_Word AI_Function_TEX_Stub0A1B(const AI_Word* args);
