#pragma once
// struct CORE_st_CommentServices { is not a table.
struct CORE_st_WorldServices {
    void (*m_pfnRun)();
};
struct CORE_st_WorldServices;
