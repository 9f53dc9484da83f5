// Test entry point: an application object for every test program. Test
// programs run headless (offscreen) unless KIV_SCREEN is set: then they show
// real windows on an X server: the display ctest handed out from the pool
// (scripts/test-env.sh, KIV_DISPLAYS), else DISPLAY, else KIV_DISPLAY.
// Temporary files go under KIV_TEST_TMP, by default the build's testtmp folder.
#include <QApplication>
#include <QDir>
#include <QRegularExpression>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>

namespace {

// The display of the pool ctest gave this test ("id:85,slots:1" names
// display :85); empty when it gave none.
QByteArray PoolDisplay()
{
    if (qEnvironmentVariableIntValue("CTEST_RESOURCE_GROUP_COUNT") < 1)
        return {};
    static const QRegularExpression id(QStringLiteral("(?:^|,)id:(\\d+)(?:,|$)"));
    const QRegularExpressionMatch m = id.match(qEnvironmentVariable("CTEST_RESOURCE_GROUP_0_DISPLAY"));
    return m.hasMatch() ? ":" + m.captured(1).toLatin1() : QByteArray();
}

} // namespace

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
        const QByteArray pooled = PoolDisplay();
        if (!pooled.isEmpty()) {
            qputenv("DISPLAY", pooled);
        } else if (qEnvironmentVariableIsSet("KIV_DISPLAY_POOL")) {
            // without ctest's hand-out every window test of the run would
            // share one display
            std::fprintf(stderr, "KIV_DISPLAY_POOL is set: run ctest with --resource-spec-file %s "
                                 "(or unset it to use KIV_DISPLAY)\n",
                         qgetenv("KIV_DISPLAY_POOL").constData());
            return 1;
        } else if (qEnvironmentVariableIsEmpty("DISPLAY")) {
            qputenv("DISPLAY", qEnvironmentVariable("KIV_DISPLAY", QStringLiteral(":99")).toLocal8Bit());
        }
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
