// Helpers of the body-curve tests: the three encodings of a record written
// to bytes and read back.
#pragma once

#include "HLXVisionLib/InputOutput/VFile.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"
#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZRMemory.h"
#include "ZLibrary/Core/ZWMemory.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <string>

namespace bodytest {

template <typename T>
QByteArray stream_bytes_of(const T& object)
{
    ZData data;
    ZWMemory out(&data);
    object.write_to_stream(out);
    return QByteArray(reinterpret_cast<const char*>(data.inq_data()), data.inq_nbytes());
}

// Reads the bytes into target with read; the result of read and whether the
// stream stayed good.
template <typename Read>
bool read_stream_bytes(const QByteArray& bytes, Read read, bool* stream_good = nullptr)
{
    const ZData data(reinterpret_cast<const unsigned char*>(bytes.constData()), bytes.size());
    ZRMemory in(data);
    const bool ok = read(in);
    if (stream_good)
        *stream_good = in.is_good();
    return ok;
}

// The bytes write(file) puts into a fresh file at path.
template <typename Write>
QByteArray file_bytes_written(const std::string& path, Write write)
{
    {
        HLXVisionLib::VFile f(HLXVisionLib::VString(path.c_str()), HLXVisionLib::VFile::WRITE);
        EXPECT_TRUE(write(f));
    }
    return visiontest::file_bytes(path);
}

// The bytes put into a file at path and given to read(file).
template <typename Read>
bool read_file_bytes(const QByteArray& bytes, const std::string& path, Read read)
{
    EXPECT_TRUE(visiontest::put_file_bytes(path, bytes));
    HLXVisionLib::VFile f(HLXVisionLib::VString(path.c_str()), HLXVisionLib::VFile::READ);
    return read(f);
}

// The element written, saved and parsed again, given to read(root).
template <typename Write, typename Read>
bool xml_round_trip(const std::string& path, Write write, Read read)
{
    {
        HLXVisionLib::VXmlDoc doc;
        doc.set_root(write(doc));
        EXPECT_TRUE(doc.save(HLXVisionLib::VString(path.c_str())));
    }
    HLXVisionLib::VXmlDoc in(HLXVisionLib::VString(path.c_str()));
    HLXVisionLib::VXmlNode root = in.inq_root();
    return read(root);
}

// The text parsed as a document, its root given to read(root).
template <typename Read>
bool read_xml_text(const std::string& text, Read read)
{
    HLXVisionLib::VXmlDoc doc;
    EXPECT_TRUE(doc.load_data(text.data(), text.size()));
    HLXVisionLib::VXmlNode root = doc.inq_root();
    return read(root);
}

}  // namespace bodytest
