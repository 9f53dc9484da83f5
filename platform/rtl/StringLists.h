#pragma once
// A list of strings that saves itself to a stream and loads itself back.
// Saving writes UTF-16LE with the byte-order mark, every line ended by CR LF;
// loading decodes as Encoding.h reads text and splits at CR LF, LF or CR.
#include <QString>
#include <QStringList>

namespace kiv {

class TStream;

// A list of strings, with an object beside each.
class TStringList {
public:
    TStringList() = default;
    TStringList(const TStringList&) = delete;
    TStringList& operator=(const TStringList&) = delete;

    int Count() const { return int(FItems.size()); }
    // Raises EListError for an index outside the list.
    const QString& Strings(int index) const;
    void SetStrings(int index, const QString& value);
    int Add(const QString& s);
    void Insert(int index, const QString& s);
    void Delete(int index);
    void Clear() { FItems.clear(); }
    void Assign(const TStringList& source) { FItems = source.FItems; }
    const QStringList& Items() const { return FItems; }

    // Every line followed by CR LF.
    QString Text() const;
    void SetText(const QString& text);

    void SaveToStream(TStream& stream) const;
    // Replaces the list with the text from the stream's position to its end.
    void LoadFromStream(TStream& stream);

private:
    void Check(int index, int limit) const;
    QStringList FItems;
};

} // namespace kiv
