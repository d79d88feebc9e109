#pragma once
// What the loader hands the handler of a record type along with the entry.
// Its own header: every module that declares a handler names it, and few
// need the rest of the loader.
#include <cstdint>

// What a request tells the handler that builds its record: the word the
// requester passed to LOA_fn_bRequestLoad. Most types ignore it; a type whose
// records belong to something reads it as what that type's requesters pass
// (a world, the kind of world asked for, a light, a streaming cell, an AI
// instance, a font's owner).
struct LOA_st_LoadContext {
    uintptr_t m_ulUser = 0;

    // The word as the object the type's requesters pass; null for none.
    template <class T> T* object() const { return reinterpret_cast<T*>(m_ulUser); }
    // The word as a number (the kind of world a world request asks for).
    uint32_t number() const { return static_cast<uint32_t>(m_ulUser); }
    // The word itself, for a handler that hands it on with requests of its own.
    uintptr_t word() const { return m_ulUser; }
};
