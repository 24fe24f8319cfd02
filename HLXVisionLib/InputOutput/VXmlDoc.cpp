#include "HLXVisionLib/InputOutput/VXmlDoc.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

namespace HLXVisionLib {

namespace {

// The path as the file system spells it.
QByteArray file_name(const VString& path)
{
    return QFile::encodeName(path.to_q_string());
}

}  // namespace

VXmlDoc::VXmlDoc() = default;

VXmlDoc::VXmlDoc(const VString& path)
{
    ok = false;
    load(path);
}

VXmlDoc::~VXmlDoc() = default;

bool VXmlDoc::load(const VString& path)
{
    // pugixml takes the size of what it opens from the end position: a
    // folder or a device would make it ask for an absurd amount of memory.
    const QString text = path.to_q_string();
    if (!QFileInfo(text).isFile()) {
        document.reset();
        ok = false;
        return false;
    }
    ok = static_cast<bool>(document.load_file(QFile::encodeName(text).constData()));
    return ok;
}

bool VXmlDoc::load_data(const void* bytes, size_t size)
{
    if (bytes == nullptr && size > 0) {
        document.reset();
        ok = false;
        return false;
    }
    ok = static_cast<bool>(document.load_buffer(bytes, size));
    return ok;
}

VXmlNode VXmlDoc::inq_root()
{
    if (!ok) {
        VPrint("VXmlDoc: inq_root - problem with document\n");
        return VXmlNode();
    }
    return VXmlNode(&document);
}

bool VXmlDoc::set_root(const VXmlNode& node)
{
    const pugi::xml_node element = node.own_element();
    if (!element) {
        VWarn("VXmlDoc::set_root -- the node has no element\n");
        return false;
    }
    return static_cast<bool>(document.append_copy(element));
}

bool VXmlDoc::save(const VString& path)
{
    const QByteArray name = file_name(path);
    return document.save_file(name.constData(), "\t", pugi::format_indent, pugi::encoding_auto);
}

}  // namespace HLXVisionLib
