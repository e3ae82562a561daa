// The holder of another object's interface in the global interface table.
#include <gtest/gtest.h>

#include "childaddr/CGlobalInterface.h"
#include "childaddr/tests/support/ModuleFrame.h"
#include "platform/fdt/IDtmParameter.h"
#include "platform/fdt/IFrameEvents.h"

// Takes a holder through its states: empty, registered, revoked and refused. Register asks the
// object for the interface id given at construction, Get fetches that interface back, and Revoke
// empties the holder.
TEST(CGlobalInterface, HoldsOnlyItsInterfaceUntilRevoked)
{
    const auto frame = childaddr_test::MakeFrame();
    const CComPtr<IUnknown> container = childaddr_test::ModuleContainer(*frame);
    wendal::CGlobalInterface events(IID_IFrameEvents);
    EXPECT_FALSE(events.Get<IFrameEvents>()) << "nothing registered";

    ASSERT_TRUE(events.Register(container));
    CComPtr<IFrameEvents> fetched = events.Get<IFrameEvents>();
    ASSERT_TRUE(fetched);
    EXPECT_EQ(fetched->OnProgress(nullptr, nullptr, 5, VARIANT_TRUE), S_OK);
    // A registered holder yields nothing for an interface other than its own.
    EXPECT_FALSE(events.Get<IDtmParameter>());

    events.Revoke();
    EXPECT_FALSE(events.IsRegistered());
    EXPECT_FALSE(events.Get<IFrameEvents>());

    // An object without the interface is not taken.
    wendal::CGlobalInterface parameter(IID_IDtmParameter);
    EXPECT_FALSE(parameter.Register(container));
    EXPECT_FALSE(parameter.Register(nullptr));
    frame->Answers().Withhold("IFrameEvents");
    // The holder is empty after Revoke, so this failure comes from the withheld interface alone.
    EXPECT_FALSE(events.Register(container));
}
