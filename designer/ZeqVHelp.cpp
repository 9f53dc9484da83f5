/*
 * Builds the data control centre's help as a list of text lines and a window that shows them in a
 * memo. ZeqVarHelpText assembles a title, general tips and one underlined section per topic. The
 * constructor hands that text straight to the memo, which fills the window above a bottom panel
 * holding the Exit button. The window starts hidden and centred on the screen, and is widened on
 * screens above 96 pixels per inch.
 */
#include "designer/ZeqVHelp.h"
#include "platform/vcl/Screen.h"
#include "platform/vcl/TypInfo.h"

#include <algorithm>

namespace kiv {

namespace {

// A heading underlined with hyphens.
void Heading(QStringList& lines, const QString& title)
{
    // Adds an empty line, the title, then one hyphen per character of the title. For example,
    // "Overview" (8 characters) is followed by a line of 8 hyphens.
    lines << QString() << title << QString(title.size(), QLatin1Char('-'));
}

} // namespace

// Every body line is indented by two spaces so the headings, which have no indent, stand out in
// the fixed-pitch memo.
QStringList ZeqVarHelpText()
{
    QStringList t;
    t << QStringLiteral("Data Cotrol Center Help") << QString() << QStringLiteral("General Tips:")
      << QStringLiteral("  Drag and drop between the lists to define, undefine and total variables.")
      << QStringLiteral("  Right-click any list for its menu of commands.");
    Heading(t, QStringLiteral("Overview"));
    t << QStringLiteral("  The Data Control Center manages the variables of one report page:")
      << QStringLiteral("  its DataSourceGuides, expression, total and database variables.");
    Heading(t, QStringLiteral("Automatic Database Variables"));
    t << QStringLiteral("  An automatic DB variable exists for every field of every data source")
      << QStringLiteral("  visible to the form. Select a guide to see its fields: the Variables list")
      << QStringLiteral("  holds the fields defined as variables, Available Fields the others.");
    Heading(t, QStringLiteral("DataSourceGuides"));
    t << QStringLiteral("  Each guide stands for one data source. Auto (Autocreate) makes a variable")
      << QStringLiteral("  for every field; DB variables take the guide's UpdateLevel.")
      << QStringLiteral("  When too many variables would be made at once, Autocreate is switched")
      << QStringLiteral("  off and you define the fields you need. A guide can be deleted (right-")
      << QStringLiteral("  click, Delete) and added back later (right-click, Add).");
    Heading(t, QStringLiteral("Expression Variables"));
    t << QStringLiteral("  Right-click, Add, and choose the type. Write the value in the variable's")
      << QStringLiteral("  OnGetData event; the OnGetData column names its handler.");
    Heading(t, QStringLiteral("Total Variables"));
    t << QStringLiteral("  Drag a variable onto the Total Variables list to total it.");
    Heading(t, QStringLiteral("Manual (Persistent) DB Variables"));
    t << QStringLiteral("  Drag fields onto the DB Variables list, or right-click, Add. They stay")
      << QStringLiteral("  as you set them: fill in their DataSource, field and update level.");
    Heading(t, QStringLiteral("Optimize Button"));
    t << QStringLiteral("  Deletes every automatic DB variable the report does not use, and the")
      << QStringLiteral("  guides left without one. Variables used only in code cannot be detected")
      << QStringLiteral("  and are deleted too.");
    Heading(t, QStringLiteral("Zoom Buttons"));
    t << QStringLiteral("  Each list's magnifier enlarges it; press it again to restore the layout.");
    Heading(t, QStringLiteral("Special Notations"));
    t << QStringLiteral("  > (green)  the variable is used in the report.")
      << QStringLiteral("  * (red)    the update level differs from the one it should follow.");
    return t;
}

const TClassInfo& TZeqVarHelp::StaticClassInfo()
{
    // Built once, on the first call, and registered as a class derived from TWindowForm.
    static const TClassInfo info = TClassBuilder<TZeqVarHelp>(QStringLiteral("TZeqVarHelp"), &TWindowForm::StaticClassInfo());
    return info;
}

TZeqVarHelp::TZeqVarHelp(TComponent* owner) : TWindowForm(owner)
{
    SetVisible(false);
    SetCaption(QStringLiteral("Help for Data Control"));
    SetPosition(poScreenCenter);
    SetBounds(0, 0, 555, 440);
    Panel1 = new TPanel(this);
    Panel1->SetName(QStringLiteral("Panel1"));
    Panel1->SetParent(this);
    Panel1->SetAlign(TAlign::alBottom);
    // The panel runs along the bottom, 41 pixels high, under a window 440 pixels high.
    Panel1->SetBounds(0, 440 - 41, 555, 41);
    ExitButton = new TButton(this);
    ExitButton->SetName(QStringLiteral("ExitButton"));
    ExitButton->SetCaption(QStringLiteral("E&xit"));
    ExitButton->SetParent(Panel1);
    ExitButton->SetBounds(470, 8, 75, 25);
    ExitButton->SetDefault(true);
    ExitButton->SetCancel(true);
    // Enter and Esc both press Exit (it is both default and cancel). When shown modally the window
    // returns mrOk, and the click handler closes it in any case.
    ExitButton->SetModalResult(mrOk);
    ExitButton->OnClick = [this](TPersistent*) { Close(); };
    Memo1 = new TMemo(this);
    Memo1->SetName(QStringLiteral("Memo1"));
    Memo1->SetParent(this);
    Memo1->SetAlign(TAlign::alClient);
    // A fixed-pitch font keeps each heading's row of hyphens exactly as wide as the heading, and
    // keeps the notation lines aligned.
    Memo1->SetParentFont(false);
    Memo1->Font().SetName(QStringLiteral("Courier New"));
    Memo1->Font().SetHeight(-11);
    Memo1->SetLines(ZeqVarHelpText());
    // The width comes from the Exit button: its left edge 470, plus its width 75, plus a margin of
    // 10, gives 555.
    int width = ExitButton->Left() + ExitButton->Width() + 10;
    // Above 96 pixels per inch the form's font drops to 7 points and the window grows by 70, from
    // 555 to 625.
    if (Screen().PixelsPerInch() > 96) {
        Font().SetSize(7);
        width += 70;
    }
    // The window, panel and memo are each set to the new width. The height stays 440, and the memo
    // takes the 399 pixels above the 41-pixel panel.
    SetBounds(Left(), Top(), width, 440);
    Panel1->SetBounds(0, 440 - 41, width, 41);
    Memo1->SetBounds(0, 0, width, 440 - 41);
}

} // namespace kiv
