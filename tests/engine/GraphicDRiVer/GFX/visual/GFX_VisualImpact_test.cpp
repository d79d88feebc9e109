// A visual's impact marks: the four removals touch only the visual's own
// chain, the first-only removals stop at the first match even when the
// removal moves a later mark into its place, and clearing the visual removes
// its chain. Without a manager nothing happens. The visuals reach the marks
// through their service table, filled here as the program fills it.
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>
#include <vector>

#include "engine/GraphicDRiVer/GFX/GFX_Services.h"
#include "engine/GraphicDRiVer/GFX/GFX_Visual.h"
#include "engine/GraphicDRiVer/PAR/effects/IMP_ImpactManager.h"
#include "tests/kit/ServiceKit.h"

namespace {

GFX_st_Services VimpServices() {
    GFX_st_Services s{};
    s.m_pfnRemoveImpactChain = IMP_fn_vRemoveImpactChain;
    s.m_pfnRemoveImpactsOfKind = IMP_fn_vRemoveImpactsOfKind;
    s.m_pfnRemoveImpactByKey = IMP_fn_vRemoveImpactByKey;
    s.m_pfnRemoveImpactByKeyAndKind = IMP_fn_vRemoveImpactByKeyAndKind;
    return s;
}

struct VimpManager {
    VimpManager() { IMP_g_pstImpactManager = IMP_fn_pstCreateImpactManager(); }
    ~VimpManager() {
        IMP_fn_vDestroyImpactManager(IMP_g_pstImpactManager);
        IMP_g_pstImpactManager = nullptr;
    }
    void Add(uint8_t chain, uint32_t key, uint8_t kind) {
        IMP_st_Impact impact{key, chain, kind};
        BAS_fn_ulPushValue(&IMP_g_pstImpactManager->m_stImpacts, &impact);
    }
    // The live marks as (chain, key, kind), sorted: removal order moves marks.
    std::vector<std::tuple<int, uint32_t, int>> Live() const {
        std::vector<std::tuple<int, uint32_t, int>> out;
        for (uint32_t i = 0; i < IMP_fn_ulLiveCount(IMP_g_pstImpactManager); ++i) {
            const IMP_st_Impact* p = BAS_fn_pGetElement(&IMP_g_pstImpactManager->m_stImpacts, i);
            out.emplace_back(p->m_ucChain, p->m_ulKey, p->m_ucKind);
        }
        std::sort(out.begin(), out.end());
        return out;
    }
};

struct VimpVisual {
    GFX_st_Visual* v = GFX_fn_pstCreateVisual();
    ~VimpVisual() { GFX_fn_vDestroyVisual(v); }
};

using VimpMarks = std::vector<std::tuple<int, uint32_t, int>>;

TEST(VisualImpacts, EachRemovalTakesOnlyItsMarksOfTheVisualsChain) {
    servicekit::Scoped<GFX_st_Services> services(GFX_g_stServices, VimpServices());
    struct Case {
        const char* name;
        int32_t chain;
        void (*remove)(GFX_st_Visual*);
        VimpMarks left;
    } cases[] = {
        {"whole chain", 2, [](GFX_st_Visual* v) { GFX_fn_vRemoveVisualImpacts(v); },
         {{1, 10, 0}, {1, 11, 1}, {3, 10, 1}}},
        {"of a kind", 2, [](GFX_st_Visual* v) { GFX_fn_vRemoveVisualImpactsOfKind(v, 1); },
         {{1, 10, 0}, {1, 11, 1}, {2, 10, 0}, {3, 10, 1}}},
        {"first with a key", 2, [](GFX_st_Visual* v) { GFX_fn_vRemoveVisualImpactByKey(v, 10); },
         {{1, 10, 0}, {1, 11, 1}, {2, 10, 1}, {2, 11, 1}, {3, 10, 1}}},
        {"first with a key and kind", 2, [](GFX_st_Visual* v) { GFX_fn_vRemoveVisualImpactByKeyAndKind(v, 10, 1); },
         {{1, 10, 0}, {1, 11, 1}, {2, 10, 0}, {2, 11, 1}, {3, 10, 1}}},
        {"key and kind matching nothing", 2,
         [](GFX_st_Visual* v) { GFX_fn_vRemoveVisualImpactByKeyAndKind(v, 11, 0); },
         {{1, 10, 0}, {1, 11, 1}, {2, 10, 0}, {2, 10, 1}, {2, 11, 1}, {3, 10, 1}}},
        {"a visual without a chain", -1, [](GFX_st_Visual* v) { GFX_fn_vRemoveVisualImpacts(v); },
         {{1, 10, 0}, {1, 11, 1}, {2, 10, 0}, {2, 10, 1}, {2, 11, 1}, {3, 10, 1}}},
        {"a chain no byte can name", 258, [](GFX_st_Visual* v) { GFX_fn_vRemoveVisualImpacts(v); },
         {{1, 10, 0}, {1, 11, 1}, {2, 10, 0}, {2, 10, 1}, {2, 11, 1}, {3, 10, 1}}},
    };
    for (const Case& c : cases) {
        VimpManager m;
        // Chain 2's marks first, so that a removal moves the last mark (chain 3) forward.
        m.Add(2, 10, 0);
        m.Add(2, 10, 1);
        m.Add(1, 10, 0);
        m.Add(2, 11, 1);
        m.Add(1, 11, 1);
        m.Add(3, 10, 1);
        VimpVisual h;
        h.v->m_lImpactChain = c.chain;
        c.remove(h.v);
        EXPECT_EQ(m.Live(), c.left) << c.name;
    }
}

TEST(VisualImpacts, ClearingTheVisualRemovesItsChainAndNoManagerIsHarmless) {
    servicekit::Scoped<GFX_st_Services> services(GFX_g_stServices, VimpServices());
    {
        VimpManager m;
        m.Add(4, 1, 0);
        m.Add(5, 1, 0);
        m.Add(4, 2, 3);
        VimpVisual h;
        h.v->m_lImpactChain = 4;
        GFX_fn_vClearVisual(h.v);
        EXPECT_EQ(m.Live(), (VimpMarks{{5, 1, 0}}));
    }
    ASSERT_EQ(IMP_g_pstImpactManager, nullptr);
    VimpVisual h;
    h.v->m_lImpactChain = 4;
    GFX_fn_vRemoveVisualImpacts(h.v);
    GFX_fn_vRemoveVisualImpactsOfKind(h.v, 0);
    GFX_fn_vRemoveVisualImpactByKey(h.v, 1);
    GFX_fn_vRemoveVisualImpactByKeyAndKind(h.v, 1, 0);
    GFX_fn_vClearVisual(h.v);
}

}  // namespace
