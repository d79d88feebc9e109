#pragma once
// Engine UI calls that act at once on one UI object named by its id: colours,
// positions, sizes, texture regions and rotations of element states, area
// visibility, time and frames, ids made from names, the focus, user data and
// the inline text icons. They run on the AI task after the UI frame, so the
// next tick and draw see their effects.
//
// Keyframe selector of the state calls: -2 every keyframe state of the
// element; 0 or more the keyframe of that frame index (false when there is
// none); -1 the widget's own pending override (image and text calls). Ids
// are quarn::ObjectId, codes GUI_en_Result; unless stated, a boolean call
// answers false for id -1 or an id that does not resolve.
#include <cstdint>

#include "ui/binding/detail/GUI_Commands.h"

struct MAT_st_Material;

// State calls.
//
// Colour from red, green and blue in 0-1 (each byte the low 8 bits of the
// component x 255, towards zero); every colour written keeps the alpha of
// the colour it replaces. Corner 0 writes the state's colour (all four
// corners of an image); corners 1-4 one image corner: 1 top left, 2 bottom
// left, 3 bottom right, 4 top right. False for a corner above 4 before
// anything else; keyframe -1 or below -2 does nothing and answers true.
bool GUI_fn_bSetElementColor(int32_t lKeyframe, quarn::ObjectId ulElement, float fRed, float fGreen, float fBlue,
                             uint32_t ulCorner);
// Each selected state moves its rectangle so that its top-left is (x, y),
// keeping its size. Keyframe -1 or below -2: nothing, true.
bool GUI_fn_bSetKeyframePosition(int32_t lKeyframe, quarn::ObjectId ulElement, int16_t wX, int16_t wY);
// Images only: the texture region's u scale, v scale, u offset and v offset.
bool GUI_fn_bSetImageRegionWidth(quarn::ObjectId ulElement, int32_t lKeyframe, float fValue);
bool GUI_fn_bSetImageRegionHeight(quarn::ObjectId ulElement, int32_t lKeyframe, float fValue);
bool GUI_fn_bSetImageRegionX(quarn::ObjectId ulElement, int32_t lKeyframe, float fValue);
bool GUI_fn_bSetImageRegionY(quarn::ObjectId ulElement, int32_t lKeyframe, float fValue);
bool GUI_fn_bSetImagePosition(quarn::ObjectId ulElement, int32_t lKeyframe, int32_t lX, int32_t lY);
// Right = left + width, bottom = top + height.
bool GUI_fn_bSetImageSize(quarn::ObjectId ulElement, int32_t lKeyframe, int32_t lWidth, int32_t lHeight);
bool GUI_fn_bSetImageRotation(quarn::ObjectId ulElement, int32_t lKeyframe, float fDegrees);
// Texts only.
bool GUI_fn_bSetTextPosition(quarn::ObjectId ulElement, int32_t lKeyframe, int32_t lX, int32_t lY);

// Area and element calls.
//
// Bit 0 of the area's flags and, with `elements`, of each element's.
bool GUI_fn_bSetAreaVisible(quarn::ObjectId ulArea, uint8_t ucVisible, uint8_t ucElements);
bool SetCurrentFrame(quarn::ObjectId ulArea, uint8_t ucPlaying);
// Modes 0 and 1: the area's time becomes frame x its frame duration (3 when
// the area does not resolve). Mode 2: an element whose widget is an
// AutonomousAreaInstance with an area (else 0) gets that time on its own
// clock and plays. Other modes 21.
int32_t GUI_fn_lSetAreaFrame(quarn::ObjectId ulId, int32_t lFrame, int32_t lMode);
// The playing byte of the area (modes 0, 1) or of the instance (mode 2),
// with the codes of GUI_fn_lSetAreaFrame (mode 2: 0 for another widget, 3
// without an area).
int32_t GUI_fn_lIsAreaPlaying(int32_t lMode, quarn::ObjectId ulId, uint8_t* pucPlaying);
// 1 or 20.
int32_t GUI_fn_lCheckArea(quarn::ObjectId ulArea);
// (left, top, 0) and (width, height, 0) of the bounds of the widget's quad;
// the vector untouched on failure.
bool GUI_fn_bGetElementPosition(quarn::ObjectId ulElement, float* pfVector);
bool GUI_fn_bGetElementSize(quarn::ObjectId ulElement, float* pfVector);

// Id calls: the id goes to the out value.
//
// The slot id of the table entry with a package and that key, or -1.
int32_t GUI_fn_lGetPackageSlot(uint32_t ulKey);
// 17 for slot -1; 2 no such slot; 3 no area of that name Id; 6 (id -1) for
// an index past 4095; else (index << 11) + slot + 0x200 and 1.
int32_t GUI_fn_lGetAreaId(int32_t lSlot, quarn::ObjectId* pulId, uint32_t ulNameId);
// 17; 2; 3; 6 for an index past 511; else (element << 23) + (area << 11) +
// slot + 0x400 and 1.
int32_t GUI_fn_lGetElementId(quarn::ObjectId ulArea, quarn::ObjectId* pulId, uint32_t ulNameId);
// The area an AreaInstance (or a subclass) shows, as an element-kind id: 17;
// 5 unresolved; 14 not an instance; -1 when the instance has no area or its
// package is not in the table; 6 out of range; 1.
int32_t GUI_fn_lGetInstanceAreaId(quarn::ObjectId ulElement, quarn::ObjectId* pulId);

// Focus calls, for the binding engine's current input slot.
//
// 4 page missing; 5 no focused element; else its name Id and 1.
int32_t GUI_fn_lGetFocusedElementId(quarn::ObjectId ulPage, uint32_t* pulNameId);
// 4; 5 when no focusable element of the page has the name Id; else the
// focus goes to it and 1.
int32_t GUI_fn_lSetFocusedElement(quarn::ObjectId ulPage, uint32_t ulNameId);
// 4; 5 when the page's focus record remembers no element; else its name Id
// and 1.
int32_t GUI_fn_lGetRememberedElementId(quarn::ObjectId ulPage, uint32_t* pulNameId);
// Always 1; the byte is 1 when a page with the name Id is in display stack
// 0-2, else 0 (also for a stack outside 0-2).
int32_t GUI_fn_bIsPageInDisplayStack(int32_t lStack, uint32_t ulNameId, uint8_t* pucFound);

// User data of elements (19 when the element does not resolve) and areas
// (20), by narrow names.
int32_t GUI_fn_lRemoveElementUserData(quarn::ObjectId ulId, const char* szName);
int32_t GUI_fn_lRemoveAreaUserData(quarn::ObjectId ulId, const char* szName);
// 1 with the value when the item holds that kind, else 7.
int32_t GUI_fn_lGetElementUserDataInt(quarn::ObjectId ulId, const char* szName, int32_t* plValue);
int32_t GUI_fn_lGetAreaUserDataInt(quarn::ObjectId ulId, const char* szName, int32_t* plValue);
int32_t GUI_fn_lGetElementUserDataFloat(quarn::ObjectId ulId, const char* szName, float* pfValue);
int32_t GUI_fn_lGetAreaUserDataFloat(quarn::ObjectId ulId, const char* szName, float* pfValue);
// Added when absent, then set: 1, or 9 when the item did not take it.
int32_t GUI_fn_lSetElementUserDataInt(quarn::ObjectId ulId, const char* szName, int32_t lValue);
int32_t GUI_fn_lSetAreaUserDataInt(quarn::ObjectId ulId, const char* szName, int32_t lValue);
int32_t GUI_fn_lSetElementUserDataFloat(quarn::ObjectId ulId, const char* szName, float fValue);
int32_t GUI_fn_lSetAreaUserDataFloat(quarn::ObjectId ulId, const char* szName, float fValue);

// Inline text icons: a text "\\c" (a backslash, then any character but n)
// makes the character c draw as the texture of the material's last layer.
// The first icon entry that is free or already holds c takes it; a full
// table, a material without layers or texture, or another text changes
// nothing.
void GUI_fn_vSetTextIcon(const char16_t* wszText, MAT_st_Material* pstMaterial);
