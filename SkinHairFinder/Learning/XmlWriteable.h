// XmlWriteable: an object stored as one element of an XML model document,
// named by type().
//
// read(file) parses the document and hands the element named type() (the
// root, or the first such element below it) to load. A file that cannot be
// parsed or holds no such element: the error "failed to read <type> from
// "<file>"" and false, load not called. A missing "drwnVersion" attribute
// warns "<file> is missing Darwin version number", one that does not begin
// with "1.1" warns "<file> was created by a different version of Darwin";
// both still load. write(file) makes a root element named type(), calls save
// on it, adds drwnVersion = "1.1" and writes the document indented.
#pragma once

#include "SkinHairFinder/Learning/XmlNode.h"

#include <string>

namespace SkinHair {

class XmlWriteable
{
public:
    static constexpr const char* version = "1.1";

    virtual ~XmlWriteable() = default;

    virtual const char* type() const = 0;
    virtual bool save(XmlNode& node) const = 0;
    virtual bool load(const XmlNode& node) = 0;

    bool read(const std::string& file_name);
    bool write(const std::string& file_name) const;
    // The same from and to a document in memory; name stands for the file
    // in the messages.
    bool read_text(const std::string& document, const std::string& name);
    std::string write_text() const;

private:
    bool load_document(const pugi::xml_document& doc, bool parsed, const std::string& name);
    void fill_document(pugi::xml_document& doc) const;
};

}  // namespace SkinHair
