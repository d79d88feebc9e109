#pragma once
// What the UI calls and the command executor read of the binding engine:
// its package table, current input slot, page stacks, preserved-stack lists
// and generic handlers, and the pending values of bound images and texts.
#include <cstdint>

#include "engine/base/BAS_Array.h"
#include "ui/core/RefCounted.h"

namespace quarn {
class Package;
class PageStack;
class Widget;
class GUI_GenericEventHandler;
class GUI_GenericDrawHandler;
class GUI_GenericPageHandler;

struct PackageSlot {
    uint32_t m_ulKey;
    uint32_t m_ulSlotId;
    Package* m_poPackage;
    int32_t m_lReferences;
};
}  // namespace quarn

const quarn::PackageSlot* GUI_fn_pGetPackageSlots(uint32_t* pulCount);
uint8_t GUI_fn_ucCurrentInputSlot();
quarn::PageStack* GUI_fn_poDisplayStack(int32_t lStack);
quarn::PageStack* GUI_fn_poInputStack(int32_t lStack);
void GUI_fn_vClearPageStacks(int32_t lStack);
BAS_st_Array<int32_t>* GUI_fn_pGetPreservedStacks(bool bDisplay);
void GUI_fn_vCountCommandRun();
quarn::RefPtr<quarn::GUI_GenericEventHandler>& GUI_fn_rGenericEventHandler();
quarn::RefPtr<quarn::GUI_GenericDrawHandler>& GUI_fn_rGenericDrawHandler();
quarn::RefPtr<quarn::GUI_GenericPageHandler>& GUI_fn_rGenericPageHandler();
bool GUI_fn_bSetImageOverride(quarn::Widget& image, uint32_t ulBit, float fValue);
bool GUI_fn_bSetImageOverridePair(quarn::Widget& image, uint32_t ulFirstBit, int32_t lA, int32_t lB);
bool GUI_fn_bSetTextPendingPosition(quarn::Widget& text, int32_t lX, int32_t lY);
