// The save file and the world-state snapshot it carries.
#include "engine/game/saveload/detail/SAL_SaveFile.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "ai/runtime/AI_Runtime.h"
#include "ai/runtime/AI_RuntimeObjects.h"
#include "ai/runtime/AI_RuntimeScript.h"
#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/base/ByteStream.h"
#include "engine/foundation/bigfile/BIG.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "engine/game/saveload/detail/SAL_Manager.h"
#include "engine/game/saveload/detail/SAL_Paths.h"
#include "engine/game/world/WOR.h"
#include "engine/foundation/records/world/WOR_Record.h"

SAL_st_RunCounts SAL_g_stRunCounts = {};

namespace {

constexpr uint32_t k_SaveNoKey = 0xFFFFFFFFu;
constexpr uint32_t k_SaveModelFlags = 4096;   // "model variables written" flags, by model table index
constexpr uint16_t k_SaveLastOffset = AI_k_GameStateBytes - 4;

// Little-endian writes into a fixed area; a write that would pass its end
// marks the writer full and writes nothing.
struct SaveAreaWriter {
    uint8_t* base;
    uint32_t capacity;
    uint32_t pos;
    bool full;

    bool room(uint32_t n) {
        if (full || n > capacity - pos) full = true;
        return !full;
    }
    void u8(uint8_t v) {
        if (room(1)) base[pos++] = v;
    }
    void u16(uint16_t v) {
        if (room(2)) {
            base[pos++] = static_cast<uint8_t>(v);
            base[pos++] = static_cast<uint8_t>(v >> 8);
        }
    }
    void u32(uint32_t v) {
        if (room(4))
            for (int i = 0; i < 4; ++i) base[pos++] = static_cast<uint8_t>(v >> (8 * i));
    }
    void bytes(const void* p, uint32_t n) {
        if (room(n) && n) {
            std::memcpy(base + pos, p, n);
            pos += n;
        }
    }
};

void SavePut16At(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void SavePut32At(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint16_t SaveGet16At(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t SaveGet32At(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }

uint32_t SaveKeyOfAddress(const void* pv) {
    const BIG_st_Reader* reader = BIG_g_pstReader;
    if (!pv || !reader) return k_SaveNoKey;
    const int32_t index = BIG_fn_lFindAddress(reader, pv);
    return index < 0 ? k_SaveNoKey : reader->m_pstEntries[index].m_ulKey;
}

void* SaveAddressOfKey(uint32_t key) {
    const BIG_st_Reader* reader = BIG_g_pstReader;
    if (key == k_SaveNoKey || !reader) return nullptr;
    const int32_t index = BIG_fn_lFindKey(reader, key);
    if (index < 0 || static_cast<uint32_t>(index) >= reader->m_ulEntryCount) return nullptr;
    return reader->m_pstEntries[index].m_pvAddress;
}

// The storage of a model variable at an offset: in the base model whose
// block holds that offset; null when the variable does not fit there.
uint8_t* SaveModelVariable(AI_st_Model* model, uint32_t offset, uint32_t size) {
    AI_st_Model* owner = model;
    while (owner->m_pstBase && owner->m_pstBase->m_ulGlobalBlockSize > offset) owner = owner->m_pstBase;
    if (!owner->m_pucGlobalBlock || offset > owner->m_ulGlobalBlockSize || size > owner->m_ulGlobalBlockSize - offset)
        return nullptr;
    return owner->m_pucGlobalBlock + offset;
}

uint8_t* SaveInstanceVariable(const AI_st_Instance* instance, uint32_t slot, uint32_t offset, uint32_t size) {
    uint8_t* block = instance->m_apucBlocks[slot];
    const uint32_t blockSize = instance->m_aulBlockSizes[slot];
    if (!block || offset > blockSize || size > blockSize - offset) return nullptr;
    return block + offset;
}

// Byte size a variable's block takes in a snapshot: a list of resource
// pointers keeps one key per 4 bytes.
uint32_t SaveBlockBytes(const AI_st_VarEntry& e) {
    return (e.m_uwFlags & AI_k_VarReferences) ? e.m_ulSize / 4 * 4 : e.m_ulSize;
}

void SaveWriteBlock(SaveAreaWriter& w, const AI_st_VarEntry& e, const uint8_t* variable) {
    const uint32_t bytes = SaveBlockBytes(e);
    w.u32(e.m_ulId);
    w.u32(bytes);
    if (e.m_uwFlags & AI_k_VarReferences) {
        for (uint32_t i = 0; i < bytes / 4; ++i) w.u32(SaveKeyOfAddress(AI_fn_pLoadPointerWord(variable + 4 * i)));
    } else {
        w.bytes(variable, bytes);
    }
}

// Headers are written before the first block of an object and of a model;
// their counts are filled in once the blocks are known.
struct SaveHeaders {
    SaveAreaWriter& w;
    uint32_t objectKey;
    uint32_t modelKey;
    int32_t objectAt = -1;
    int32_t modelAt = -1;
    uint8_t modelCount = 0;

    void open() {
        if (objectAt < 0) {
            w.u32(objectKey);
            objectAt = static_cast<int32_t>(w.pos);
            w.u8(0);
        }
        if (modelAt < 0) {
            w.u32(modelKey);
            modelAt = static_cast<int32_t>(w.pos);
            w.u16(0);
            w.u16(0);
            ++modelCount;
        }
    }
};

// Writes the saved variables of one descriptor; answers the blocks written.
template <class Storage>
uint16_t SaveWritePass(SaveHeaders& h, const AI_st_VarDescriptor* d, Storage storage) {
    uint16_t written = 0;
    for (uint32_t i = 0; d && i < d->m_ulCount && written < 0xFFFF; ++i) {
        const AI_st_VarEntry& e = d->m_pstEntries[i];
        if (!(e.m_uwFlags & SAL_k_VarSaved)) continue;
        const uint8_t* variable = storage(e);
        if (!variable) continue;
        h.open();
        SaveWriteBlock(h.w, e, variable);
        ++written;
    }
    return written;
}

// Restores one block into the variable of its id; blocks of variables that
// are gone, not saved, resized or out of their storage are skipped.
template <class Storage>
void SaveRestoreBlock(const AI_st_VarDescriptor* d, uint32_t id, uint32_t bytes, const uint8_t* data,
                      Storage storage) {
    if (!d) return;
    for (uint32_t i = 0; i < d->m_ulCount; ++i) {
        const AI_st_VarEntry& e = d->m_pstEntries[i];
        if (e.m_ulId != id) continue;
        if (!(e.m_uwFlags & SAL_k_VarSaved) || SaveBlockBytes(e) != bytes || e.m_ulSize != bytes) return;
        uint8_t* variable = storage(e);
        if (!variable) return;
        if (e.m_uwFlags & AI_k_VarReferences) {
            for (uint32_t k = 0; k < bytes / 4; ++k)
                AI_fn_vStorePointerWord(variable + 4 * k, SaveAddressOfKey(SaveGet32At(data + 4 * k)));
        } else {
            std::memcpy(variable, data, bytes);
        }
        return;
    }
}

OBJ_cl_GameObject* SaveObjectOfKey(uint32_t key) {
    // Only a record loaded as a game object is taken for one.
    if (key == k_SaveNoKey || !BIG_g_pstReader || BIG_fn_uwGetEntryType(key) != AI_k_ResGameObject) return nullptr;
    auto* o = static_cast<OBJ_cl_GameObject*>(SaveAddressOfKey(key));
    if (!o || !(o->m_ulIdentity & OBJ_k_Id_AIInstance) || !o->m_pstAIInstance) return nullptr;
    return o;
}

void SaveRestoreSnapshot(const uint8_t* area) {
    ByteReader r(area, SAL_k_SnapshotBytes);
    const uint32_t objects = r.u32();
    for (uint32_t n = 0; n < objects && r.ok(); ++n) {
        OBJ_cl_GameObject* o = SaveObjectOfKey(r.u32());
        const uint8_t models = r.u8();
        for (uint8_t m = 0; m < models && r.ok(); ++m) {
            const uint32_t modelKey = r.u32();
            AI_st_Model* model = o ? AI_fn_pFindModelByKey(modelKey) : nullptr;
            const uint16_t instanceBlocks = r.u16();
            const uint16_t modelBlocks = r.u16();
            const AI_st_Instance* instance = o ? o->m_pstAIInstance : nullptr;
            int32_t slot = -1;
            for (uint32_t s = 0; model && s < instance->m_ucModelSlotCount && s < AI_k_MaxModelSlots; ++s)
                if (instance->m_apstModels[s] == model) {
                    slot = static_cast<int32_t>(s);
                    break;
                }
            for (uint32_t b = 0; b < uint32_t(instanceBlocks) + modelBlocks && r.ok(); ++b) {
                const uint32_t id = r.u32();
                const uint32_t bytes = r.u32();
                const uint8_t* data = r.view(bytes);
                if (slot < 0 || !data) continue;
                if (b < instanceBlocks) {
                    SaveRestoreBlock(model->m_pstInstanceDescriptor, id, bytes, data, [&](const AI_st_VarEntry& e) {
                        return SaveInstanceVariable(instance, uint32_t(slot), e.m_ulOffset, e.m_ulSize);
                    });
                } else {
                    SaveRestoreBlock(model->m_pstGlobalDescriptor, id, bytes, data, [&](const AI_st_VarEntry& e) {
                        return SaveModelVariable(model, e.m_ulOffset, e.m_ulSize);
                    });
                }
            }
        }
    }
}

// Whether the game-state part of a data area can be taken as it is: every
// offset names a word inside the variables, or none.
bool SaveGameStateIsSound(const uint8_t* area) {
    for (uint32_t i = 0; i < AI_k_GameStateIds; ++i) {
        const uint16_t offset = SaveGet16At(area + SAL_k_GameStateOffsetsAt + 2 * i);
        if (offset != AI_k_NoGameStateOffset && offset > k_SaveLastOffset) return false;
    }
    return true;
}

void SaveStoreGameState(uint8_t* area) {
    const AI_st_GameStateBlock* b = AI_g_pstGameState;
    for (uint32_t i = 0; i < AI_k_GameStateIds; ++i)
        SavePut16At(area + SAL_k_GameStateOffsetsAt + 2 * i, b ? b->m_auwOffsets[i] : AI_k_NoGameStateOffset);
    if (!b) return;
    std::memcpy(area + SAL_k_GameStateVariablesAt, b->m_aucVariables, AI_k_GameStateBytes);
    SavePut16At(area + SAL_k_GameStateNextFreeAt, static_cast<uint16_t>(b->m_wNextFree));
}

void SaveRestoreGameState(const uint8_t* area) {
    AI_st_GameStateBlock* b = AI_g_pstGameState;
    if (!b) return;
    std::memcpy(b->m_aucVariables, area + SAL_k_GameStateVariablesAt, AI_k_GameStateBytes);
    for (uint32_t i = 0; i < AI_k_GameStateIds; ++i)
        b->m_auwOffsets[i] = SaveGet16At(area + SAL_k_GameStateOffsetsAt + 2 * i);
    b->m_wNextFree = static_cast<int16_t>(SaveGet16At(area + SAL_k_GameStateNextFreeAt));
    // The words come from a file: none of them is an address of this
    // process, so none may be translated as one.
    std::memset(b->m_aucPointerMap, 0, sizeof(b->m_aucPointerMap));
}

}  // namespace

void SAL_fn_vReleaseWorldSnapshot(WOR_cl_World* w) {
    if (!w) return;
    if (w->m_ucOwnsBlock && w->m_pvOwnedBlock) MEM_fn_vFree(w->m_pvOwnedBlock);
    w->m_pvOwnedBlock = nullptr;
    w->m_ucOwnsBlock = 0;
}

void* SAL_fn_vWriteWorldSnapshot(void* pvArea, uint32_t* pulSize) {
    *pulSize = 0;
    WOR_cl_World* world = WOR_g_pstCurrentWorld;
    if (!pvArea && !world) return nullptr;
    auto* area = static_cast<uint8_t*>(pvArea ? pvArea : MEM_fn_pvAlloc(SAL_k_SnapshotBytes));
    if (world) {
        world->m_pvOwnedBlock = area;
        world->m_ucOwnsBlock = pvArea ? 0 : 1;
    }
    SaveAreaWriter w{area, SAL_k_SnapshotBytes, 4, false};
    uint32_t objectCount = 0;
    uint8_t modelWritten[k_SaveModelFlags] = {};
    const WOR_st_ObjectTable* table = world ? &world->mo_AllGameObjectTable : nullptr;
    for (uint32_t i = 0; table && i < table->m_ulCount && !w.full; ++i) {
        OBJ_cl_GameObject* o = reinterpret_cast<WOR_st_TablePair*>(table->m_ppvData)[i].poObject;
        if (!o || WOR_fn_bIsHole(o) || (o->m_uwStatus & OBJ_k_St_CreatedForAI) ||
            !(o->m_ulIdentity & OBJ_k_Id_AIInstance) || !o->m_pstAIInstance)
            continue;
        const AI_st_Instance* instance = o->m_pstAIInstance;
        SaveHeaders h{w, SaveKeyOfAddress(o), k_SaveNoKey};
        for (uint32_t s = 0; s < instance->m_ucModelSlotCount && s < AI_k_MaxModelSlots; ++s) {
            AI_st_Model* model = instance->m_apstModels[s];
            if (!model) continue;
            h.modelKey = SaveKeyOfAddress(model);
            h.modelAt = -1;
            const uint16_t instanceBlocks =
                SaveWritePass(h, model->m_pstInstanceDescriptor, [&](const AI_st_VarEntry& e) {
                    return SaveInstanceVariable(instance, s, e.m_ulOffset, e.m_ulSize);
                });
            const uint32_t index = model->m_uwTableIndex;
            const bool done = index < k_SaveModelFlags && modelWritten[index];
            const uint16_t modelBlocks =
                done ? 0 : SaveWritePass(h, model->m_pstGlobalDescriptor, [&](const AI_st_VarEntry& e) {
                    return SaveModelVariable(model, e.m_ulOffset, e.m_ulSize);
                });
            if (h.modelAt >= 0 && !w.full) {
                SavePut16At(area + h.modelAt, instanceBlocks);
                SavePut16At(area + h.modelAt + 2, modelBlocks);
                // A model's own variables go once, under its first object.
                if (modelBlocks > 0 && index < k_SaveModelFlags) modelWritten[index] = 1;
            }
        }
        if (h.objectAt >= 0 && !w.full) {
            area[h.objectAt] = h.modelCount;
            ++objectCount;
        }
    }
    if (w.full) {
        DBG_fn_vError("save: the saved variables of the world pass the %u bytes of the snapshot\n",
                      SAL_k_SnapshotBytes);
        if (world) SAL_fn_vReleaseWorldSnapshot(world);
        else if (!pvArea) MEM_fn_vFree(area);
        return nullptr;
    }
    SavePut32At(area, objectCount);
    *pulSize = w.pos;
    return area;
}

uint32_t SAL_fn_ulGetSnapshotSize(const void* pvArea, uint32_t ulAreaBytes) {
    if (!pvArea) return 0;
    ByteReader r(pvArea, ulAreaBytes);
    const uint32_t objects = r.u32();
    for (uint32_t n = 0; n < objects && r.ok(); ++n) {
        r.u32();
        const uint8_t models = r.u8();
        for (uint8_t m = 0; m < models && r.ok(); ++m) {
            r.u32();
            const uint32_t blocks = uint32_t(r.u16()) + r.u16();
            for (uint32_t b = 0; b < blocks && r.ok(); ++b) {
                r.u32();
                r.skip(r.u32());
            }
        }
    }
    return r.ok() ? static_cast<uint32_t>(r.offset()) : 0;
}

void SAL_fn_vReadWorldSnapshot(const void* pvArea) {
    WOR_cl_World* world = WOR_g_pstCurrentWorld;
    const void* area = pvArea ? pvArea : (world ? world->m_pvOwnedBlock : nullptr);
    if (area && SAL_fn_ulGetSnapshotSize(area, SAL_k_SnapshotBytes) != 0)
        SaveRestoreSnapshot(static_cast<const uint8_t*>(area));
    SAL_fn_vReleaseWorldSnapshot(world);
}

int32_t SAL_fn_lWriteSave(w32::SAL_cl_SaveAndLoadManager* m, const char16_t* wszName) {
    if (!m->m_ucEnumerated) return SAL_k_NotEnumerated;
    const uint32_t nameBytes = SAL_fn_ulTextLength(wszName) * 2 + 2;
    if (nameBytes > SAL_k_MaxNameBytes) {
        DBG_fn_vTrace("save: a name takes at most %u bytes\n", SAL_k_MaxNameBytes);
        return SAL_k_BadName;
    }
    char path[MAX_PATH];
    char temporary[MAX_PATH + 4];
    if (!m->SavePath(wszName, path)) {
        DBG_fn_vError("save: the name of a save is no file name\n");
        return SAL_k_BadName;
    }
    std::snprintf(temporary, sizeof(temporary), "%s.tmp", path);

    // The whole file in one image: header, name, size, data area.
    const uint32_t total = 8 + nameBytes + SAL_k_SaveDataSize;
    auto* image = static_cast<uint8_t*>(MEM_fn_pvAlloc(total));
    SavePut32At(image, nameBytes);
    for (uint32_t i = 0; i < nameBytes / 2; ++i) SavePut16At(image + 4 + 2 * i, wszName[i]);
    SavePut32At(image + 4 + nameBytes, SAL_k_SaveDataSize);
    uint8_t* area = image + 8 + nameBytes;
    std::memset(area, 0, SAL_k_SaveDataSize);
    uint32_t snapshotSize = 0;
    const bool fits = SAL_fn_vWriteWorldSnapshot(area + SAL_k_SnapshotAt, &snapshotSize) != nullptr;
    SAL_fn_vReleaseWorldSnapshot(WOR_g_pstCurrentWorld);
    if (!fits) {
        MEM_fn_vFree(image);
        return SAL_k_Failed;
    }
    SaveStoreGameState(area);

    // A temporary file, flushed and renamed over the save: a failure at
    // any step leaves the old save as it was and no new file.
    SAL_fn_vCreateFolders(m->m_szSaveFolder);
    // Two programs saving in one folder take turns: the temporary name is
    // shared, so one's clean-up below would delete the other's file half
    // written, and the other's rename would then put this one's half-written
    // file in the save's place. Without the lock (none to be had in time)
    // the write goes on as it would alone.
    const int folderLock = PATH_LockFolder(m->m_szSaveFolder);
    bool ok = false;
    // Whatever sits at the temporary name (a run stopped half way, a link)
    // goes first, and the file is made anew: a link there would otherwise
    // have its target overwritten and then take the save's place.
    DeleteFileA(temporary);
    // The error is taken at the step that failed: a short write sets none,
    // and the close after a failure may change it.
    DWORD error = ERROR_SUCCESS;
    DWORD written = total;
    HANDLE file = CreateFileA(temporary, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = GetLastError();
    } else {
        written = 0;
        if (!WriteFile(file, image, total, &written, nullptr))
            error = GetLastError();
        else if (written == total && !FlushFileBuffers(file))
            error = GetLastError();
        else
            ok = written == total;
        CloseHandle(file);
        if (ok && !MoveFileExA(temporary, path, MOVEFILE_REPLACE_EXISTING)) {
            error = GetLastError();
            ok = false;
        }
    }
    MEM_fn_vFree(image);
    if (!ok) DeleteFileA(temporary);
    PATH_UnlockFolder(folderLock);
    if (!ok) {
        // Named as the user's system names it, with what the error means
        // where it is one a user can mend.
        const std::string named = PATH_NativePath(path);
        const char* meaning = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
                                  ? ": its folder is missing, or a file stands in its path"
                              : error == ERROR_ACCESS_DENIED ? ": access denied, or a folder of that name is in the way"
                              : error == ERROR_HANDLE_DISK_FULL ? ": the disk is full"
                              : error == ERROR_WRITE_PROTECT    ? ": the file system is read-only"
                                                                : "";
        if (error == ERROR_SUCCESS)
            DBG_fn_vError("save: \"%s\" could not be written (only %u of its %u bytes were)\n", named.c_str(),
                          static_cast<unsigned>(written), static_cast<unsigned>(total));
        else
            DBG_fn_vError("save: \"%s\" could not be written (error %u%s); any earlier save of that name is kept\n",
                          named.c_str(), static_cast<unsigned>(error), meaning);
        return SAL_k_Failed;
    }
    m->AddName(wszName);
    if (SAL_fn_bNarrowSaveName(wszName, SAL_g_stRunCounts.m_szWritten, sizeof(SAL_g_stRunCounts.m_szWritten))) {
        SAL_g_stRunCounts.m_ulBytesWritten = total;
        std::snprintf(SAL_g_stRunCounts.m_szWrittenPath, sizeof(SAL_g_stRunCounts.m_szWrittenPath), "%s", path);
    }
    return 0;
}

int32_t SAL_fn_lReadSave(w32::SAL_cl_SaveAndLoadManager* m, int32_t lIndex, uint32_t ulFlags) {
    const char16_t* name = m->GetSaveName(lIndex);
    if (!name) return SAL_k_BadIndex;
    char path[MAX_PATH];
    if (!m->SavePath(name, path)) return SAL_k_Failed;
    HANDLE file = CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        DBG_fn_vError("save: \"%s\" cannot be opened\n", path);
        return SAL_k_Failed;
    }
    DWORD high = 0;
    const DWORD size = GetFileSize(file, &high);
    const uint32_t largest = 8 + SAL_k_MaxNameBytes + SAL_k_SaveDataSize;
    uint8_t* image = nullptr;
    bool whole = false;
    if (high == 0 && size != INVALID_FILE_SIZE && size >= 8 && size <= largest) {
        image = static_cast<uint8_t*>(MEM_fn_pvAlloc(size));
        DWORD got = 0;
        whole = ReadFile(file, image, size, &got, nullptr) && got == size;
    }
    CloseHandle(file);

    // N: at most 128 bytes, whole characters, the one terminator at the end;
    // then S = 573,442 and nothing more or less in the file.
    ByteReader header(image, whole ? size : 0);
    const uint32_t nameBytes = header.u32();
    bool sound = whole && nameBytes >= 2 && nameBytes <= SAL_k_MaxNameBytes && nameBytes % 2 == 0;
    for (uint32_t i = 0; sound && i < nameBytes / 2; ++i) {
        const bool last = i == nameBytes / 2 - 1;
        if ((header.u16() == 0) != last) sound = false;
    }
    if (sound) sound = header.u32() == SAL_k_SaveDataSize && header.ok() && header.remaining() == SAL_k_SaveDataSize;
    const uint8_t* area = sound ? image + 8 + nameBytes : nullptr;
    if (sound && (ulFlags & SAL_k_RestoreGameState)) sound = SaveGameStateIsSound(area);
    if (sound && (ulFlags & SAL_k_RestoreSnapshot))
        sound = SAL_fn_ulGetSnapshotSize(area + SAL_k_SnapshotAt, SAL_k_SnapshotBytes) != 0;
    if (!sound) {
        if (image) MEM_fn_vFree(image);
        DBG_fn_vError("save: \"%s\" is not a whole save; nothing is restored\n", path);
        return SAL_k_Failed;
    }
    if (ulFlags & SAL_k_RestoreGameState) SaveRestoreGameState(area);
    if (ulFlags & SAL_k_RestoreSnapshot) SAL_fn_vReadWorldSnapshot(area + SAL_k_SnapshotAt);
    MEM_fn_vFree(image);
    if (SAL_fn_bNarrowSaveName(name, SAL_g_stRunCounts.m_szRead, sizeof(SAL_g_stRunCounts.m_szRead)))
        SAL_g_stRunCounts.m_ulBytesRead = size;
    return 0;
}
