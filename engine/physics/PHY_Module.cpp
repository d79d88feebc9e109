#include "engine/physics/PHY_Module.h"

#include "engine/MEMory/MEM.h"
#include "engine/physics/RAG_Ragdoll.h"

// The joint-set module is the ragdoll template table.
void PHY_fn_vInitJointModule() { RAG_fn_vAllocTemplateTable(); }
void PHY_fn_vCloseJointModule() { RAG_fn_vFreeTemplateTable(); }
