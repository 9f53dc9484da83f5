// Test entry point: an application object for every test program. Test
// programs run headless (offscreen) unless KIV_SCREEN is set: then they show
// real windows on the X server named by DISPLAY. Temporary files go under
// KIV_TEST_TMP, by default the build's testtmp folder.
#include <QApplication>
#include <QDir>
#include <cstring>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // listing the tests (the build's test discovery) needs no application
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--gtest_list_tests") == 0) {
            ::testing::InitGoogleTest(&argc, argv);
            return RUN_ALL_TESTS();
        }
    if (qEnvironmentVariableIsSet("KIV_SCREEN")) {
        // the X server the test script started (its children inherit this)
        qputenv("QT_QPA_PLATFORM", "xcb");
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            qputenv("DISPLAY", qEnvironmentVariable("KIV_DISPLAY", QStringLiteral(":99")).toLocal8Bit());
    } else {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    if (qEnvironmentVariableIsEmpty("KIV_TEST_TMP"))
        qputenv("KIV_TEST_TMP", KIV_TEST_TMP_DEFAULT);
    QDir().mkpath(qEnvironmentVariable("KIV_TEST_TMP"));
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
