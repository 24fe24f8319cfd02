// Fuzzes the vision library's XML documents with arbitrary bytes: a document
// that loads is walked element by element, every attribute read by name,
// every child looked up by name; then it is copied into a new document,
// saved, loaded again and compared with the original element by element.
#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"

#include <QtGlobal>

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

using HLXVisionLib::VString;
using HLXVisionLib::VXmlDoc;
using HLXVisionLib::VXmlNode;

namespace {

void quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

void fail(const char* what)
{
    std::fprintf(stderr, "fuzz_vision_xml: %s\n", what);
    std::abort();
}

// Reads everything of one element: every attribute, and the first children
// by name (all of them would take quadratic time on wide elements).
void read_element(const VXmlNode& node)
{
    const std::vector<VString> names = node.inq_property_names();
    for (const VString& name : names) {
        VString value;
        const bool present = node.inq_prop_val(name, &value);
        if (present != !value.inq_is_empty() || present != node.inq_field_exists(name))
            fail("a property reads inconsistently");
    }
    int looked_up = 0;
    for (VXmlNode c = node.inq_first_child(); !c.is_empty() && looked_up < 16; c = c.inq_next_sibling(), ++looked_up)
        if (!node.inq_child_exists(c.inq_name()) || node.inq_child(c.inq_name()).is_empty())
            fail("a child is not found by its name");
}

// Walks both elements and everything inside them in document order (no
// recursion: nesting may be deep); the siblings of the two are not compared.
void compare(const VXmlNode& first, const VXmlNode& second, bool read)
{
    std::vector<std::pair<VXmlNode, VXmlNode>> todo{{first, second}};
    bool top = true;
    while (!todo.empty()) {
        const std::pair<VXmlNode, VXmlNode> p = todo.back();
        todo.pop_back();
        const VXmlNode& x = p.first;
        const VXmlNode& y = p.second;
        if (read)
            read_element(x);
        if (x.inq_name() != y.inq_name())
            fail("element names differ");
        const std::vector<VString> names = x.inq_property_names();
        if (names != y.inq_property_names())
            fail("attribute names differ");
        for (const VString& name : names) {
            VString u("x"), v("y");
            x.inq_prop_val(name, &u);
            y.inq_prop_val(name, &v);
            if (u != v)
                fail("attribute values differ");
        }
        const VXmlNode xs = top ? VXmlNode() : x.inq_next_sibling();
        const VXmlNode ys = top ? VXmlNode() : y.inq_next_sibling();
        top = false;
        const VXmlNode xc = x.inq_first_child(), yc = y.inq_first_child();
        if (xs.is_empty() != ys.is_empty() || xc.is_empty() != yc.is_empty())
            fail("the trees have different shapes");
        if (!xs.is_empty())
            todo.emplace_back(xs, ys);
        if (!xc.is_empty())
            todo.emplace_back(xc, yc);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qInstallMessageHandler(quiet);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    static const std::string path = [] {
        const char* tmp = std::getenv("TMPDIR");
        return std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz_vision_xml_" + std::to_string(getpid()) + ".xml";
    }();

    VXmlDoc doc;
    if (!doc.load_data(data, size)) {
        if (!doc.inq_root().is_empty())
            fail("a document that did not load gives a root");
        return 0;
    }
    const VXmlNode root = doc.inq_root();

    // The first element copied into a built document, saved and loaded.
    VXmlDoc copy;
    if (!copy.set_root(root))
        fail("the root element is not copied");
    compare(root, copy.inq_root(), true);
    if (!copy.save(VString(path)))
        return 0;
    VXmlDoc again{VString(path)};
    if (!again.is_ok())
        fail("a saved document does not load");
    compare(copy.inq_root(), again.inq_root(), false);
    return 0;
}
