#pragma once
// A form read from text and kept with that text, so that writing it back
// keeps the text of all that did not change: an untouched form writes the
// same bytes, a changed property rewrites its own lines only, a new
// component adds its block, a freed one loses its block.
#include "platform/vcl/FormFiles.h"

#include <memory>

namespace kiv {

// A form read from text and kept with it, written back changing only what changed.
class TFormSource {
public:
    TFormSource();
    ~TFormSource();
    TFormSource(const TFormSource&) = delete;
    TFormSource& operator=(const TFormSource&) = delete;

    // Reads Text into Root (as ReadFormText) and keeps it. What the form
    // writes right after the read stands for the text.
    void Read(const QString& text, TComponent* root);
    // The same from a form file (as LoadFormFile).
    void Load(const QString& fileName, TComponent* root);
    // What the form writes now stands for the text read: a designer calls it
    // once the form is laid out for design, before the person edits it.
    void TakeBaseline();
    // Forgets the text read: Root writes as a new form (its text is what
    // WriteFormText writes), without a byte-order mark.
    void Reset(TComponent* root);

    // The form's text now; the text written by WriteFormText when nothing
    // was read.
    QString Text() const;
    // Writes Text to a form file (as SaveFormFile).
    void Save(const QString& fileName) const;

    // The component the form was read into; null before a read or once it is freed.
    TComponent* Root() const;

private:
    struct TData;
    std::unique_ptr<TData> F;
};

} // namespace kiv
