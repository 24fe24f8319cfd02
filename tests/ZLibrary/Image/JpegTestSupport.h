// Helpers of the JPEG tests: JPEG bytes made and decoded with libjpeg
// directly (independent of the classes under test), small byte edits of
// such streams, and external image tools run through QProcess.
#pragma once

#include <cstdio>
#include <cstring>
#include <setjmp.h>
#include <string>
#include <vector>

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <jpeglib.h>

namespace jpgtest {

typedef std::vector<unsigned char> Bytes;

struct JmpError
{
    jpeg_error_mgr pub;
    jmp_buf jump;
    int warnings = 0;
};

inline void jmp_error_exit(j_common_ptr c)
{
    longjmp(reinterpret_cast<JmpError*>(c->err)->jump, 1);
}
inline void jmp_emit(j_common_ptr c, int level)
{
    if (level < 0)
        reinterpret_cast<JmpError*>(c->err)->warnings++;
}

// Encodes interleaved samples (top row first, comps samples a pixel) in the
// given colour space.
struct Marker
{
    int code;  // JPEG_APP0 + n, ...
    Bytes data;
};

inline Bytes encode(int w, int h, int comps, J_COLOR_SPACE cs, const std::vector<unsigned char>& px,
                    int quality = 95, bool progressive = false, const std::vector<Marker>& markers = {},
                    int density_unit = -1, int x_density = 0, int y_density = 0)
{
    Bytes out;
    jpeg_compress_struct c;
    JmpError e;
    c.err = jpeg_std_error(&e.pub);
    e.pub.error_exit = jmp_error_exit;
    unsigned char* mem = nullptr;
    unsigned long size = 0;
    if (setjmp(e.jump)) {
        jpeg_destroy_compress(&c);
        free(mem);
        return Bytes();
    }
    jpeg_create_compress(&c);
    jpeg_mem_dest(&c, &mem, &size);
    c.image_width = JDIMENSION(w);
    c.image_height = JDIMENSION(h);
    c.input_components = comps;
    c.in_color_space = cs;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, quality, TRUE);
    if (progressive)
        jpeg_simple_progression(&c);
    if (density_unit >= 0) {
        c.density_unit = UINT8(density_unit);
        c.X_density = UINT16(x_density);
        c.Y_density = UINT16(y_density);
    }
    jpeg_start_compress(&c, TRUE);
    for (const Marker& m : markers)
        jpeg_write_marker(&c, m.code, m.data.data(), unsigned(m.data.size()));
    while (c.next_scanline < c.image_height) {
        JSAMPROW r = const_cast<unsigned char*>(px.data()) + size_t(c.next_scanline) * size_t(w * comps);
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    out.assign(mem, mem + size);
    free(mem);
    return out;
}

// A grey progressive JPEG whose every AC coefficient comes in a scan of its
// own and then bit by bit: 1 + 63 * 11 = 694 scans.
inline Bytes encode_many_scans(int w, int h)
{
    std::vector<jpeg_scan_info> scans;
    jpeg_scan_info dc = {1, {0, 0, 0, 0}, 0, 0, 0, 0};
    scans.push_back(dc);
    for (int k = 1; k <= 63; ++k) {
        jpeg_scan_info first = {1, {0, 0, 0, 0}, k, k, 0, 10};
        scans.push_back(first);
        for (int a = 10; a >= 1; --a) {
            jpeg_scan_info refine = {1, {0, 0, 0, 0}, k, k, a, a - 1};
            scans.push_back(refine);
        }
    }
    std::vector<unsigned char> px(size_t(w) * size_t(h));
    for (size_t i = 0; i < px.size(); ++i)
        px[i] = (unsigned char)(i * 13);
    Bytes out;
    jpeg_compress_struct c;
    JmpError e;
    c.err = jpeg_std_error(&e.pub);
    e.pub.error_exit = jmp_error_exit;
    unsigned char* mem = nullptr;
    unsigned long size = 0;
    if (setjmp(e.jump)) {
        jpeg_destroy_compress(&c);
        free(mem);
        return Bytes();
    }
    jpeg_create_compress(&c);
    jpeg_mem_dest(&c, &mem, &size);
    c.image_width = JDIMENSION(w);
    c.image_height = JDIMENSION(h);
    c.input_components = 1;
    c.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&c);
    c.scan_info = scans.data();
    c.num_scans = int(scans.size());
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        JSAMPROW r = px.data() + size_t(c.next_scanline) * size_t(w);
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    out.assign(mem, mem + size);
    free(mem);
    return out;
}

struct Decoded
{
    bool ok = false;
    int width = 0, height = 0, comps = 0, warnings = 0;
    std::vector<unsigned char> px;  // top row first, interleaved
};

// Decodes with the library's defaults (RGB for colour, grey for grey).
inline Decoded decode(const Bytes& data)
{
    Decoded d;
    jpeg_decompress_struct c;
    JmpError e;
    c.err = jpeg_std_error(&e.pub);
    e.pub.error_exit = jmp_error_exit;
    e.pub.emit_message = jmp_emit;
    if (setjmp(e.jump)) {
        jpeg_destroy_decompress(&c);
        d.ok = false;
        return d;
    }
    jpeg_create_decompress(&c);
    jpeg_mem_src(&c, data.data(), (unsigned long)data.size());
    jpeg_read_header(&c, TRUE);
    jpeg_start_decompress(&c);
    d.width = int(c.output_width);
    d.height = int(c.output_height);
    d.comps = c.output_components;
    d.px.resize(size_t(d.width) * size_t(d.height) * size_t(d.comps));
    while (c.output_scanline < c.output_height) {
        JSAMPROW r = d.px.data() + size_t(c.output_scanline) * size_t(d.width * d.comps);
        jpeg_read_scanlines(&c, &r, 1);
    }
    jpeg_finish_decompress(&c);
    d.warnings = e.warnings;
    jpeg_destroy_decompress(&c);
    d.ok = true;
    return d;
}

// RGB test picture: smooth gradients, top row first.
inline std::vector<unsigned char> gradient_rgb(int w, int h)
{
    std::vector<unsigned char> px(size_t(w) * size_t(h) * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            unsigned char* p = &px[(size_t(y) * size_t(w) + size_t(x)) * 3];
            p[0] = (unsigned char)(x * 255 / (w > 1 ? w - 1 : 1));
            p[1] = (unsigned char)(y * 255 / (h > 1 ? h - 1 : 1));
            p[2] = (unsigned char)((x + y) * 127 / (w + h));
        }
    return px;
}

// The markers of a stream before its first scan, in file order.
inline std::vector<Marker> list_markers(const Bytes& b)
{
    std::vector<Marker> out;
    size_t p = 2;
    while (p + 4 <= b.size() && b[p] == 0xFF) {
        int code = b[p + 1];
        size_t len = (size_t(b[p + 2]) << 8) | b[p + 3];
        if (code == 0xDA || len < 2 || p + 2 + len > b.size())
            break;
        out.push_back(Marker{code, Bytes(b.begin() + long(p + 4), b.begin() + long(p + 2 + len))});
        p += 2 + len;
    }
    return out;
}

inline Bytes bytes(const char* s)
{
    return Bytes(s, s + std::strlen(s));
}

// Position of the first marker FF code, or -1.
inline long find_marker(const Bytes& b, unsigned char code)
{
    for (size_t i = 0; i + 1 < b.size(); ++i)
        if (b[i] == 0xFF && b[i + 1] == code)
            return long(i);
    return -1;
}

// Rewrites the frame size in the first SOF0/SOF2 marker.
inline bool patch_frame_size(Bytes& b, int w, int h)
{
    long p = find_marker(b, 0xC0);
    if (p < 0)
        p = find_marker(b, 0xC2);
    if (p < 0 || size_t(p) + 9 > b.size())
        return false;
    b[size_t(p) + 5] = (unsigned char)(h >> 8);
    b[size_t(p) + 6] = (unsigned char)(h & 0xFF);
    b[size_t(p) + 7] = (unsigned char)(w >> 8);
    b[size_t(p) + 8] = (unsigned char)(w & 0xFF);
    return true;
}

// A baseline JPEG of n components, each a flat grey 128 in a scan of its
// own (components past the fourth get no scan and decode empty), all
// sharing the tables of a grey image. Built from a real grey stream
// because the encoder refuses more than four components.
inline Bytes synthetic_components(int w, int h, int n)
{
    std::vector<unsigned char> px(size_t(w) * size_t(h), 128);
    Bytes grey = encode(w, h, 1, JCS_GRAYSCALE, px, 75);
    Bytes out = {0xFF, 0xD8};
    size_t p = 2;
    while (p + 4 <= grey.size() && grey[p] == 0xFF) {
        unsigned char code = grey[p + 1];
        size_t len = (size_t(grey[p + 2]) << 8) | grey[p + 3];
        if (p + 2 + len > grey.size())
            return Bytes();
        if (code == 0xC0) {
            size_t sl = 8 + 3 * size_t(n);
            unsigned char hdr[] = {0xFF, 0xC0, (unsigned char)(sl >> 8), (unsigned char)sl, 8,
                                   (unsigned char)(h >> 8), (unsigned char)h,
                                   (unsigned char)(w >> 8), (unsigned char)w, (unsigned char)n};
            out.insert(out.end(), hdr, hdr + sizeof(hdr));
            for (int i = 0; i < n; ++i) {
                unsigned char c[] = {(unsigned char)(i + 1), 0x11, 0};
                out.insert(out.end(), c, c + 3);
            }
        } else if (code == 0xDA) {
            // One scan per component, each carrying the grey entropy data.
            Bytes data(grey.begin() + long(p + 2 + len), grey.end() - 2);
            // Scans can name only the first four components.
            for (int i = 0; i < n && i < 4; ++i) {
                unsigned char hdr[] = {0xFF, 0xDA, 0, 8, 1, (unsigned char)(i + 1), 0x00, 0, 63, 0};
                out.insert(out.end(), hdr, hdr + sizeof(hdr));
                out.insert(out.end(), data.begin(), data.end());
            }
            out.push_back(0xFF);
            out.push_back(0xD9);
            return out;
        } else if (code != 0xE0) {
            out.insert(out.end(), grey.begin() + long(p), grey.begin() + long(p + 2 + len));
        }
        p += 2 + len;
    }
    return Bytes();
}

inline bool write_file(const std::string& path, const Bytes& b)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = b.empty() || std::fwrite(b.data(), 1, b.size(), f) == b.size();
    return std::fclose(f) == 0 && ok;
}

inline Bytes read_file(const std::string& path)
{
    Bytes b;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return b;
    unsigned char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0)
        b.insert(b.end(), buf, buf + n);
    std::fclose(f);
    return b;
}

inline bool have_tool(const char* name)
{
    return !QStandardPaths::findExecutable(QString::fromLatin1(name)).isEmpty();
}

// Runs a tool with an argument list; its standard output, or a null string
// with ok false when it failed.
inline QByteArray run_tool(const char* name, const QStringList& args, bool* ok = nullptr,
                           const QByteArray& input = QByteArray())
{
    QProcess p;
    p.start(QString::fromLatin1(name), args);
    bool good = p.waitForStarted(10000);
    if (good && !input.isEmpty()) {
        p.write(input);
    }
    if (good)
        p.closeWriteChannel();
    good = good && p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit &&
           p.exitCode() == 0;
    if (ok)
        *ok = good;
    return good ? p.readAllStandardOutput() : QByteArray();
}

}  // namespace jpgtest
