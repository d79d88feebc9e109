// The framework engine's main page stack, published to the widgets for as
// long as the engine lives.
#include <gtest/gtest.h>

#include "ui/package/detail/Engine.h"
#include "ui/widgets/Widgets.h"

namespace {

TEST(MainStack, TheEnginePublishesItsDisplayStackZeroWhileItLives) {
    ASSERT_EQ(quarn::PageStack::GetMainStack(), nullptr);
    auto* engine = new quarn::Engine();
    quarn::PageStack* main = quarn::PageStack::GetMainStack();
    ASSERT_EQ(main, &engine->GetMainStack());
    EXPECT_EQ(main->GetRestartFlag(), 1);
    EXPECT_EQ(main->GetDisplayFlag(), 1);
    main->SetSlotActive(3, true);
    EXPECT_EQ(quarn::PageStack::GetMainActiveSlotMask(), 0x09);
    delete engine;
    EXPECT_EQ(quarn::PageStack::GetMainStack(), nullptr);
    EXPECT_EQ(quarn::PageStack::GetMainActiveSlotMask(), 1);
}

}  // namespace
