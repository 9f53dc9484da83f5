// The sizes a form is saved with: a new form saved by Ctrl+S holds the size
// its window has, and opened again it comes at that size.
#include "support/DesignerAtScreen.h"

#include <QFile>
#include <QRegularExpression>

namespace {

using namespace kiv;
using namespace kivtest;

// The value of the form's own line Name (two blanks in: the root's block).
int RootValue(const QString& text, const QString& name)
{
    const QRegularExpression line(QStringLiteral("\\n  %1 = (-?\\d+)\\n").arg(name));
    const auto m = line.match(text);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

class SavedSizes : public DesignerAtScreen {};

TEST_F(SavedSizes, ANewFormIsSavedWithItsWindowsSize)
{
    const QString file = dir.filePath(QStringLiteral("new.kfm"));
    Open(file);
    const QSize shown = Form()->size();
    Key(XKeyS, true);
    ASSERT_TRUE(WaitFor([&] { return QFile::exists(file); })) << "nothing saved";
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_EQ(RootValue(text, QStringLiteral("Width")), shown.width()) << text.left(200).toStdString();
    EXPECT_EQ(RootValue(text, QStringLiteral("Height")), shown.height()) << text.left(200).toStdString();
    EXPECT_FALSE(window->isWindowModified());
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();

    CloseDesigner(window, root);
    Open(file);
    EXPECT_EQ(Form()->size(), shown) << "opened again";
    EXPECT_FALSE(window->isWindowModified());
}

} // namespace
