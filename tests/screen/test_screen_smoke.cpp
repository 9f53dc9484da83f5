// The X server the window tests use: a shown window's pixels come back
// from the server as painted.
#include "support/ScreenTestSupport.h"

#include <QGuiApplication>
#include <QPainter>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

class Square : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        p.fillRect(QRect(10, 10, 30, 20), QColor(0, 128, 0));
    }
};

TEST(Screen, ShownWindowIsOnTheXServer)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    Square w;
    w.resize(100, 60);
    kivtest::ShowOnScreen(&w);
    const QImage shot = kivtest::GrabFromScreen(&w);
    kivtest::SaveScreenshot(shot, "smoke");
    EXPECT_EQ(kivtest::CountColor(shot, QRect(10, 10, 30, 20), QColor(0, 128, 0)), 600);
    EXPECT_EQ(kivtest::CountColor(shot, QRect(50, 10, 30, 20), QColor(0, 128, 0)), 0);
}

} // namespace
