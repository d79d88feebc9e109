#pragma once
// The one service table of the shaders: the calls they make upward, to the
// program. The program fills it at start-up (engine/program/exe) and clears
// it at shutdown; tests install it through their kit.

// The table's fields, each declared once as X(T, return type, field,
// parameters); the struct below and the program's fill list
// (engine/program/exe/ENG_Services.cpp) are both made from this list.
#define SHD_SERVICES(X, T)                                                                                            \
    /* True once the program was asked to stop (Ctrl-C, SIGTERM). A long run                                         \
       of compiles (the start-up's shaders on a cold shader cache) ends at                                            \
       the next shader, keeping what it compiled. Without it every shader is                                          \
       compiled. */                                                                                                   \
    X(T, bool, m_pfnStopRequested, ())

struct SHD_st_Services {
#define SHD_SERVICE_FIELD(T, type, field, params) type(*field) params;
    SHD_SERVICES(SHD_SERVICE_FIELD, SHD_st_Services)
#undef SHD_SERVICE_FIELD
};
extern SHD_st_Services SHD_g_stServices;
// The table before start-up fills it and after shutdown clears it: every
// entry does nothing (engine/foundation/debug/ENG_ServiceDefaults.h).
extern const SHD_st_Services SHD_k_stDefaultServices;
