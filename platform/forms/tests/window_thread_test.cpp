// The window thread for code without the toolkit: before the application exists there is none and work
// handed to it is dropped; afterwards only the application's thread is it, and work posted from any thread
// runs there from the event loop, in order.
#include "forms/WindowThread.h"
#include "gdi/qtapp.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace {

TEST(WindowThread, NoneBeforeTheApplicationThenItsThreadAlone) {
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    EXPECT_FALSE(forms::HasWindowThread());
    EXPECT_FALSE(forms::IsWindowThread());
    auto kept = std::make_shared<int>(0);
    EXPECT_FALSE(forms::PostToWindowThread([kept] { ++*kept; }));
    EXPECT_EQ(kept.use_count(), 1);  // dropped, not kept for later
    EXPECT_EQ(*kept, 0);

    platform::EnsureQtApplication();
    EXPECT_TRUE(forms::HasWindowThread());
    EXPECT_TRUE(forms::IsWindowThread());
    bool elsewhere = true;
    std::vector<int> ran;
    std::vector<std::thread::id> on;
    std::thread other([&] {
        elsewhere = forms::IsWindowThread();
        for (int i = 1; i <= 3; ++i)
            EXPECT_TRUE(forms::PostToWindowThread([&, i] {
                ran.push_back(i);
                on.push_back(std::this_thread::get_id());
            }));
    });
    other.join();
    EXPECT_FALSE(elsewhere);
    EXPECT_TRUE(ran.empty());  // nothing runs before the event loop does
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
    for (const std::thread::id& id : on) EXPECT_EQ(id, std::this_thread::get_id());
}

}  // namespace
