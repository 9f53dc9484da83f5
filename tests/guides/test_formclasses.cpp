// docs/forms.md lists the classes a form file may name and the properties
// each writes, as their property tables hold them: the list is made from the
// tables here and must equal the guide's. KIV_WRITE_DOCS=1 writes the
// guide's list anew from the tables.
#include "platform/vcl/ClassList.h"
#include "platform/vcl/TypInfo.h"

#include <QFile>
#include <QStringList>
#include <gtest/gtest.h>
#include <set>

using namespace kiv;

namespace {

// Begin keeps its newline, so the generated region starts on the line after the mark; the test
// searches for End only from Begin's position onward.
const QString Begin = QStringLiteral("<!-- classes: made from the property tables -->\n");
const QString End = QStringLiteral("<!-- end of classes -->\n");

// Builds the "type" column from the property's kind. An integer that has an identifier table reads
// as "Integer or colour name". Enums and sets name their enum type, and class and component
// properties name their class. A kind that no case covers gets empty text.
QString TypeText(const TPropInfo& p)
{
    switch (p.Kind) {
    case TTypeKind::tkInteger: return p.Idents ? QStringLiteral("Integer or colour name") : QStringLiteral("Integer");
    case TTypeKind::tkFloat: return QStringLiteral("Float");
    case TTypeKind::tkString: return QStringLiteral("text");
    case TTypeKind::tkBool: return QStringLiteral("Boolean");
    case TTypeKind::tkEnum: return QStringLiteral("`%1`").arg(p.Enum->TypeName);
    case TTypeKind::tkSet: return QStringLiteral("set of `%1`").arg(p.Enum->TypeName);
    case TTypeKind::tkClass: return QStringLiteral("`%1` (dotted sub-properties)").arg(p.ClassType()->Name());
    case TTypeKind::tkComponent: return QStringLiteral("reference to a `%1`").arg(p.ClassType()->Name());
    case TTypeKind::tkMethod: return QStringLiteral("event (handler name)");
    }
    return QString();
}

// Builds the "default" column. Class, component and method kinds are decided first, because they
// are never compared with a single value. A monostate default means the property has none, so it
// is always written. After that the string and double alternatives are tried, so the std::get
// below assumes the variant holds an int64_t.
QString DefaultText(const TPropInfo& p)
{
    if (p.Kind == TTypeKind::tkClass)
        return QStringLiteral("each sub-property by its own");
    if (p.Kind == TTypeKind::tkComponent || p.Kind == TTypeKind::tkMethod)
        return QStringLiteral("written when set");
    if (std::holds_alternative<std::monostate>(p.Default))
        return QStringLiteral("always written");
    if (auto s = std::get_if<QString>(&p.Default))
        return s->isEmpty() ? QStringLiteral("empty") : QStringLiteral("`'%1'`").arg(*s);
    // With 'g' and 17 digits, the printed value reads back as the same double; for example, 0.1
    // prints as 0.10000000000000001.
    if (auto d = std::get_if<double>(&p.Default))
        return QStringLiteral("`%1`").arg(QString::number(*d, 'g', 17));
    const int64_t n = std::get<int64_t>(p.Default);
    switch (p.Kind) {
    case TTypeKind::tkBool: return n ? QStringLiteral("`True`") : QStringLiteral("`False`");
    case TTypeKind::tkEnum: return QStringLiteral("`%1`").arg(p.Enum->NameOf(n));
    // A set default is a bit mask in which bit i names enum value i. For example, n = 5 (bits 0
    // and 2) lists NameOf(0) and NameOf(2). An empty set prints as `[]`.
    case TTypeKind::tkSet: {
        QStringList names;
        for (int i = 0; i < 64; ++i)
            if (n & (int64_t(1) << i))
                names << p.Enum->NameOf(i);
        return QStringLiteral("`[%1]`").arg(names.join(QStringLiteral(", ")));
    }
    default: break;
    }
    // An integer with an identifier table prints the identifier when the value has one, and
    // otherwise prints the plain number.
    if (p.Idents)
        if (const QString* ident = p.Idents->IdentOf(n))
            return QStringLiteral("`%1`").arg(*ident);
    return QStringLiteral("`%1`").arg(n);
}

// The list of every registered class and the classes it derives from, each
// with its own properties in the order of its table.
QString ClassList()
{
    // The seen set lists each class once. A class is seen again when several registered classes
    // share it as an ancestor. The inner loop stops at the first ancestor already seen, because
    // that ancestor's own chain is already in the list.
    std::set<QString> seen;
    std::vector<const TClassInfo*> classes;
    for (const TClassInfo* c : RegisteredClasses())
        for (const TClassInfo* k = c; k && seen.insert(k->Name()).second; k = k->Parent())
            classes.push_back(k);
    // Sorting by name makes the text independent of registration order, so the guide does not
    // change just because classes register in a different order.
    std::sort(classes.begin(), classes.end(), [](auto* a, auto* b) { return a->Name() < b->Name(); });
    QString text;
    for (const TClassInfo* c : classes) {
        text += QStringLiteral("\n### %1\n\n").arg(c->Name());
        QStringList about;
        if (c->Parent())
            about << QStringLiteral("Derives from `%1`, whose properties it also writes.").arg(c->Parent()->Name());
        // A class with no creator is listed only as a base for the classes derived from it.
        about << (c->Creator() ? QStringLiteral("A form file may name it.")
                               : QStringLiteral("A form file names only the classes derived from it."));
        text += about.join(u' ') + u'\n';
        // A class without properties of its own gets a sentence instead of an empty table.
        if (c->OwnProperties().empty()) {
            text += QStringLiteral("\nNo properties of its own.\n");
            continue;
        }
        text += QStringLiteral("\n| property | type | default |\n|---|---|---|\n");
        for (const TPropInfo& p : c->OwnProperties())
            text += QStringLiteral("| `%1` | %2 | %3 |\n").arg(p.Name, TypeText(p), DefaultText(p));
    }
    return text;
}

} // namespace

// The test reads the guide and finds the region between the two marks. It then either rewrites
// that region (when KIV_WRITE_DOCS=1) or requires the region to equal the list built from the
// tables.
TEST(FormClasses, TheGuideListsEveryClassAsItsTableHoldsIt)
{
    const QString file = QStringLiteral(KIV_DOCS_DIR "/forms.md");
    QFile in(file);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    QString guide = QString::fromUtf8(in.readAll());
    in.close();
    const qsizetype from = guide.indexOf(Begin);
    const qsizetype to = guide.indexOf(End, from);
    const QString made = ClassList();
    // The guide is rewritten only when both marks are present. Otherwise the asserts below report
    // whichever mark is missing.
    if (qEnvironmentVariableIntValue("KIV_WRITE_DOCS") == 1 && from >= 0 && to > from) {
        // Only the text between the marks is replaced; both mark lines stay as they were.
        guide.replace(from + Begin.size(), to - from - Begin.size(), made);
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(guide.toUtf8());
        return;
    }
    ASSERT_GE(from, 0) << "docs/forms.md has no line " << Begin.trimmed().toStdString();
    ASSERT_GT(to, from) << "docs/forms.md has no line " << End.trimmed().toStdString();
    EXPECT_EQ(guide.mid(from + Begin.size(), to - from - Begin.size()).toStdString(), made.toStdString())
        << "KIV_WRITE_DOCS=1 test_guides --gtest_filter=FormClasses.* writes the list anew";
}
