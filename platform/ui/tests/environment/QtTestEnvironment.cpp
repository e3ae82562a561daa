// The one QApplication of a test program that shows widgets, made before
// the first test and kept until the end. Tests run offscreen (set by the
// test helper of the build).
#include <gtest/gtest.h>

#include <QApplication>

#include <memory>

namespace {

class QtTestEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "zv7_ui_test";
        static char* argv[] = {name, nullptr};
        m_app = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override { m_app.reset(); }

private:
    std::unique_ptr<QApplication> m_app;
};

const testing::Environment* const g_environment = testing::AddGlobalTestEnvironment(new QtTestEnvironment);

}  // namespace
