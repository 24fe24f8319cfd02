/*
 * Moves an object between its save and load methods and an XML document in a file or a string.
 * Both ways of reading parse into a local document and meet in load_document, which finds the
 * element, checks the version and calls load; both ways of writing build the tree in fill_document
 * through save. The document is destroyed when the call returns, so load must copy what it needs
 * and keep no nodes.
 */
#include "SkinHairFinder/Learning/XmlWriteable.h"

#include "SkinHairFinder/Learning/LearningLog.h"

#include <cstring>
#include <sstream>

namespace SkinHair {

bool XmlWriteable::load_document(const pugi::xml_document& doc, bool parsed, const std::string& name)
{
    pugi::xml_node element;
    if (parsed) {
        const pugi::xml_node root = doc.document_element();
        // The root is tested by itself because find_node searches only below the node it is called
        // on.
        if (root && std::strcmp(root.name(), type()) == 0)
            element = root;
        else if (root)
            element = root.find_node([this](pugi::xml_node n) { return std::strcmp(n.name(), type()) == 0; });
    }
    if (!element) {
        LearningLog::s_message(LearningLog::ERROR,
                               std::string("failed to read ") + type() + " from \"" + name + "\"", "XmlWriteable");
        return false;
    }
    // The comparison covers only the length of version: "1.1.3" passes, "1.2" warns.
    const pugi::xml_attribute v = element.attribute("drwnVersion");
    if (!v)
        LearningLog::s_message(LearningLog::WARNING, name + " is missing Darwin version number", "XmlWriteable");
    else if (std::strncmp(v.value(), version, std::strlen(version)) != 0)
        LearningLog::s_message(LearningLog::WARNING, name + " was created by a different version of Darwin",
                               "XmlWriteable");
    return load(XmlNode(element));
}

bool XmlWriteable::read(const std::string& file_name)
{
    pugi::xml_document doc;
    const pugi::xml_parse_result r = doc.load_file(file_name.c_str());
    return load_document(doc, bool(r), file_name);
}

bool XmlWriteable::read_text(const std::string& document, const std::string& name)
{
    pugi::xml_document doc;
    const pugi::xml_parse_result r = doc.load_buffer(document.data(), document.size());
    return load_document(doc, bool(r), name);
}

void XmlWriteable::fill_document(pugi::xml_document& doc) const
{
    XmlNode root(doc.append_child(type()));
    save(root);
    // Set after save, so this value replaces one that save may have stored under the same name.
    root.add_attribute("drwnVersion", version);
}

bool XmlWriteable::write(const std::string& file_name) const
{
    pugi::xml_document doc;
    fill_document(doc);
    if (!doc.save_file(file_name.c_str(), "  ")) {
        LearningLog::s_message(LearningLog::ERROR, std::string("failed to write ") + type() + " to \"" +
                                                       file_name + "\"",
                               "XmlWriteable");
        return false;
    }
    return true;
}

std::string XmlWriteable::write_text() const
{
    pugi::xml_document doc;
    fill_document(doc);
    std::ostringstream out;
    doc.save(out, "  ");
    return out.str();
}

}  // namespace SkinHair
