// Test helpers for TIFF directories and EXIF: byte-level builders of TIFF
// structures and JPEG marker sequences, written independently of the code
// under test, and a runner for outside tools.
#pragma once

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <string>
#include <vector>

#include "ZLibrary/Core/ZData.h"

namespace exiftest {

typedef std::vector<uint8_t> Bytes;

// Values in one byte order.
struct Order
{
    bool be;
    void u16(Bytes& b, unsigned v) const
    {
        if (be) {
            b.push_back(uint8_t(v >> 8));
            b.push_back(uint8_t(v));
        } else {
            b.push_back(uint8_t(v));
            b.push_back(uint8_t(v >> 8));
        }
    }
    void u32(Bytes& b, uint32_t v) const
    {
        for (int i = 0; i < 4; ++i)
            b.push_back(uint8_t(v >> (be ? 24 - 8 * i : 8 * i)));
    }
    Bytes s16(std::vector<unsigned> const& vs) const
    {
        Bytes b;
        for (unsigned v : vs)
            u16(b, v);
        return b;
    }
    Bytes s32(std::vector<uint32_t> const& vs) const
    {
        Bytes b;
        for (uint32_t v : vs)
            u32(b, v);
        return b;
    }
};

// One raw entry: the value bytes as stored (any length; inline values are
// padded to four bytes). points_to >= 0 makes it a LONG holding the offset
// of that directory; raw_offset >= 0 stores that offset instead of laying
// the value out.
struct Entry
{
    unsigned tag = 0;
    unsigned type = 0;
    uint32_t count = 0;
    Bytes value;
    int points_to = -1;
    long long raw_offset = -1;
};

inline Entry ascii(unsigned tag, std::string const& s)
{
    Entry e;
    e.tag = tag;
    e.type = 2;
    e.count = uint32_t(s.size() + 1);
    e.value.assign(s.begin(), s.end());
    e.value.push_back(0);
    return e;
}
inline Entry shorts(Order o, unsigned tag, std::vector<unsigned> const& vs)
{
    Entry e;
    e.tag = tag;
    e.type = 3;
    e.count = uint32_t(vs.size());
    e.value = o.s16(vs);
    return e;
}
inline Entry longs(Order o, unsigned tag, std::vector<uint32_t> const& vs)
{
    Entry e;
    e.tag = tag;
    e.type = 4;
    e.count = uint32_t(vs.size());
    e.value = o.s32(vs);
    return e;
}
inline Entry rational(Order o, unsigned tag, uint32_t num, uint32_t den)
{
    Entry e;
    e.tag = tag;
    e.type = 5;
    e.count = 1;
    e.value = o.s32({num, den});
    return e;
}
inline Entry pointer(unsigned tag, int ifd)
{
    Entry e;
    e.tag = tag;
    e.type = 4;
    e.count = 1;
    e.points_to = ifd;
    return e;
}

// A TIFF structure: header, then directory 0 (IFD0), 1, 2, ... each
// followed by its out-of-line values, entries in the order given.
struct Tiff
{
    bool be = false;
    std::vector<std::vector<Entry>> ifds;

    Bytes build() const
    {
        Order o{be};
        std::vector<uint32_t> at(ifds.size());
        uint32_t pos = 8;
        for (size_t i = 0; i < ifds.size(); ++i) {
            at[i] = pos;
            pos += 2 + 12 * uint32_t(ifds[i].size()) + 4;
            for (Entry const& e : ifds[i])
                if (e.points_to < 0 && e.raw_offset < 0 && e.value.size() > 4)
                    pos += uint32_t(e.value.size());
        }
        Bytes b;
        b.push_back(be ? 'M' : 'I');
        b.push_back(be ? 'M' : 'I');
        o.u16(b, 42);
        o.u32(b, 8);
        for (size_t i = 0; i < ifds.size(); ++i) {
            std::vector<Entry> const& d = ifds[i];
            uint32_t data_at = at[i] + 2 + 12 * uint32_t(d.size()) + 4;
            o.u16(b, unsigned(d.size()));
            Bytes tail;
            for (Entry const& e : d) {
                o.u16(b, e.tag);
                o.u16(b, e.type);
                o.u32(b, e.count);
                if (e.points_to >= 0) {
                    o.u32(b, at[size_t(e.points_to)]);
                } else if (e.raw_offset >= 0) {
                    o.u32(b, uint32_t(e.raw_offset));
                } else if (e.value.size() > 4) {
                    o.u32(b, data_at);
                    data_at += uint32_t(e.value.size());
                    tail.insert(tail.end(), e.value.begin(), e.value.end());
                } else {
                    Bytes v = e.value;
                    v.resize(4, 0);
                    b.insert(b.end(), v.begin(), v.end());
                }
            }
            o.u32(b, 0);
            b.insert(b.end(), tail.begin(), tail.end());
        }
        return b;
    }
};

// JPEG pieces.
inline Bytes segment(uint8_t marker, Bytes const& payload)
{
    Bytes b{0xFF, marker};
    size_t n = payload.size() + 2;
    b.push_back(uint8_t(n >> 8));
    b.push_back(uint8_t(n));
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}
inline Bytes app1_exif(Bytes const& tiff)
{
    Bytes p{'E', 'x', 'i', 'f', 0, 0};
    p.insert(p.end(), tiff.begin(), tiff.end());
    return segment(0xE1, p);
}
inline Bytes app1_xmp()
{
    std::string s = std::string("http://ns.adobe.com/xap/1.0/") + '\0' + "<x:xmpmeta xmlns:x='adobe:ns:meta/'/>";
    return segment(0xE1, Bytes(s.begin(), s.end()));
}
inline Bytes app0_jfif()
{
    return segment(0xE0, Bytes{'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0});
}
// SOI, the given segments, a start of scan with a few entropy bytes, EOI.
inline Bytes jpeg(std::vector<Bytes> const& segments)
{
    Bytes b{0xFF, 0xD8};
    for (Bytes const& s : segments)
        b.insert(b.end(), s.begin(), s.end());
    Bytes sos = segment(0xDA, Bytes{1, 1, 0, 0, 63, 0});
    b.insert(b.end(), sos.begin(), sos.end());
    Bytes scan{0x12, 0xFF, 0x00, 0x34, 0xFF, 0xD9};
    b.insert(b.end(), scan.begin(), scan.end());
    return b;
}

inline ZData to_zdata(Bytes const& b)
{
    return ZData(b.data(), int(b.size()));
}

inline bool write_bytes(std::string const& path, Bytes const& b)
{
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::WriteOnly))
        return false;
    return f.write(reinterpret_cast<const char*>(b.data()), qint64(b.size())) == qint64(b.size());
}

inline Bytes read_bytes(std::string const& path)
{
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::ReadOnly))
        return Bytes();
    QByteArray a = f.readAll();
    return Bytes(a.begin(), a.end());
}

// Runs a tool with an argument list (no shell). False when it cannot be
// started or fails; its standard output goes to *out.
inline bool run_tool(QString const& program, QStringList const& args, std::string* out = nullptr)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted(10000))
        return false;
    if (!p.waitForFinished(60000))
        return false;
    if (out)
        *out = p.readAllStandardOutput().toStdString();
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

inline bool have_tool(QString const& program)
{
    return !QStandardPaths::findExecutable(program).isEmpty();
}

}  // namespace exiftest
