// Test entry point: an application object for every test program. Test
// programs run headless (offscreen) unless KIV_SCREEN is set: then they show
// real windows on the X server named by DISPLAY.
#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsSet("KIV_SCREEN")) {
        // the X server the test script started (its children inherit this)
        qputenv("QT_QPA_PLATFORM", "xcb");
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            qputenv("DISPLAY", qEnvironmentVariable("KIV_DISPLAY", QStringLiteral(":99")).toLocal8Bit());
    } else {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
