// A table declared and filled as the program's are (engine/program/exe/ENG_Services.h):
// built with FIXTURE_LEAVE_OUT_B its initialiser has no provider for m_pfnB,
// and the translation unit must not compile, naming the table and the field.
#include "engine/foundation/debug/ENG_ServiceDefaults.h"
#include "engine/program/exe/ENG_Services.h"

#define FIX_SERVICES(X, T)                                                      \
    /* One field with parameters and a result. */                               \
    X(T, int, m_pfnA, (int iValue))                                             \
    /* One without. */                                                          \
    X(T, void, m_pfnB, ())

struct FIX_st_Services {
#define FIX_SERVICE_FIELD(T, type, field, params) type(*field) params;
    FIX_SERVICES(FIX_SERVICE_FIELD, FIX_st_Services)
#undef FIX_SERVICE_FIELD
};
extern const FIX_st_Services FIX_k_stDefaultServices;
extern constexpr FIX_st_Services FIX_k_stDefaultServices = {FIX_SERVICES(ENG_SERVICE_DEFAULT, FIX_st_Services)};
constinit FIX_st_Services FIX_g_stServices = FIX_k_stDefaultServices;

int fixA(int iValue);
int fixA(int iValue) { return iValue; }
void fixB();
void fixB() {}

namespace {

constexpr FIX_st_Services ENG_k_FIX_st_Services = {
    .m_pfnA = &fixA,
#ifndef FIXTURE_LEAVE_OUT_B
    .m_pfnB = &fixB,
#endif
};

#define FIX_TABLES(TABLE) TABLE(FIX_st_Services, FIX_SERVICES, FIX_g_stServices, FIX_k_stDefaultServices)
FIX_TABLES(ENG_REQUIRE_PROVIDERS)
FIX_TABLES(ENG_FIELDS)

}  // namespace

ENG_st_ServiceTable FIX_g_astTables[] = {
    FIX_TABLES(ENG_TABLE_ROW)
    {nullptr, nullptr, nullptr, 0, nullptr, nullptr, 0},
};
