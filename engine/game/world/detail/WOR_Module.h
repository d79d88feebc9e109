#pragma once
// The world module's steps of the engine's module start and stop: the
// loaders of the project, parameter, world-list, world-data and XML records,
// the frame scheduler with its workers, the two request key lists and the
// XML document registry. Main thread, once at start and once at stop.

// The frame scheduler lives in the frame module above this one; the program
// fills this table at start-up (engine/program/exe) and clears it at shutdown.
// Without an entry its step is skipped.
// The table's fields, each declared once as X(T, return type, field,
// parameters); the struct below and the program's fill list
// (engine/program/exe/ENG_Services.cpp) are both made from this list.
#define WOR_MODULE_SERVICES(X, T)                                                                                     \
    /* Makes, constructs and stores the scheduler and creates its workers                                             \
       (nothing when it exists). */                                                                                   \
    X(T, void, m_pfnOpenScheduler, ())                                                                                \
    /* Stops the workers, destroys and frees the scheduler (nothing when absent). */                                  \
    X(T, void, m_pfnCloseScheduler, ())

struct WOR_st_ModuleServices {
#define WOR_MODULE_SERVICE_FIELD(T, type, field, params) type(*field) params;
    WOR_MODULE_SERVICES(WOR_MODULE_SERVICE_FIELD, WOR_st_ModuleServices)
#undef WOR_MODULE_SERVICE_FIELD
};
extern WOR_st_ModuleServices WOR_g_stModuleServices;
// The table before start-up fills it and after shutdown clears it: every
// entry does nothing (engine/foundation/debug/ENG_ServiceDefaults.h).
extern const WOR_st_ModuleServices WOR_k_stDefaultModuleServices;

// Binds the project loader, the parameter tables and records and the world
// key lists; adds the end-of-load hook once; opens the frame scheduler.
void WOR_fn_vStartModule();
// Binds the world-data loaders (worlds, their object and navshape lists and
// settings, streaming, vegetation) and empties the two request key lists,
// reserved for 64 keys each.
void WOR_fn_vRegisterDataLoaders();
// Binds the XML document loader and empties the registry, reserved for 32.
void WOR_fn_vStartXmlModule();
// Closes the frame scheduler.
void WOR_fn_vStopModule();
