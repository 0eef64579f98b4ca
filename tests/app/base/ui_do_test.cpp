// Without an application object, hand-overs run at once on the calling thread; with one,
// calls put off by turns of the event loop run in turn order and not after their context goes.
#include "base/ui_do.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <string>
#include <thread>

TEST(UiDo, RunsAtOnceWithoutApplication) {
    std::thread::id ranOn;
    std::thread worker([&] {
        vellmore::app::uiDo([&] { ranOn = std::this_thread::get_id(); });
        EXPECT_EQ(ranOn, std::this_thread::get_id());
    });
    worker.join();
}

TEST(UiDo, AfterTurnsRunsFewerTurnsFirstAndDropsWhatOutlivesItsContext) {
    int argc = 1;
    char name[] = "ui_do_test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    QObject context;
    auto* gone = new QObject;
    std::string ran;
    vellmore::app::afterTurns(&context, 3, [&] { ran += 'c'; });
    vellmore::app::afterTurns(&context, 2, [&] { ran += 'b'; });
    vellmore::app::afterTurns(gone, 1, [&] { ran += 'x'; });
    vellmore::app::afterTurns(&context, 2, [&] { ran += 'B'; });
    vellmore::app::afterTurns(&context, 0, [&] { ran += 'a'; });
    EXPECT_EQ(ran, "a");
    delete gone;
    QElapsedTimer waited;
    waited.start();
    while (ran.size() < 4 && waited.elapsed() < 5000)
        QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, "abBc");
}
