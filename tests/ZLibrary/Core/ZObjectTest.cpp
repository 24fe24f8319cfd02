/*
 * Round-trips small graphs of ZObject nodes through ZObjectWriter and ZObjectReader and checks
 * both the stored documents and the rebuilt pointers. A node stores its value and a reference to
 * its neighbour. On reading, the class name in an entry selects a registered descriptor, whose
 * factory runs a constructor that asks the same reader for the next node. Writer and reader each
 * keep track of objects by id, which is what lets shared nodes and cycles come back as one object.
 * Further tests cover lookup in the class manager, broken input, and the different sources a
 * reader accepts.
 */
#include "ZLibrary/Core/ZClassDescriptor.h"
#include "ZLibrary/Core/ZClassManager.h"
#include "ZLibrary/Core/ZKVD.h"
#include "ZLibrary/Core/ZKVDException.h"
#include "ZLibrary/Core/ZKVKVD.h"
#include "ZLibrary/Core/ZKVObjectPtr.h"
#include "ZLibrary/Core/ZFileLocation.h"
#include "ZLibrary/Core/ZObject.h"
#include "ZLibrary/Core/ZObjectReader.h"
#include "ZLibrary/Core/ZObjectWriter.h"
#include "ZLibrary/Core/ZWFile.h"
#include "tests/TestSupport.h"
#include "tests/ZLibrary/Core/ZKVDTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace kvdtest;

namespace {

// A persistent node with a value and a reference to another node.
class TestNode : public ZObject
{
public:
    TestNode(int v) : value(v) {}
    // Rebuilds a node from its document. Restoring the neighbour can re-enter this constructor for
    // another node, so a chain of references becomes a chain of nested constructor calls.
    TestNode(ZKVD const& kvd, ZObjectReader* reader, int id) : ZObject(kvd, reader, id)
    {
        value = kvd.find_int(ZString("value"));
        // The "fail" key makes construction throw on demand, before the node is counted and before
        // its neighbour is requested.
        if (kvd.inq_kv_exists(ZString("fail")))
            throw std::runtime_error("broken node");
        ++s_built;
        // In a cycle the neighbour's constructor asks for this node while it is still being built,
        // so the pointer handed out there refers to an unfinished object and may be stored but not
        // relied on. Value is already set by then.
        next = static_cast<TestNode*>(s_restore_ref_zo(kvd.find_kv(ZString("next")), reader));
    }

    ZString inq_classname() const override { return ZString("KvdTestNode"); }
    // Writes only the node's own data. The class name is not added here; it shows up in entries
    // stored by reference, but not in a root written by value.
    ZKVD* store_in_kvd(ZObjectWriter* writer) override
    {
        ZKVD* kvd = new ZKVD();
        kvd->add_int(ZString("value"), value);
        // A missing neighbour is still written, as a reference with id 0, so the reading
        // constructor finds a "next" entry in every stored node.
        kvd->add_kv(next ? next->store_ref(ZString("next"), writer)
                         : writer->store_ref(ZString("next"), nullptr));
        return kvd;
    }

    int value = 0;
    // Not owned: the node has no destructor that follows it, so a test must free each rebuilt node
    // separately. Owning it would delete twice in a cycle.
    TestNode* next = nullptr;
    // Counts nodes built from documents, shared by all tests, so it has to be reset before a count
    // is compared.
    static int s_built;
};

int TestNode::s_built = 0;

ZObject* new_test_node(ZKVD const& kvd, ZObjectReader* reader, int id)
{
    return new TestNode(kvd, reader, id);
}

// Returns nothing, so a lookup that picked the shadow registration would be noticeable.
ZObject* new_nothing(ZKVD const&, ZObjectReader*, int) { return nullptr; }

// Statics in one source file are initialised in order of definition, so this descriptor comes
// before the shadow below. Swapping the two would change which one counts as first.
ZClassDescriptor s_node_descriptor("KvdTestNode", "ZObject", new_test_node);
// A second registration of the same name must not replace the first.
ZClassDescriptor s_node_shadow("KvdTestNode", "ZObject", new_nothing);
ZClassDescriptor s_no_factory("KvdTestNoFactory", "ZObject", nullptr);

// With by_ref the "root" entry is a pointer to an object stored under its id; without it the root
// holds the object's document itself.
std::string write_graph(ZObject* root, bool binary, bool by_ref)
{
    ByteSink sink;
    ZObjectWriter writer(sink, binary);
    EXPECT_TRUE(by_ref ? writer.write_ref(root) : writer.write(root));
    return sink.bytes;
}

// Catches ZKVDException only; another exception type escapes and fails the test. The fixed text
// for the quiet case makes a missing exception show up as a plain string mismatch.
std::string exception_text(std::function<void()> f)
{
    try {
        f();
    } catch (ZKVDException const& e) {
        return narrow(e.get_description());
    }
    return "no exception";
}

}  // namespace

TEST(ZClassManagerTest, FindsRegisteredClassesByExactName)
{
    ZClassManager* m = ZClassManager::inq_global();
    EXPECT_EQ(m, ZClassManager::inq_global());
    EXPECT_EQ(m->find_descriptor(ZString("KvdTestNode")), &s_node_descriptor);
    // Lookup is case-sensitive, and the next check shows that a prefix does not match either.
    EXPECT_EQ(m->find_descriptor(ZString("kvdtestnode")), nullptr);
    EXPECT_EQ(m->find_descriptor(ZString("KvdTestNod")), nullptr);
    EXPECT_EQ(narrow(s_node_descriptor.inq_base_classname()), "ZObject");
    EXPECT_EQ(s_no_factory.new_object(ZKVD(), nullptr, 0), nullptr);
}

TEST(ZClassManagerTest, LibraryRegistrationsSurviveLinking)
{
    // Registered in a library source file that nothing here refers to.
    ZClassDescriptor* d = ZClassManager::inq_global()->find_descriptor(ZString("ZObject"));
    ASSERT_NE(d, nullptr);
    std::unique_ptr<ZObject> o(d->new_object(ZKVD(), nullptr, 0));
    ASSERT_TRUE(o);
    EXPECT_EQ(narrow(o->inq_classname()), "ZObject");
}

TEST(ZObjectTest, BaseStoresEmptyDocument)
{
    ZObject o;
    ByteSink sink;
    ZObjectWriter writer(sink, false);
    std::unique_ptr<ZKVKVD> entry(o.store(ZString("me"), &writer));
    EXPECT_EQ(narrow(entry->inq_name()), "me");
    ASSERT_EQ(entry->inq_no_elems(), 1);
    EXPECT_TRUE(entry->inq_raw(0)->inq_is_empty());
}

TEST(ZObjectTest, CycleIsStoredOnceAndRebuilt)
{
    for (bool binary : {false, true}) {
        TestNode a(1), b(2);
        a.next = &b;
        b.next = &a;
        std::string bytes = write_graph(&a, binary, true);

        std::unique_ptr<ZKVD> doc = read_doc(bytes);
        ASSERT_TRUE(doc);
        // The entries are "root", "1" and "2". Ids follow the order in which objects are met: a is
        // the root and gets 1, b is reached through it and gets 2, and b's reference back to a
        // reuses 1.
        EXPECT_EQ(doc->inq_no_kvs(), 3);
        EXPECT_EQ(doc->find_kv(ZString("root"))->cast_to_kvobjectptr()->inq_id(), 1);
        ZKVD const* one = doc->find_kvd(ZString("1"));
        ZKVD const* two = doc->find_kvd(ZString("2"));
        EXPECT_EQ(narrow(one->find_string(ZString("classname"))), "KvdTestNode");
        EXPECT_EQ(one->find_int(ZString("value")), 1);
        EXPECT_EQ(one->find_kv(ZString("next"))->cast_to_kvobjectptr()->inq_id(), 2);
        EXPECT_EQ(two->find_int(ZString("value")), 2);
        EXPECT_EQ(two->find_kv(ZString("next"))->cast_to_kvobjectptr()->inq_id(), 1);

        ZData data = to_data(bytes);
        ZObjectReader reader(&data);
        TestNode::s_built = 0;
        TestNode* ra = static_cast<TestNode*>(reader.read_ref());
        ASSERT_NE(ra, nullptr);
        // Each node gets its own owner, because neither frees the other. Both must live until the
        // last read_ref below, which returns the same pointer again.
        std::unique_ptr<TestNode> own_a(ra);
        std::unique_ptr<TestNode> own_b(ra->next);
        EXPECT_EQ(TestNode::s_built, 2);
        EXPECT_EQ(ra->value, 1);
        ASSERT_NE(ra->next, nullptr);
        EXPECT_EQ(ra->next->value, 2);
        EXPECT_EQ(ra->next->next, ra);
        // Asking again gives the same object.
        EXPECT_EQ(reader.read_ref(), ra);
    }
}

TEST(ZObjectTest, SharedObjectIsStoredOnce)
{
    TestNode shared(7);
    TestNode a(1);
    a.next = &shared;
    ByteSink sink;
    ZObjectWriter writer(sink, false);
    // The references are made outside any document, so the test owns them. Shared gets id 1 on
    // first sight and keeps it for "y", null gives 0, and a, written later, gets 2 with its "next"
    // pointing at 1.
    std::unique_ptr<ZKV> r1(writer.store_ref(ZString("x"), &shared));
    std::unique_ptr<ZKV> r2(writer.store_ref(ZString("y"), &shared));
    EXPECT_EQ(r1->cast_to_kvobjectptr()->inq_id(), r2->cast_to_kvobjectptr()->inq_id());
    std::unique_ptr<ZKV> r0(writer.store_ref(ZString("z"), nullptr));
    EXPECT_EQ(r0->cast_to_kvobjectptr()->inq_id(), 0);
    writer.write_ref(&a);
    EXPECT_EQ(writer.inq_root()->find_kv(ZString("root"))->cast_to_kvobjectptr()->inq_id(), 2);
    EXPECT_EQ(writer.inq_root()->find_kvd(ZString("2"))->find_kv(ZString("next"))
                  ->cast_to_kvobjectptr()->inq_id(),
              1);
}

TEST(ZObjectTest, WriteByValueAndReadRootDocument)
{
    TestNode leaf(5);
    TestNode top(3);
    top.next = &leaf;
    std::string bytes = write_graph(&top, false, false);
    ZData data = to_data(bytes);
    ZObjectReader reader(&data);
    ZKVD* root = reader.read();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->find_int(ZString("value")), 3);
    EXPECT_FALSE(root->inq_kv_exists(ZString("classname")));
    EXPECT_EQ(reader.read_root_kv()->inq_type(), ZKV_KVD);
    // The root has no class name to look up, so the test chooses the type itself. Id 0 is the one
    // null references carry, so it stands for no stored object. The leaf is still restored through
    // the reader.
    std::unique_ptr<TestNode> rebuilt(new TestNode(*root, &reader, 0));
    ASSERT_NE(rebuilt->next, nullptr);
    std::unique_ptr<TestNode> own_leaf(rebuilt->next);
    EXPECT_EQ(rebuilt->next->value, 5);
    EXPECT_EQ(rebuilt->next->next, nullptr);
}

TEST(ZObjectTest, SecondWriteReplacesRootAndKeepsIds)
{
    TestNode a(1), b(2);
    ByteSink sink;
    ZObjectWriter writer(sink, false);
    writer.write_ref(&a);
    size_t first = sink.bytes.size();
    writer.write_ref(&b);
    writer.write_ref(&a);
    // The third write points the root back at a under its old id 1, while b's entry "2" stays in
    // the document although a does not refer to it.
    EXPECT_EQ(writer.inq_root()->find_kv(ZString("root"))->cast_to_kvobjectptr()->inq_id(), 1);
    EXPECT_TRUE(writer.inq_root()->inq_kv_exists(ZString("2")));
    // Each write appends one whole document.
    ZData data = to_data(sink.bytes);
    ZRMemory memory;
    memory.add_data(&data);
    ZKVDReader reader(memory);
    int count = 0;
    // The temporary owner frees each document at once, and the loop ends when the reader returns
    // null.
    while (std::unique_ptr<ZKVD>(reader.read()))
        ++count;
    EXPECT_EQ(count, 3);
    EXPECT_GT(sink.bytes.size(), first);
}

TEST(ZObjectTest, ReadingFailures)
{
    // Reference ids that resolve to nothing, classes nobody registered,
    // entries of the wrong kind.
    ZKVD kvd;
    kvd.add_kv(new ZKVObjectPtr(ZString("root"), 9));
    kvd.add_kv(new ZKVObjectPtr(ZString("zero"), 0));
    kvd.add_kv(new ZKVObjectPtr(ZString("alien"), 1));
    ZKVD* alien = new ZKVD();
    alien->add_string(ZString("classname"), ZString("NoSuchClass"));
    kvd.add_kvd(ZString("1"), alien);
    kvd.add_int(ZString("number"), 4);
    std::string bytes = write_text(kvd);
    ZData data = to_data(bytes);
    ZObjectReader reader(&data);
    EXPECT_EQ(exception_text([&] { reader.read_ref(); }),
              "Error with KVD key 'root': Unknown object ID '9'");
    // Id 0 is a valid null reference and gives nullptr, unlike id 9 above, which has no entry and
    // throws.
    EXPECT_EQ(reader.restore_ref(reader.inq_root()->find_kv(ZString("zero"))), nullptr);
    EXPECT_EQ(exception_text([&] { reader.restore_ref(reader.inq_root()->find_kv(ZString("alien"))); }),
              "Error with KVD key 'alien': Unknown class: 'NoSuchClass'");
    EXPECT_EQ(exception_text([&] { reader.restore_ref(reader.inq_root()->find_kv(ZString("number"))); }),
              "Error with KVD key 'root': Invalid key type for referenced object");
    // The root here is a reference, so reading it as a document by value is refused.
    EXPECT_EQ(exception_text([&] { reader.read(); }),
              "Error with KVD key 'root': Wrong type of data, expected KVD got ZObject pointer.");
}

TEST(ZObjectTest, EmptyStreamHasNoDocument)
{
    // A valid header with no document after it. The constructor itself throws, before any read
    // call.
    std::string bytes = text_header() + "nothing";
    ZData data = to_data(bytes);
    EXPECT_EQ(exception_text([&] { ZObjectReader reader(&data); }),
              "Error with KVD key 'root': Empty KVD");
}

TEST(ZObjectTest, FailedConstructionIsForgotten)
{
    ZKVD kvd;
    kvd.add_kv(new ZKVObjectPtr(ZString("root"), 1));
    ZKVD* broken = new ZKVD();
    broken->add_string(ZString("classname"), ZString("KvdTestNode"));
    broken->add_int(ZString("value"), 1);
    broken->add_int(ZString("fail"), 1);
    broken->add_kv(new ZKVObjectPtr(ZString("next"), 0));
    kvd.add_kvd(ZString("1"), broken);
    std::string bytes = write_binary(kvd);
    ZData data = to_data(bytes);
    ZObjectReader reader(&data);
    // When the constructor throws, the node's memory is released, so a pointer remembered by the
    // reader would dangle. The second call throwing as well shows that construction is tried
    // afresh.
    EXPECT_THROW(reader.read_ref(), std::runtime_error);
    // The half-built object must not be handed out afterwards.
    EXPECT_THROW(reader.read_ref(), std::runtime_error);
}

TEST(ZObjectTest, LongReferenceChainsAreRefused)
{
    ZKVD kvd;
    kvd.add_kv(new ZKVObjectPtr(ZString("root"), 1));
    const int n = 2000;
    for (int i = 1; i <= n; ++i) {
        ZKVD* node = new ZKVD();
        node->add_string(ZString("classname"), ZString("KvdTestNode"));
        node->add_int(ZString("value"), i);
        // Node i points at i + 1 and the last one, 2000, at null, so restoring the root would nest
        // 2000 constructors. The reader must give up with an exception instead of using up the
        // stack.
        node->add_kv(new ZKVObjectPtr(ZString("next"), i < n ? i + 1 : 0));
        kvd.add_kvd(ZString(std::to_string(i).c_str()), node);
    }
    std::string bytes = write_binary(kvd);
    ZData data = to_data(bytes);
    ZObjectReader reader(&data);
    EXPECT_THROW(reader.read_ref(), ZKVDException);
}

TEST(ZObjectTest, ReadsFromFileAndStream)
{
    kytest::ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    TestNode a(11);
    std::string bytes = write_graph(&a, true, true);
    ZFileLocation loc(dir.file("graph.kvd").c_str(), false);
    ZWFile::write_file(loc, to_data(bytes));
    // The same bytes are read through a file location here and through a memory stream below. The
    // single node has no neighbour, so one owner per reader is enough.
    ZObjectReader from_file(loc);
    std::unique_ptr<TestNode> n(static_cast<TestNode*>(from_file.read_ref()));
    ASSERT_TRUE(n);
    EXPECT_EQ(n->value, 11);

    ZData data = to_data(bytes);
    ZRMemory memory;
    memory.add_data(&data);
    ZObjectReader from_stream(memory);
    std::unique_ptr<TestNode> m(static_cast<TestNode*>(from_stream.read_ref()));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->value, 11);
}
