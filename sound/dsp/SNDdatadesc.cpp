/*
 * Finds where a sound's streamed data lies: the index in ulStreamedObject becomes an object id,
 * and the load mode decides how file name and offset are obtained.
 */
#include "sound/dsp/detail/SNDdatadesc.h"

#include <cstdio>

#include "sound/core/SNDcore.h"
#include "sound/include/SNDinclude.h"

namespace {

uint32_t dataDescObjectId(uint32_t ulIndex) {
    SND_ObjectManagerBase* pManager = SND_ObjectManagerBase::PeekInstance();
    // Index 0 counts as no object, and id 0 is the answer for a failed lookup.
    if (!pManager || ulIndex == 0 || ulIndex >= pManager->GetTableCount()) return 0;
    return pManager->GetEntry(ulIndex)->ulId;
}

}  // namespace

bool _tdstSndDataDesc::GetFileName(sndCString* pName) const {
    *pName = "";
    const uint32_t ulId = dataDescObjectId(ulStreamedObject);
    if (ulId == 0) return false;
    if (SND_fn_lGetDataLoadMode() == SND_k_eLoadPackage) {
        const sndCString oName = SND_fn_vGetPackagedResourceName(ulId);
        if (oName.IsEmpty()) return false;
        // The name comes from a package file: it must stay inside the data folders.
        char acChecked[512];
        // acChecked serves the check alone; the caller gets the name as the package gave it.
        if (!SND_fn_bMakeSoundFilePath("", oName.GetString(), acChecked, sizeof acChecked)) {
            SND_fn_vDisplayError(13, "A packaged sound file name leaves the data folders; it is not opened.");
            return false;
        }
        *pName = oName;
        return true;
    }
    // Eight hex digits, the extension and the terminator take 13 characters: id 0x1a2b gives
    // 00001a2b.bao.
    char acName[16];
    std::snprintf(acName, sizeof acName, "%08x.bao", ulId);
    *pName = acName;
    return true;
}

uint32_t _tdstSndDataDesc::GetFileOffset() const {
    if (SND_fn_lGetDataLoadMode() == SND_k_eLoadPackage)
        return SND_fn_pGetPackagedResource(dataDescObjectId(ulStreamedObject));
    return ulDataOffset;
}
