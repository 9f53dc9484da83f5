// The object inspector without a window system: the rows of a component
// freed while one of its values is being edited go at once.
#include "platform/design/Inspector.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"

#include <QApplication>
#include <QLineEdit>
#include <gtest/gtest.h>

using namespace kiv;

TEST(Inspector, AFreedComponentsRowsGoEvenWhileItsValueIsEdited)
{
    auto* root = new TForm(nullptr);
    root->SetName(QStringLiteral("Form1"));
    {
        TDesignHost host(root);
        auto* edit = new TEdit(root);
        edit->SetName(QStringLiteral("Edit1"));
        edit->SetParent(root);
        TObjectInspector inspector(host);
        inspector.resize(300, 400);
        inspector.show();
        host.SelectComponent(edit);
        inspector.Refill();
        const int row = inspector.RowOf(QStringLiteral("Left"));
        ASSERT_GE(row, 0);
        inspector.setCurrentCell(row, 1);
        inspector.editItem(inspector.item(row, 1));
        ASSERT_NE(inspector.viewport()->findChild<QLineEdit*>(), nullptr);
        // A refill asked for meanwhile waits for the edit...
        inspector.Refill();
        EXPECT_EQ(inspector.RowOf(QStringLiteral("Left")), row);
        // ...but the rows of a freed component cannot.
        edit->Free();
        EXPECT_EQ(inspector.RowOf(QStringLiteral("Left")), -1);
        EXPECT_EQ(inspector.rowCount(), 0);
        QApplication::processEvents();
        EXPECT_EQ(inspector.Caption(), QStringLiteral("Form1: TForm"));
    }
    root->Free();
}
