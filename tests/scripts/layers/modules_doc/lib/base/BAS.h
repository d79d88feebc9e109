/*
 * Defines a table of one function pointer, which must be set before it is called.
 */
#pragma once
struct BAS_st_Services {
    void (*m_pfnRun)();
};
