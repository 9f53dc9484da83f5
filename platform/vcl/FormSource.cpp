/*
 * Keeps a form's text after reading it, cut into one piece per object header, property, child and
 * end, so that writing the form again can reuse the pieces whose content did not change. Read
 * parses the text and reads it into the root while noting which component each object block made.
 * Cut then splits the text along the parsed offsets, and TakeBaseline records what the writer
 * produced right after the read. Text writes the form afresh and Merge compares each written
 * property with that baseline: an equal one keeps its original piece, a changed one takes the new
 * text, and one no longer written is dropped. A watch component hears when tracked components are
 * freed, so their blocks drop out of the output.
 */
#include "platform/vcl/FormSource.h"
#include "platform/rtl/Streams.h"
#include "platform/vcl/FormText.h"

#include <QHash>
#include <QSet>
#include <algorithm>

namespace kiv {

using namespace formtext;

namespace {

// One object block of the text read, cut into the pieces it is written back
// from. Every piece starts where the one before ended, so the pieces in
// order are the text itself.
struct TSourceObject {
    // Cleared by TWatch::Notification when the component is freed; its entry in ByComponent goes
    // at the same time.
    TComponent* Component = nullptr;  // null once freed
    // The text from the end of the previous piece up to and including the header's line break, so
    // comments or blank lines before the block belong to it.
    QString Header;
    struct TItem {
        QString Key;  // property name in lower case; empty for a child
        QString Text;
        // Index into Children for a child item; -1 for a property.
        int Child = -1;
    };
    std::vector<TItem> Items;
    std::vector<std::unique_ptr<TSourceObject>> Children;
    // The 'end' line with its trailing blanks and line break; Merge always keeps it as it was
    // read.
    QString End;
    // What the component wrote when the baseline was taken.
    QString BaseHeader;
    // Keyed by Key(name); each value is the whole lines the writer produced for that property.
    QHash<QString, QString> BaseProps;
};

// Property names match without regard to case, in Cut, Baseline and Merge alike.
QString Key(const QString& name) { return name.toLower(); }

// Where a piece ending at Offset stops: the blanks after it and its line
// break go with it, unless more follows on the same line.
qsizetype Stop(const QString& text, qsizetype offset)
{
    // Skip spaces, tabs and carriage returns. For "Left = 8  \r\nTop" with the offset just after
    // 8, this reaches the '\n' and returns the offset after it.
    qsizetype i = offset;
    while (i < text.size() && (text[i] == QLatin1Char(' ') || text[i] == QLatin1Char('\t') || text[i] == QLatin1Char('\r')))
        ++i;
    // Only blanks up to the end of the text: they go with this piece.
    if (i >= text.size())
        return i;
    if (text[i] == QLatin1Char('\n'))
        return i + 1;
    // Something else follows on the same line, as in "Left = 8 Top = 2": the blanks stay with the
    // next piece.
    return offset;
}

} // namespace

// Holds the root, the cut text and the component-to-block map that Merge looks blocks up in.
struct TFormSource::TData {
    // Follows the components the blocks stand for.
    class TWatch : public TComponent {
    public:
        // Made without an owner; ~TData frees it.
        explicit TWatch(TData& data) : TComponent(nullptr), FData(data) {}

    protected:
        void Notification(TComponent* c, TOperation op) override
        {
            if (op != TOperation::opRemove)
                return;
            // An untracked component yields null here, and only the root check below applies.
            if (TSourceObject* o = FData.ByComponent.value(c)) {
                o->Component = nullptr;
                FData.ByComponent.remove(c);
            }
            // With Root null, Text throws and Root() returns null.
            if (c == FData.Root)
                FData.Root = nullptr;
        }

    private:
        TData& FData;
    };

    TComponent* Root = nullptr;
    std::unique_ptr<TSourceObject> Top;
    QString Tail;
    bool Bom = false;
    QHash<TComponent*, TSourceObject*> ByComponent;
    TWatch* Watch = nullptr;

    TData() : Watch(new TWatch(*this)) {}
    ~TData() { Watch->Free(); }

    // Walks Node in text order and cuts the text at Cursor. Cursor only moves forward, and each
    // piece runs from it to Stop of the part's end, so the pieces join into the text read without
    // gaps.
    std::unique_ptr<TSourceObject> Cut(const QString& text, const TObjectNode& node, qsizetype& cursor,
                                       const QHash<const TObjectNode*, TComponent*>& made)
    {
        auto o = std::make_unique<TSourceObject>();
        const auto piece = [&](qsizetype end) {
            const qsizetype stop = Stop(text, end);
            QString s = text.mid(cursor, stop - cursor);
            cursor = stop;
            return s;
        };
        o->Header = piece(node.HeaderEnd);
        // A non-negative entry is a property index; a negative one is -1 - child index, so -1 is
        // child 0 and -3 is child 2.
        for (int i : node.Order) {
            if (i >= 0) {
                const TPropNode& p = node.Props[size_t(i)];
                o->Items.push_back({Key(p.Name), piece(p.End), -1});
            } else {
                const TObjectNode& child = node.Children[size_t(-1 - i)];
                // The item is pushed before the recursion so that Children.size() is the index the
                // child is about to get.
                o->Items.push_back({QString(), QString(), int(o->Children.size())});
                o->Children.push_back(Cut(text, child, cursor, made));
            }
        }
        o->End = piece(node.EndEnd);
        // Blocks that made no component get no entry and are never matched by Merge.
        if (TComponent* c = made.value(&node)) {
            o->Component = c;
            // If a component appears for two blocks, the first block cut keeps it in ByComponent.
            if (!ByComponent.contains(c)) {
                ByComponent.insert(c, o.get());
                Watch->FreeNotification(c);
            }
        }
        return o;
    }

    // Walks the written tree; untracked components record nothing, but their children are still
    // visited.
    void Baseline(const TWrittenObject& w)
    {
        if (TSourceObject* o = ByComponent.value(w.Component)) {
            o->BaseHeader = w.Header;
            o->BaseProps.clear();
            for (const TWrittenProp& p : w.Props)
                o->BaseProps.insert(Key(p.Name), p.Text);
        }
        for (const TWrittenObject& child : w.Children)
            Baseline(child);
    }

    QString Merge(const TWrittenObject& w) const
    {
        const TSourceObject* o = ByComponent.value(w.Component);
        // A component without a block, such as one added after the read, is written in full.
        if (!o)
            return WrittenText(w);
        // The header keeps its original text unless the writer's header changed since the
        // baseline.
        QString out = w.Header == o->BaseHeader ? o->Header : w.Header;
        QHash<QString, const TWrittenProp*> now;
        for (const TWrittenProp& p : w.Props)
            now.insert(Key(p.Name), &p);
        // Properties the text did not have: written when they differ from
        // what the component wrote at the baseline.
        QString added;
        // Properties the block never had are written only when there was no baseline text for them
        // or that text changed. A property written identically at the baseline therefore stays out
        // of the text.
        for (const TWrittenProp& p : w.Props) {
            const QString k = Key(p.Name);
            if (std::any_of(o->Items.begin(), o->Items.end(), [&](const TSourceObject::TItem& i) { return i.Key == k; }))
                continue;
            const auto base = o->BaseProps.constFind(k);
            if (base == o->BaseProps.cend() || *base != p.Text)
                added += p.Text;
        }
        // Flush and children each run at most once: at the first child item, or after all items
        // when the block had no child. New properties therefore come before the first child block.
        bool addedDone = false, childrenDone = false;
        const auto flush = [&] {
            if (!addedDone)
                out += added;
            addedDone = true;
        };
        // The children the text had, in its order (the writer's order may
        // differ); then the new ones and those moved here, in the writer's.
        const auto children = [&] {
            if (childrenDone)
                return;
            childrenDone = true;
            QHash<const TComponent*, const TWrittenObject*> now;
            for (const TWrittenObject& child : w.Children)
                now.insert(child.Component, &child);
            QSet<const TWrittenObject*> done;
            // Original children are merged in the block's order; one freed, or no longer written
            // under this component, is skipped, which drops its block.
            for (const auto& source : o->Children)
                if (const TWrittenObject* child = source->Component ? now.value(source->Component) : nullptr) {
                    out += Merge(*child);
                    done.insert(child);
                }
            // Children new to this block, including ones whose block lay elsewhere in the text,
            // follow in the writer's order.
            for (const TWrittenObject& child : w.Children)
                if (!done.contains(&child))
                    out += Merge(child);
        };
        for (const TSourceObject::TItem& item : o->Items) {
            // An empty key marks a child item.
            if (item.Key.isEmpty()) {
                flush();
                children();
                continue;
            }
            const TWrittenProp* p = now.value(item.Key);
            const auto base = o->BaseProps.constFind(item.Key);
            const bool hadBase = base != o->BaseProps.cend();
            // Kept as read when the property is written now and was at the baseline with the same
            // text, or is written neither now nor at the baseline. It takes the new text when it
            // is written now but its text changed or there was no baseline text.
            if (bool(p) == hadBase && (!p || p->Text == *base))
                out += item.Text;  // unchanged: as it stood
            else if (p)
                out += p->Text;
            // else: back at its default, the line goes
        }
        // Reached with nothing flushed when the block had no child items.
        flush();
        children();
        return out + o->End;
    }
};

TFormSource::TFormSource() : F(std::make_unique<TData>()) {}

TFormSource::~TFormSource() = default;

void TFormSource::Read(const QString& text, TComponent* root)
{
    if (!root)
        throw EReadError(QStringLiteral("No component to read into"));
    // Parsing and reading come before Reset, so a malformed text or a failed read throws with the
    // previous state untouched.
    const TObjectNode node = ParseFormText(text);
    QHash<const TObjectNode*, TComponent*> made;
    ReadFormTree(node, root, false, [&](const TObjectNode& n, TComponent* c) { made.insert(&n, c); });
    // Reset clears Bom; the value is kept across it so Read leaves it as it was, and Load sets it
    // afterwards.
    const bool bom = F->Bom;
    Reset(root);
    F->Bom = bom;
    // Starting at 0 lets the top header piece carry whatever precedes the first object.
    qsizetype cursor = 0;
    F->Top = F->Cut(text, node, cursor, made);
    // Everything after the top block's end piece is appended unchanged by Text.
    F->Tail = text.mid(cursor);
    TakeBaseline();
}

void TFormSource::Load(const QString& fileName, TComponent* root)
{
    TFileStream f(fileName, fmOpenRead);
    bool bom = false;
    const QString text = ReadFormStreamText(f, &bom);
    // The root takes the file's name before the read.
    SetFormFileOf(root, fileName);
    Read(text, root);
    // Set after Read, which keeps the previous Bom.
    F->Bom = bom;
}

void TFormSource::Reset(TComponent* root)
{
    // keys() returns a list of its own, so clearing the map afterwards is fine.
    for (TComponent* c : F->ByComponent.keys())
        F->Watch->RemoveFreeNotification(c);
    F->ByComponent.clear();
    if (F->Root)
        F->Watch->RemoveFreeNotification(F->Root);
    F->Root = root;
    if (root)
        F->Watch->FreeNotification(root);
    F->Top.reset();
    F->Tail.clear();
    F->Bom = false;
}

void TFormSource::TakeBaseline()
{
    // Without text read there is nothing to compare against, so no baseline is taken.
    if (F->Root && F->Top)
        F->Baseline(WriteFormTree(F->Root));
}

QString TFormSource::Text() const
{
    if (!F->Root)
        throw EWriteError(QStringLiteral("No component to write"));
    const TWrittenObject w = WriteFormTree(F->Root);
    // Nothing read: written as a new form.
    if (!F->Top)
        return WrittenText(w);
    return F->Merge(w) + F->Tail;
}

void TFormSource::Save(const QString& fileName) const
{
    QByteArray bytes = Text().toUtf8();
    // The UTF-8 byte-order mark is written back only if the file read had one.
    if (F->Bom)
        bytes.prepend("\xEF\xBB\xBF");
    SaveFormBytes(fileName, bytes);
    // The root takes the new file name only after SaveFormBytes returns, so a failed save leaves
    // the old name.
    if (F->Root)
        SetFormFileOf(F->Root, fileName);
}

TComponent* TFormSource::Root() const { return F->Root; }

} // namespace kiv
