#pragma once
// The inside of form streaming, shared by the parser, the reader, the writer
// and the form source: the tree a form text parses into (with where its
// parts end in the text) and the tree the writer makes (with the text of
// every property).
#include "platform/vcl/FormFiles.h"

#include <functional>
#include <vector>

namespace kiv::formtext {

constexpr int MaxObjectDepth = 200;
constexpr int MaxValueDepth = 32;
constexpr int MaxSubObjectDepth = 16;

// A property of an object in a form file's text.
struct TPropNode {
    QString Name;
    int Line = 0;
    TFormValue Value;
    qsizetype End = 0;  // offset just after the value in the text
};

// An object block of a form file's text, with its properties and children.
struct TObjectNode {
    QString Name;
    QString ClassName;
    int Line = 0;
    std::vector<TPropNode> Props;
    std::vector<TObjectNode> Children;
    // Properties (index) and children (-1 - index) in the order of the text.
    std::vector<int> Order;
    qsizetype HeaderEnd = 0;  // offset just after the class name
    qsizetype EndEnd = 0;     // offset just after 'end'
};

// Parses form text; a malformed text raises EFormError.
TObjectNode ParseFormText(const QString& text);

// Parses text of one or more object blocks (a clipboard's).
std::vector<TObjectNode> ParseFormObjects(const QString& text);

// Reads object blocks as new components of Root's form in Parent: a name
// already taken is replaced by NewName(class name); references resolve in
// Root's form. Returns the components made for the blocks (not those inside
// them). On failure nothing made is left.
std::vector<TComponent*> ReadComponentsText(const QString& text, TComponent* root, TComponent* parent,
                                            const std::function<QString(const QString&)>& newName);

// How a paste reads its object blocks (ReadComponentNodes).
struct TPasteRead {
    // A name for a block whose name is taken (given the class name).
    std::function<QString(const QString&)> NewName;
    // The parent of a top-level block; Parent when empty or null.
    std::function<TComponent*(const TObjectNode&)> ParentOf;
    // Told of each reference that finds no component of its class: the
    // property stays unset. Without it such a reference fails the read.
    std::function<void(const QString& target)> Missing;
};

// Reads object blocks as ReadComponentsText does, with the parents and the
// missing references as Read says. References to a block renamed go to its
// new name.
std::vector<TComponent*> ReadComponentNodes(std::vector<TObjectNode> nodes, TComponent* root, TComponent* parent,
                                            const TPasteRead& read);

// Calls Visit with each property of Node (and of the objects inside it)
// that refers to a component by name, as its class's properties say.
void ForEachReference(TObjectNode& node, const std::function<void(TPropNode&)>& visit);

// Reads a parsed form into Root (NewRoot: Root was made for this read and
// takes the file's name). Made hears of every object read and the component
// made of it (Root for the top object).
void ReadFormTree(const TObjectNode& node, TComponent* root, bool newRoot,
                  const std::function<void(const TObjectNode&, TComponent*)>& made = {});

// The form as the writer writes it: each text is whole lines, indented, each
// ending in a line break.
struct TWrittenProp {
    QString Name;
    QString Text;
};
// Where a component's block lies in the text a form was written to.
struct TWrittenObject {
    TComponent* Component = nullptr;
    QString Header;
    std::vector<TWrittenProp> Props;
    std::vector<TWrittenObject> Children;
    QString End;
};
// Root's form as written blocks, each with its component; raises
// EWriteError as WriteFormText does.
TWrittenObject WriteFormTree(TComponent* root);
// One component of Root's form (and what it holds) as a block of its own;
// references are written as Root's form writes them.
TWrittenObject WriteFormTree(TComponent* root, TComponent* component);
// The text of a written object and everything in it.
QString WrittenText(const TWrittenObject& object);

// The text of a form stream: UTF-8 of at most MaxFormFileSize bytes, without
// its byte-order mark (Bom tells whether there was one).
QString ReadFormStreamText(TStream& stream, bool* bom = nullptr);

// Writes a form file: a regular file (or a new one) through a temporary file
// beside it, renamed into place when complete; a device or FIFO in place.
void SaveFormBytes(const QString& fileName, const QByteArray& bytes);

// The streaming flags of a component are set by the reader and the writer only.
void SetFormStateFlag(TComponent* c, TComponentStateFlag flag, bool on);

} // namespace kiv::formtext
