// Components to form text.
#include "platform/vcl/FormText.h"
#include "platform/vcl/TypInfo.h"

#include <charconv>
#include <cmath>

namespace kiv::formtext {

namespace {

// std::to_chars gives the shortest text that reads back as the same double. ".0" is added when
// there is neither a point nor an exponent, so 3.0 writes as "3.0" rather than "3", while 1e+20
// stays as it is.
QString FloatText(double v)
{
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    QString s = QString::fromLatin1(buf, int(r.ptr - buf));
    if (!s.contains(QLatin1Char('.')) && !s.contains(QLatin1Char('e')))
        s += QLatin1String(".0");
    return s;
}

// Runs of printable ASCII go in single quotes with quotes doubled; every other UTF-16 unit becomes
// #code. For example, a'b followed by a line feed writes as 'a''b'#10. Each half of a surrogate
// pair gets its own #code.
QString StringText(const QString& s)
{
    if (s.isEmpty())
        return QStringLiteral("''");
    QString out;
    bool inQuotes = false;
    for (QChar ch : s) {
        const char16_t c = ch.unicode();
        if (c >= 32 && c <= 126) {
            if (!inQuotes) {
                out += QLatin1Char('\'');
                inQuotes = true;
            }
            if (c == '\'')
                out += QLatin1String("''");
            else
                out += ch;
        } else {
            if (inQuotes) {
                out += QLatin1Char('\'');
                inQuotes = false;
            }
            out += QLatin1Char('#') + QString::number(int(c));
        }
    }
    if (inQuotes)
        out += QLatin1Char('\'');
    return out;
}

// Writes a component tree into TWrittenObject pieces. FOut is the string that Line appends to, and
// FObject is the object whose Props receive new properties. Both are repointed as the writer moves
// from header to properties, children and end.
class TFormWriter {
public:
    explicit TFormWriter(TComponent* root) : FRoot(root) {}

    TWrittenObject Write() { return WriteComponent(FRoot, 0); }
    TWrittenObject Write(TComponent* c) { return WriteComponent(c, 0); }

private:
    // Two spaces per indent level, and every line ends in '\n', as the written texts require.
    void Line(int indent, const QString& text)
    {
        *FOut += QString(indent * 2, QLatin1Char(' '));
        *FOut += text;
        *FOut += QLatin1Char('\n');
    }

    // Starts the text of the next property of the object being written.
    QString& NewProp(const QString& name)
    {
        // Any later push_back is followed at once by a new FOut, so FOut is only used for the
        // newest property.
        FObject->Props.push_back(TWrittenProp{name, QString()});
        FOut = &FObject->Props.back().Text;
        return *FOut;
    }

    // Throws when the class info found for the object has a different name from the object's
    // class, that is, when the class registered no table of its own.
    static void CheckTable(const TPersistent* obj)
    {
        if (obj->ClassInfo()->Name() != obj->ClassName())
            throw EWriteError(QStringLiteral("Class %1 has no published-property table of its own").arg(obj->ClassName()));
    }

    // Writes the header line, the properties, the children and then 'end'. The depth is capped at
    // MaxObjectDepth, and the csWriting flag is set for the duration and restored to its earlier
    // value on both normal exit and throw.
    TWrittenObject WriteComponent(TComponent* c, int depth)
    {
        if (depth > MaxObjectDepth)
            throw EWriteError(QStringLiteral("Components nested too deeply"));
        CheckTable(c);
        const int indent = depth;
        TWrittenObject object;
        object.Component = c;
        FOut = &object.Header;
        // An unnamed component writes "object TClass" without a name.
        Line(indent, c->Name().isEmpty() ? QStringLiteral("object %1").arg(c->ClassName())
                                         : QStringLiteral("object %1: %2").arg(c->Name(), c->ClassName()));
        const bool wasWriting = c->HasState(csWriting);
        SetWriting(c, true);
        try {
            // Set after the header; the child recursion repoints FObject and FOut, so every
            // property is written before any child.
            FObject = &object;
            WriteProperties(c, QString(), indent + 1, 0);
            std::vector<TComponent*> children;
            c->GetChildren([&](TComponent* child) { children.push_back(child); }, FRoot);
            for (TComponent* child : children) {
                // A component listing itself or the root as a child would recurse without end.
                if (child == c || child == FRoot)
                    throw EWriteError(QStringLiteral("%1 lists itself among its children").arg(c->Name()));
                object.Children.push_back(WriteComponent(child, depth + 1));
            }
        } catch (...) {
            SetWriting(c, wasWriting);
            throw;
        }
        SetWriting(c, wasWriting);
        // The header and properties are done, so FOut can move to the end piece.
        FOut = &object.End;
        Line(indent, QStringLiteral("end"));
        return object;
    }

    static void SetWriting(TComponent* c, bool on) { SetFormStateFlag(c, csWriting, on); }

    // Writes the stored published properties in the class info's order, then those defined through
    // DefineProperties. Sub-objects are flattened into dotted names at the same indent, such as
    // Font.Size = 10. Each property becomes a TWrittenProp of its own.
    void WriteProperties(TPersistent* obj, const QString& prefix, int indent, int subDepth)
    {
        if (subDepth > MaxSubObjectDepth)
            throw EWriteError(QStringLiteral("Sub-objects nested too deeply at %1").arg(prefix));
        for (const TPropInfo* p : obj->ClassInfo()->Properties()) {
            if (!p->IsStored(*obj))
                continue;
            const QString name = prefix + p->Name;
            // A null sub-object writes nothing; a class-typed property never reaches the default
            // check or ValueText.
            if (p->Kind == TTypeKind::tkClass) {
                if (TPersistent* sub = p->GetObject(*obj)) {
                    CheckTable(sub);
                    WriteProperties(sub, name + QLatin1Char('.'), indent, subDepth + 1);
                }
                continue;
            }
            if (p->IsDefault(*obj))
                continue;
            // The value text is built before NewProp, so an EWriteError from ValueText adds no
            // empty property.
            const QString text = name + QLatin1String(" = ") + ValueText(*obj, *p, name);
            NewProp(name);
            Line(indent, text);
        }
        // Each value that DefineProperties hands the writer becomes its own property, named with
        // the same prefix.
        TWriter writer(FRoot, [&](const QString& defName, const TFormValue& v) {
            NewProp(prefix + defName);
            WriteValueLines(indent, prefix + defName + QLatin1String(" = "), v);
        });
        obj->DefineProperties(writer);
    }

    QString ValueText(TPersistent& obj, const TPropInfo& p, const QString& name)
    {
        switch (p.Kind) {
        case TTypeKind::tkInteger: {
            const int64_t v = p.GetOrd(obj);
            // An integer with an identifier mapping writes the identifier when the value has one,
            // and the number otherwise.
            if (p.Idents)
                if (const QString* id = p.Idents->IdentOf(v))
                    return *id;
            return QString::number(v);
        }
        case TTypeKind::tkBool:
            return p.GetOrd(obj) ? QStringLiteral("True") : QStringLiteral("False");
        case TTypeKind::tkEnum: {
            const QString n = p.Enum->NameOf(p.GetOrd(obj));
            // An ordinal without a name in the enumeration is refused rather than written as a
            // number.
            if (n.isEmpty())
                throw EWriteError(QStringLiteral("Property %1 holds %2, which is not a value of %3")
                                      .arg(name)
                                      .arg(p.GetOrd(obj))
                                      .arg(p.Enum->TypeName));
            return n;
        }
        case TTypeKind::tkSet: {
            // Each set bit names the enumeration member of that index, and bits past the name list
            // or past 63 are not written. For example, mask 5 over names a, b, c writes "[a, c]".
            const uint64_t mask = uint64_t(p.GetOrd(obj));
            QStringList names;
            for (size_t i = 0; i < p.Enum->Names.size() && i < 64; ++i)
                if (mask & (uint64_t(1) << i))
                    names << p.Enum->Names[i];
            return QLatin1Char('[') + names.join(QLatin1String(", ")) + QLatin1Char(']');
        }
        case TTypeKind::tkFloat: {
            const double v = p.GetFloat(obj);
            // NaN and infinities are refused.
            if (!std::isfinite(v))
                throw EWriteError(QStringLiteral("Property %1 holds a number that is not finite").arg(name));
            return FloatText(v);
        }
        case TTypeKind::tkString:
            return StringText(p.GetString(obj));
        case TTypeKind::tkComponent:
            return ReferenceText(p.GetRef(obj), name);
        case TTypeKind::tkMethod: {
            // the name stands in the text as it is: only an identifier may
            const QString handler = p.GetEvent(obj)->HandlerName();
            if (!handler.isEmpty() && !IsValidIdent(handler))
                throw EWriteError(QStringLiteral("Event %1 names a handler that is not an identifier: \"%2\"")
                                      .arg(name, QString(handler).replace(u'\n', QStringLiteral("\\n")).replace(u'\r', QStringLiteral("\\r"))));
            return handler;
        }
        case TTypeKind::tkClass:
            break;
        }
        return QString();
    }

    QString ReferenceText(TComponent* target, const QString& name)
    {
        if (target->Name().isEmpty())
            throw EWriteError(QStringLiteral("Property %1 refers to a component without a name").arg(name));
        // The root, and anything the root owns, are written by their bare name; anything else is
        // written as Owner.Name, such as DataModule1.Table1.
        if (target == FRoot || target->Owner() == FRoot)
            return target->Name();
        TComponent* owner = target->Owner();
        if (!owner || owner->Name().isEmpty())
            throw EWriteError(QStringLiteral("Property %1 refers to %2, which lies outside the form")
                                  .arg(name, target->Name()));
        return owner->Name() + QLatin1Char('.') + target->Name();
    }

    // An empty list writes "()" and an empty binary writes "{}". Otherwise '(' or '{' ends the
    // head line and the content follows indented by two levels. The last list item carries the
    // closing ')'.
    void WriteValueLines(int indent, const QString& head, const TFormValue& v)
    {
        switch (v.Type) {
        case TValueType::vaList: {
            if (v.Items.empty()) {
                Line(indent, head + QLatin1String("()"));
                return;
            }
            Line(indent, head + QLatin1Char('('));
            for (size_t i = 0; i < v.Items.size(); ++i) {
                const bool last = i + 1 == v.Items.size();
                WriteListItem(indent + 2, v.Items[i], last ? 1 : 0);
            }
            return;
        }
        case TValueType::vaBinary: {
            if (v.Bytes.isEmpty()) {
                Line(indent, head + QLatin1String("{}"));
                return;
            }
            Line(indent, head + QLatin1Char('{'));
            const QByteArray hex = v.Bytes.toHex().toUpper();
            // Binary data is written as upper-case hex, 64 hex digits (32 bytes) per line, with
            // '}' closing the last chunk.
            for (qsizetype i = 0; i < hex.size(); i += 64) {
                QString chunk = QString::fromLatin1(hex.mid(i, 64));
                if (i + 64 >= hex.size())
                    chunk += QLatin1Char('}');
                Line(indent + 2, chunk);
            }
            return;
        }
        default:
            Line(indent, head + ScalarText(v));
        }
    }

    // A list item; Closers is the number of ')' that follow it on its line.
    void WriteListItem(int indent, const TFormValue& v, int closers)
    {
        // Closers accumulate down the last items, so one line closes every list it ends. For
        // example, a list holding the list (1 2) writes "(", then "1", then "2))" after the head.
        const QString close(closers, QLatin1Char(')'));
        if (v.Type == TValueType::vaList) {
            if (v.Items.empty()) {
                Line(indent, QLatin1String("()") + close);
                return;
            }
            Line(indent, QStringLiteral("("));
            for (size_t i = 0; i < v.Items.size(); ++i) {
                const bool last = i + 1 == v.Items.size();
                WriteListItem(indent + 2, v.Items[i], last ? closers + 1 : 0);
            }
            return;
        }
        // A binary inside a list is written on one line whatever its length.
        if (v.Type == TValueType::vaBinary) {
            const QByteArray hex = v.Bytes.toHex().toUpper();
            Line(indent, QLatin1Char('{') + QString::fromLatin1(hex) + QLatin1Char('}') + close);
            return;
        }
        Line(indent, ScalarText(v) + close);
    }

    // Value types not handled here write an empty string.
    static QString ScalarText(const TFormValue& v)
    {
        switch (v.Type) {
        case TValueType::vaInteger:
            return QString::number(v.Int);
        case TValueType::vaFloat:
            return FloatText(v.Float);
        case TValueType::vaString:
            return StringText(v.Text);
        case TValueType::vaIdent:
            return v.Text;
        case TValueType::vaSet:
            return QLatin1Char('[') + v.SetItems.join(QLatin1String(", ")) + QLatin1Char(']');
        default:
            return QString();
        }
    }

    TComponent* FRoot;
    TWrittenObject* FObject = nullptr;
    QString* FOut = nullptr;
};

} // namespace

// A null root throws rather than writing an empty form.
TWrittenObject WriteFormTree(TComponent* root)
{
    if (!root)
        throw EWriteError(QStringLiteral("No component to write"));
    return TFormWriter(root).Write();
}

TWrittenObject WriteFormTree(TComponent* root, TComponent* component)
{
    if (!root || !component)
        throw EWriteError(QStringLiteral("No component to write"));
    return TFormWriter(root).Write(component);
}

// Header, properties, children, end: in the output, a block's properties always come before its
// children.
QString WrittenText(const TWrittenObject& object)
{
    QString out = object.Header;
    for (const TWrittenProp& p : object.Props)
        out += p.Text;
    for (const TWrittenObject& child : object.Children)
        out += WrittenText(child);
    return out + object.End;
}

} // namespace kiv::formtext

namespace kiv {

QString WriteFormText(TComponent* root) { return formtext::WrittenText(formtext::WriteFormTree(root)); }

} // namespace kiv
