// Copies of a label's font, pen and brush as a program makes them: changing
// a copy never reaches the label, not even after the label is freed; an
// assignment tells the target's own owner, as a setter would.
#include "report/ZeqCtrl.h"

#include <gtest/gtest.h>

using namespace kiv;

namespace {

void Change(TFont& f) { f.SetSize(f.Size() + 6); }
void Change(TPen& p) { p.SetWidth(p.Width() + 2); }
void Change(TBrush& b) { b.SetColor(b.Color() == clRed ? clBlue : clRed); }

// The label's object of the kind.
TFont& Of(TZeqLabel& l, TFont*) { return l.Font(); }
TPen& Of(TZeqLabel& l, TPen*) { return l.Pen(); }
TBrush& Of(TZeqLabel& l, TBrush*) { return l.Brush(); }

template <typename T> void CheckCopies(const char* kind)
{
    SCOPED_TRACE(kind);
    // a copy outlives the label it was taken from, and changes freely
    {
        auto* label = new TZeqTextLabel(nullptr);
        T copy(Of(*label, static_cast<T*>(nullptr)));
        T assigned;
        assigned = Of(*label, static_cast<T*>(nullptr));
        label->Free();
        Change(copy);
        Change(assigned);
        EXPECT_FALSE(copy.OnChange);
        EXPECT_FALSE(assigned.OnChange);
    }
    // the original's handler is not called by a change of a copy
    T original;
    int originalTold = 0, targetTold = 0;
    original.OnChange = [&](void*) { ++originalTold; };
    T copy(original);
    Change(copy);
    EXPECT_EQ(originalTold, 0);
    // assignment: the target keeps its own handler, told once of a new value, not of an equal one
    T target;
    target.OnChange = [&](void*) { ++targetTold; };
    target = original;
    EXPECT_EQ(targetTold, 0) << "equal values";
    target = copy;
    EXPECT_EQ(targetTold, 1);
    EXPECT_TRUE(target == copy);
    Change(target);
    EXPECT_EQ(targetTold, 2);
    EXPECT_EQ(originalTold, 0);
}

TEST(LabelCopies, CopiesOfFontPenAndBrushAreTheirOwn)
{
    CheckCopies<TFont>("font");
    CheckCopies<TPen>("pen");
    CheckCopies<TBrush>("brush");
}

} // namespace
