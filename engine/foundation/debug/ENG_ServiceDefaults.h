#pragma once
// The entries a service table holds before the program fills it and after it
// clears it: each does nothing and answers the neutral result (0, false,
// null, a value-initialised record), so a call site calls its entry without
// testing it. (The program's service-table convention; it sits with the error
// channel because every module that declares a table links that.)
//
// A module makes its default table from its table's field list:
//     extern constexpr T X_k_stDefaultServices = {X_SERVICES(ENG_SERVICE_DEFAULT, T)};
// and where a caller's answer without the provider is not the neutral one
// (E_FAIL, a fixed version), it sets that entry to a function of its own.
#include <type_traits>

template <class F>
struct ENG_st_ServiceDefault;

template <class R, class... A>
struct ENG_st_ServiceDefault<R (*)(A...)> {
    static R Run(A...) {
        if constexpr (!std::is_void_v<R>) return R{};
    }
};

#define ENG_SERVICE_DEFAULT(T, type, field, params) .field = &ENG_st_ServiceDefault<decltype(T::field)>::Run,
