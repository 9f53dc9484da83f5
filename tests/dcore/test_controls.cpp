// The owner-drawn list and the popup menu the band manager is made of.
#include "platform/vcl/DrawList.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"

#include <gtest/gtest.h>

using namespace kiv;

namespace {

struct Freer {
    void operator()(TComponent* c) const { c->Free(); }
};
template <typename T> using Owned = std::unique_ptr<T, Freer>;

} // namespace

TEST(DrawList, PressSelectsTheRowUnderTheMouseAndClicks)
{
    Owned<TForm> form(new TForm(nullptr));
    auto list = new TDrawListBox(form.get());
    list->SetParent(form.get());
    list->SetBounds(0, 0, 100, 50);
    list->SetItemHeight(14);
    for (const char* t : {"a", "b", "c", "d", "e"})
        list->AddObject(QString::fromLatin1(t), nullptr);
    int clicks = 0, popups = 0;
    list->OnClick = [&](TPersistent*) { ++clicks; };
    auto popup = new TPopupMenu(form.get());
    popup->OnPopup = [&](TPersistent*) { ++popups; };
    list->SetPopupMenu(popup);
    struct TCase {
        int x, y;
        bool right;
        int index, clicks, popups;
    };
    const TCase cases[] = {
        {5, 15, false, 1, 1, 0},   // second row
        {5, 41, false, 2, 2, 0},   // third row, partly shown
        {150, 1, false, 2, 2, 0},  // right of the list: nothing
        {5, 0, true, 0, 2, 1},     // right button: select, then the popup
    };
    for (const TCase& c : cases) {
        list->MouseDown(c.right, c.x, c.y, 0, 0);
        EXPECT_EQ(list->ItemIndex(), c.index) << c.x << "," << c.y;
        EXPECT_EQ(clicks, c.clicks);
        EXPECT_EQ(popups, c.popups);
    }
    // The list scrolls no further than its last full page.
    list->SetTopIndex(3);
    EXPECT_EQ(list->TopIndex(), 2);
    EXPECT_EQ(list->ItemAtPos(5, 15), 3);
    EXPECT_EQ(list->ItemAtPos(5, 45), -1);
    list->Delete(4);
    list->SetItemIndex(7);
    EXPECT_EQ(list->ItemIndex(), -1);
    // A freed popup is forgotten.
    popup->Free();
    EXPECT_EQ(list->PopupMenu(), nullptr);
    list->MouseDown(true, 5, 0, 0, 0);
}

// Deleting a row keeps the selected item selected; deleting the selected
// row selects the one that moves into its place (the last row at the end).
TEST(DrawList, DeletingARowKeepsTheSelectedItem)
{
    Owned<TForm> form(new TForm(nullptr));
    auto list = new TDrawListBox(form.get());
    list->SetParent(form.get());
    list->SetBounds(0, 0, 100, 80);
    list->SetItemHeight(14);
    struct TCase {
        int selected, deleted;
        const char* after;
    };
    const TCase cases[] = {
        {3, 0, "d"},   // a row above: the same item
        {3, 2, "d"},   // the row just above
        {1, 3, "b"},   // a row below: unchanged
        {2, 2, "d"},   // the selected row: the next one
        {4, 4, "d"},   // the selected last row: the new last one
        {-1, 1, ""},   // nothing selected stays so
    };
    for (const TCase& c : cases) {
        list->Clear();
        for (const char* t : {"a", "b", "c", "d", "e"})
            list->AddObject(QString::fromLatin1(t), nullptr);
        list->SetItemIndex(c.selected);
        list->Delete(c.deleted);
        const int at = list->ItemIndex();
        EXPECT_EQ(at >= 0 ? list->Items(at) : QString(), QString::fromLatin1(c.after))
            << "selected " << c.selected << ", deleted " << c.deleted;
    }
}

TEST(Menus, DisabledItemsDoNotClickAndClearFreesOwnedItems)
{
    Owned<TForm> form(new TForm(nullptr));
    auto popup = new TPopupMenu(form.get());
    auto parent = new TMenuItem(form.get());
    popup->Items().Add(parent);
    int clicks = 0;
    for (int i = 0; i < 3; ++i) {
        auto item = new TMenuItem(form.get());
        item->SetTag(i);
        item->OnClick = [&](TPersistent*) { ++clicks; };
        parent->Add(item);
    }
    parent->Items(1)->SetEnabled(false);
    for (int i = 0; i < 3; ++i)
        parent->Items(i)->Click();
    EXPECT_EQ(clicks, 2);
    // An item freed elsewhere leaves its parent.
    parent->Items(0)->Free();
    EXPECT_EQ(parent->Count(), 2);
    EXPECT_EQ(parent->Items(0)->Tag(), 1);
    // Clear frees the items the parent owns and only takes out the others,
    // which their owner (here the form) still holds.
    TMenuItem* kept = parent->Items(1);  // enabled
    auto owned = new TMenuItem(parent);
    parent->Add(owned);
    const int before = form->ComponentCount();
    parent->Clear();
    EXPECT_EQ(parent->Count(), 0);
    EXPECT_EQ(parent->ComponentCount(), 0);
    EXPECT_EQ(form->ComponentCount(), before);
    kept->SetCaption(QStringLiteral("still here"));
    kept->Click();
    EXPECT_EQ(clicks, 3);
    popup->Items().Add(kept);
    EXPECT_EQ(popup->Items().Count(), 2);
}
