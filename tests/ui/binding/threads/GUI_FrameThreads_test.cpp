// The UI's three frame tasks on three threads in the frame graph's order:
// the UI frame ("GUI"), then the AI task reading the UI events and changing
// UI objects at once, then the UI draw ("Draw", which the frame hand-over
// keeps after "AI"), frame after frame.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tests/ui/binding/BindingKit.h"
#include "ui/binding/detail/GUI_Factories.h"
#include "ui/binding/detail/GUI_Frame.h"
#include "ui/package/Packages.h"
#include "ui/widgets/Widgets.h"

namespace {

class UIThreads : public bindingkit::BindingTest {};

TEST_F(UIThreads, FrameAIAndDrawTakeTurnsOnThreeThreads) {
    uiwrite::Package written = bindingkit::PagePackage("Threads");
    uiwrite::Element image;
    image.widgetClass = "Image";
    image.name = "Picture";
    written.areas[0].elements.push_back(image);
    ASSERT_TRUE(open({bindingkit::PackageRecord(0x00100100, uiwrite::Write(written))}));
    auto* package = static_cast<quarn::Package*>(load(0x00100100));
    ASSERT_NE(package, nullptr);
    auto* page = static_cast<quarn::Page*>(package->GetArea(0));
    auto* picture = dynamic_cast<quarn::ImageZQV*>(page->m_Elements[1]->GetWidget());
    ASSERT_NE(picture, nullptr);
    m_pEngine->GetDisplayStack(0)->PushPage(page, 1, 0);
    GUI_g_stRunCounts = {};

    constexpr int kFrames = 200;
    // Whose turn it is: 0 the UI frame, 1 the AI, 2 the draw.
    std::atomic<int> turn{0};
    auto task = [&](int mine, auto&& work) {
        return std::thread([&, mine, work] {
            for (int frame = 0; frame < kFrames; ++frame) {
                while (turn.load(std::memory_order_acquire) != mine) std::this_thread::yield();
                work(frame);
                turn.store((mine + 1) % 3, std::memory_order_release);
            }
        });
    };
    uint32_t eventsSeen = 0;
    std::thread gui = task(0, [&](int) {
        GUI_fn_vUpdateFrame(0.016f);
        // A key event the AI reads, as a pad would post it.
        const quarn::KeyPair pair{38, 38};
        GUI_fn_vPostKeyDown(0, &pair);
    });
    std::thread ai = task(1, [&](int frame) {
        eventsSeen += GUI_g_stUIEventList.m_uiCount;
        picture->m_fUScale = 1.0f + static_cast<float>(frame);
        picture->m_ulPendingOverrides |= quarn::ImageZQV::kUScale;
    });
    std::thread draw = task(2, [&](int) {
        GUI_fn_vDrawPageStacks();
        picture->m_ulPendingOverrides = 0;
    });
    gui.join();
    ai.join();
    draw.join();
    EXPECT_EQ(eventsSeen, static_cast<uint32_t>(kFrames));
    EXPECT_EQ(GUI_g_stRunCounts.m_ulFramesDrawn, static_cast<uint32_t>(kFrames));
    quarn::ClearPageStacks(-1, m_pEngine);
}

}  // namespace
