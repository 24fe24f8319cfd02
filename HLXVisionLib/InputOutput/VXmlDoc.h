// VXmlDoc: an XML document of the vision library (model, configuration and
// parameter files) over pugixml, with a flag telling whether it is usable.
//
//   VXmlDoc doc;
//   VXmlNode top(doc, "Model");          // built by name: a private element
//   top.add_property("version", "2");
//   doc.set_root(top);                   // a copy goes into the document
//   doc.save("model.xml");
//
//   VXmlDoc in("model.xml");
//   if (in.is_ok()) { VXmlNode root = in.inq_root(); ... }
//
// Text goes to pugixml and comes back as UTF-8; paths are converted to the
// file system's encoding. Nodes taken from a document borrow it: they must
// not outlive it, nor be used after it is loaded again.
#pragma once

#include "HLXVisionLib/Base/VString.h"

#include <pugixml.hpp>

#include <cstddef>

namespace HLXVisionLib {

class VXmlNode;

class VXmlDoc
{
public:
    // An empty document; ok.
    VXmlDoc();
    // Loads path as load() does.
    explicit VXmlDoc(const VString& path);
    ~VXmlDoc();
    VXmlDoc(const VXmlDoc&) = delete;
    VXmlDoc& operator=(const VXmlDoc&) = delete;

    // Replaces the content by the file's (pugixml's default parse options,
    // encoding detected); ok becomes the result.
    bool load(const VString& path);
    // As load, from bytes in memory.
    bool load_data(const void* bytes, size_t size);
    bool is_ok() const { return ok; }

    // The node on the first top-level element; when the document is not ok
    // a printed message and an empty node.
    VXmlNode inq_root();
    // Appends a copy of the node's own element as the last top-level
    // element. False, with a warning, for a node without an element.
    bool set_root(const VXmlNode& node);
    // Indented by one tab a level, UTF-8, starting with <?xml version="1.0"?>.
    // False when the file cannot be written.
    bool save(const VString& path);

private:
    pugi::xml_document document;
    bool ok = true;
};

}  // namespace HLXVisionLib
