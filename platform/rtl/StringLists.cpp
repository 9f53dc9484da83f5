/*
 * A list of strings over QStringList whose indexed calls raise EListError for a bad index. Text
 * turns the list into CR LF-ended lines and SetText splits text back into the list; the stream
 * calls save and load through those two.
 */
#include "platform/rtl/StringLists.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Exceptions.h"

namespace kiv {

void CheckListIndex(int index, int count)
{
    if (index < 0 || index >= count)
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
}

void TStringList::Check(int index, int limit) const { CheckListIndex(index, limit); }

const QString& TStringList::Strings(int index) const
{
    Check(index, Count());
    return FItems.at(index);
}

void TStringList::SetStrings(int index, const QString& value)
{
    Check(index, Count());
    FItems[index] = value;
}

int TStringList::Add(const QString& s)
{
    FItems.append(s);
    return Count() - 1;
}

void TStringList::Insert(int index, const QString& s)
{
    // The limit is Count + 1 so that an Index equal to Count appends.
    Check(index, Count() + 1);
    FItems.insert(index, s);
}

void TStringList::Delete(int index)
{
    Check(index, Count());
    FItems.removeAt(index);
}

QString TStringList::Text() const
{
    QString out;
    for (const QString& s : FItems) {
        out += s;
        // Every line gets its break, the last one too: an empty list gives an empty string, and a
        // list holding only "a" gives "a" then CR LF.
        out += QLatin1String("\r\n");
    }
    return out;
}

void TStringList::SetText(const QString& text)
{
    FItems.clear();
    const qsizetype n = text.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        // CR LF, a lone LF and a lone CR each end a line. For example, a CR LF b LF CR c gives a,
        // b, an empty line and c.
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            FItems.append(text.mid(start, i - start));
            if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            start = i + 1;
        }
    }
    // A trailing break adds no empty line, so for strings holding no break, SetText(Text()) gives
    // back the same lines.
    if (start < n)
        FItems.append(text.mid(start));
}

void TStringList::SaveToStream(TStream& stream) const
{
    WriteUtf16LE(stream, Text(), true);
}

void TStringList::LoadFromStream(TStream& stream)
{
    SetText(DecodeText(ReadRest(stream)));
}

} // namespace kiv
