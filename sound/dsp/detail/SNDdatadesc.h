#pragma once
// Where a resource's sound data lies: resident in an atomic object, or
// streamed from a file (with, for zero-latency streaming, a resident head).
// Nine words, kept in the resource record and copied by the paths.
#include <cstdint>

#include "sound/system/SNDsystem.h"

struct _tdstSndDataDesc {
    uint32_t ulStreamed;          // 0 resident
    uint32_t ulResidentOrHead;    // resident: object index; streamed: a head exists
    uint32_t ulStreamedObject;    // object index of the streamed sound data; its id names the file
    uint32_t ulHeadObject;        // object index of the resident head
    uint32_t ulHeadLength;        // bytes
    uint32_t ulDataOffset;        // bytes into the streamed file
    uint32_t ulByteRate;          // coded bytes a second
    uint32_t ulDataSize;          // coded bytes in all
    uint32_t ulNinth;

    // The streamed object's file: in the PACKAGE load mode the name its
    // package registered (refused when it would leave the data folders),
    // otherwise "<id>.bao". False, and the name empty, when there is none.
    bool GetFileName(sndCString* pName) const;
    // The package's offset for the object in the PACKAGE mode, else the data offset.
    uint32_t GetFileOffset() const;
};
