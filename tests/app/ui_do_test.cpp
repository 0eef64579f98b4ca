// Without an application object, hand-overs run at once on the calling thread.
#include "shell/ui_do.h"

#include <gtest/gtest.h>

#include <thread>

TEST(UiDo, RunsAtOnceWithoutApplication) {
    std::thread::id ranOn;
    std::thread worker([&] {
        vellmore::app::uiDo([&] { ranOn = std::this_thread::get_id(); });
        EXPECT_EQ(ranOn, std::this_thread::get_id());
    });
    worker.join();
}
