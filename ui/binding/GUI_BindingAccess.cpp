/*
 * Answers the binding queries with free functions. The stack queries go to the global engine
 * object and give null while there is none, the three generic handlers are held here, and the
 * remaining queries and setters give fixed answers.
 */
#include "ui/binding/GUI_BindingAccess.h"

#include "ui/binding/GUI_EngineBinding.h"
#include "ui/binding/GUI_Handlers.h"

namespace {
// The accessors below return references to these, so a handler assigned by one caller is seen by
// the others.
quarn::RefPtr<quarn::GUI_GenericEventHandler> g_event;
quarn::RefPtr<quarn::GUI_GenericDrawHandler> g_draw;
quarn::RefPtr<quarn::GUI_GenericPageHandler> g_page;
}  // namespace

// The count of 0 goes with the null table, so a loop over the slots ends at once.
const quarn::PackageSlot* GUI_fn_pGetPackageSlots(uint32_t* pulCount) {
    *pulCount = 0;
    return nullptr;
}
uint8_t GUI_fn_ucCurrentInputSlot() { return 0; }
quarn::PageStack* GUI_fn_poDisplayStack(int32_t lStack) {
    return GUI_g_poEngineObject ? GUI_g_poEngineObject->GetDisplayStack(lStack) : nullptr;
}
quarn::PageStack* GUI_fn_poInputStack(int32_t lStack) {
    return GUI_g_poEngineObject ? GUI_g_poEngineObject->GetInputStack(lStack) : nullptr;
}
void GUI_fn_vClearPageStacks(int32_t lStack) { quarn::ClearPageStacks(lStack, GUI_g_poEngineObject); }
// Points at the engine object's own list: changes write through, and the pointer must not outlive
// that object.
BAS_st_Array<int32_t>* GUI_fn_pGetPreservedStacks(bool bDisplay) {
    if (!GUI_g_poEngineObject) return nullptr;
    return bDisplay ? &GUI_g_poEngineObject->m_stPreservedDisplayStacks : &GUI_g_poEngineObject->m_stPreservedInputStacks;
}
void GUI_fn_vCountCommandRun() {}
quarn::RefPtr<quarn::GUI_GenericEventHandler>& GUI_fn_rGenericEventHandler() { return g_event; }
quarn::RefPtr<quarn::GUI_GenericDrawHandler>& GUI_fn_rGenericDrawHandler() { return g_draw; }
quarn::RefPtr<quarn::GUI_GenericPageHandler>& GUI_fn_rGenericPageHandler() { return g_page; }
bool GUI_fn_bSetImageOverride(quarn::Widget&, uint32_t, float) { return true; }
bool GUI_fn_bSetImageOverridePair(quarn::Widget&, uint32_t, int32_t, int32_t) { return true; }
bool GUI_fn_bSetTextPendingPosition(quarn::Widget&, int32_t, int32_t) { return true; }
