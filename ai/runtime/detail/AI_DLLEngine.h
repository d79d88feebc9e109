#pragma once
// The engine's callback object that the AI module receives at boot: what the
// interpreter does internally, offered to compiled code. It keeps no state
// of its own; every operation acts on the engine record AI_g_pstEngine.
#include "platform/aimodule/aimodule.h"

class AI_cl_DLLEngine final : public AI_cl_DLLEngineInterface {
public:
    OBJ_cl_GameObject* SwapCurrentObject(OBJ_cl_GameObject* pstObject) override;
    void SetCurrentObject(OBJ_cl_GameObject* pstObject) override;
    void PushOwnerContext(AI_st_ContextSave* pstSave, OBJ_cl_GameObject* pstObject, AI_st_Model* pstModel) override;
    void PushOwnerModel(AI_st_ContextSave* pstSave, AI_st_Model* pstModel) override;
    void PopOwnerContext(const AI_st_ContextSave* pstSave) override;
    void PushCurrentContext(AI_st_ContextSave* pstSave, OBJ_cl_GameObject* pstObject, AI_st_Model* pstModel) override;
    void PopCurrentContext(const AI_st_ContextSave* pstSave) override;
    void NoOperation(uint32_t ulUnused) override;
    uint32_t GetZero() override;
    AI_st_ModelData GetModelData(OBJ_cl_GameObject* pstObject, AI_st_Model* pstModel) override;
    AI_st_WaitCell* SetTrackWait(OBJ_cl_GameObject* pstObject, AI_st_Model* pstModel, uint16_t uwWait) override;
    void* GetLoadedData(uint32_t ulKey) override;
    void* PopBytes(uint32_t ulBytes) override;
    uint32_t PopWord() override;
    bool bEveryNFrames(uint8_t ucN) override;
    bool bPeriodic(float fRate) override;
    bool bFirstCall() override;
    void ChangeProcedure(uint8_t ucProcedure) override;
    void AssignWString(uint32_t* pulVariable, const char16_t* wszText, bool bInValueStack) override;
    void AssignString(uint32_t* pulVariable, const char* szText, bool bInValueStack) override;
    void AppendWString(uint32_t* pulVariable, const char16_t* wszText, bool bInValueStack) override;
    void AppendString(uint32_t* pulVariable, const char* szText, bool bInValueStack) override;
    void ReleaseWString(const char16_t* wszText) override;
    void ReleaseString(const char* szText) override;
    int32_t SetWStringSwept(const char16_t* wszText, bool bSwept) override;
    int32_t SetStringSwept(const char* szText, bool bSwept) override;
    bool bFalse(uint32_t ulA, uint32_t ulB, uint32_t ulC) override;
};

// The one instance, for the whole run.
extern AI_cl_DLLEngine AI_g_oDLLEngine;
