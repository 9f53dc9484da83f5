#pragma once
// A data set held in memory: built in code from field definitions and
// records, or loaded from CSV text whose header names and types the columns.
#include "platform/data/DB.h"

namespace kiv {

// A data set held in memory, built in code or read from a CSV file.
class TMemDataSet : public TDataSet {
    KIV_PERSISTENT(TMemDataSet)
public:
    // A closed data set, owned by Owner.
    explicit TMemDataSet(TComponent* owner);

    // Adds a record: one value per field definition, of a kind the field's
    // type takes (text is read as in CSV). Raises EDatabaseError for a wrong
    // count, a value that does not suit its field, or an open data set.
    void AppendRecord(const TRecordValues& values);
    // Drops every record (the field definitions stay).
    void ClearRecords();
    // The number of records held.
    int StoredRecordCount() const { return int(FRecords.size()); }

    // Replaces the field definitions and records with CSV text: a header row
    // of "Name" or "Name:Type" or "Name:Type(Size)" cells (Type a field type
    // with or without its "ft"), then one row per record. A column without a
    // type takes it from its cells: whole numbers (Integer, Largeint beyond
    // 32 bits), numbers (Float; thousands may be grouped), Booleans
    // (true/false), ISO dates and times, dates in the locale's short form,
    // else String. Fields are separated by the Delimiter; a field in double
    // quotes may hold delimiters, line breaks and doubled quotes. An empty
    // field is null (an empty quoted one is an empty text for text columns).
    // On an error (EDatabaseError naming the line) the data set is left as
    // it was.
    void LoadFromCSV(const QString& text);
    // The same from a file (UTF-8).
    void LoadFromCSVFile(const QString& fileName);

    // A CSV file read (as LoadFromCSVFile) whenever the data set opens or is
    // asked for its fields while closed; relative to the form's file
    // (ResolveDataFileName). Empty: the records held are used. Changing it
    // closes the data set.
    const QString& FileName() const { return FFileName; }
    void SetFileName(const QString& value);

    // The field separator: ",", ";", "Tab" (or "\t"); empty: the most
    // frequent of the three in the header row.
    const QString& Delimiter() const { return FDelimiter; }
    void SetDelimiter(const QString& value);
    // The decimal separator of numbers: "." or ","; empty: each column of
    // numbers without a type uses whichever of the two reads all its cells
    // (a point first).
    const QString& DecimalSeparator() const { return FDecimalSeparator; }
    void SetDecimalSeparator(const QString& value);

protected:
    void InternalInitFieldDefs() override;
    void InternalOpen() override;
    void InternalClose() override {}
    bool GetRecord(int index, TRecordValues& values) override;
    int GetRecordCount() override { return int(FRecords.size()); }

private:
    void CheckClosed() const;
    void LoadFile();
    std::vector<TRecordValues> FRecords;
    QString FFileName;
    QString FDelimiter;
    QString FDecimalSeparator;
};

// A value read from text for a field of Type; EDatabaseError when the text
// does not suit the type.
TFieldValue FieldValueFromText(const QString& text, TFieldType type);

} // namespace kiv
