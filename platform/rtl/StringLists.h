#pragma once
// A list of strings that saves itself to a stream and loads itself back.
// Saving writes UTF-16LE with the byte-order mark, every line ended by CR LF;
// loading decodes as Encoding.h reads text and splits at CR LF, LF or CR.
#include <QString>
#include <QStringList>

namespace kiv {

class TStream;

// Raises EListError ("List index out of bounds (N)") for an index outside 0 to Count - 1.
void CheckListIndex(int index, int count);

// A list of strings, with an object beside each.
class TStringList {
public:
    TStringList() = default;
    TStringList(const TStringList&) = delete;
    TStringList& operator=(const TStringList&) = delete;

    // The number of strings.
    int Count() const { return int(FItems.size()); }
    // Raises EListError for an index outside the list.
    const QString& Strings(int index) const;
    void SetStrings(int index, const QString& value);
    // Appends S; returns its index.
    int Add(const QString& s);
    // Puts S at Index (Count appends); raises EListError for an index outside
    // 0 to Count.
    void Insert(int index, const QString& s);
    // Removes the string at Index; raises EListError for an index outside the list.
    void Delete(int index);
    // Removes every string.
    void Clear() { FItems.clear(); }
    // Replaces the strings with copies of Source's.
    void Assign(const TStringList& source) { FItems = source.FItems; }
    // Every string, in order.
    const QStringList& Items() const { return FItems; }

    // Every line followed by CR LF.
    QString Text() const;
    void SetText(const QString& text);

    // Writes Text() at the stream's position as UTF-16LE after the mark FF FE.
    void SaveToStream(TStream& stream) const;
    // Replaces the list with the text from the stream's position to its end.
    void LoadFromStream(TStream& stream);

private:
    void Check(int index, int limit) const;
    QStringList FItems;
};

} // namespace kiv
